// Every test starts with the layer's controls off, also when the whole
// executable runs in one process.
#include <gtest/gtest.h>

#include <clr_layer.h>

namespace {

class ResetControls : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { ClrLayer_Reset(); }
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ResetControls);
  return true;
}();

}  // namespace
