/*
 * Checks that RunGuardedSection returns true when the callback finishes and false when it throws
 * or is null; the counter ends at 2 because two callbacks increment it.
 */
#include <clr_guard.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(GuardedSection, ReportsWhetherTheSectionFinished) {
  int runs = 0;
  EXPECT_TRUE(RunGuardedSection([](void* context) { ++*static_cast<int*>(context); }, &runs));
  EXPECT_FALSE(RunGuardedSection(
      [](void* context) {
        ++*static_cast<int*>(context);
        throw std::logic_error("fault");
      },
      &runs));
  EXPECT_FALSE(RunGuardedSection([](void*) { throw 1; }, nullptr));
  EXPECT_FALSE(RunGuardedSection(nullptr, nullptr));
  EXPECT_EQ(2, runs);
}

}  // namespace
