// The base size measured from the hint text, and the font-not-found message.
#include <gtest/gtest.h>
#include <gdiplus.h>
#include <obs_host.h>

#include <string>

#include "config/settings_schema.h"
#include "shell/module_state.h"
#include "source/base_size.h"

namespace {

class BaseSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    obs_host::ClearRecord();
    obs_host::SetLocaleString(u"Sources.TextSource.FontNotFound", u"找不到字体“$1”");
    obs_host::SetMessageBoxHandler([this](const std::u16string& text) {
      shown_.push_back(text);
      // The box must not be shown while the plug-in's lock is held.
      lockFreeDuringBox_ = PluginLock().try_lock();
      if (lockFreeDuringBox_) PluginLock().unlock();
    });
    data_ = config_.GetRootElement()->CreateElement(TEXT("data"));
  }
  void TearDown() override {
    SetHint(u"设置后将开始显示随机弹幕");
    Gdiplus::GdiplusShutdown(token_);
  }

  static void SetHint(const std::u16string& hint) {
    PluginGuard guard(PluginLock());
    defaultHint = hint.c_str();
  }

  // The base size written, or (-1, -1) for a key not written.
  std::pair<float, float> Written() const {
    return {data_->HasItem(TEXT("baseSizeCX")) ? data_->GetFloat(TEXT("baseSizeCX")) : -1.0f,
            data_->HasItem(TEXT("baseSizeCY")) ? data_->GetFloat(TEXT("baseSizeCY")) : -1.0f};
  }

  XConfig config_;
  XElement* data_ = nullptr;
  std::vector<std::u16string> shown_;
  bool lockFreeDuringBox_ = false;

 private:
  ULONG_PTR token_ = 0;
};

TEST_F(BaseSizeTest, NullElementDoesNothing) {
  MeasureBaseSize(nullptr);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(obs_host::Recorded().counts.warnings, 0u);
}

TEST_F(BaseSizeTest, WritesWidthThenHeightOfTheHint) {
  MeasureBaseSize(data_);
  ASSERT_EQ(data_->NumItems(), 2u);
  EXPECT_EQ(std::u16string(data_->GetItemName(0)), u"baseSizeCX");
  EXPECT_EQ(std::u16string(data_->GetItemName(1)), u"baseSizeCY");
  const auto [width, height] = Written();
  // Twelve CJK glyphs at a 48-pixel cell (the default font size), unrounded.
  EXPECT_GT(width, 12 * 30.0f);
  EXPECT_LT(width, 12 * 60.0f);
  EXPECT_GE(height, 48.0f);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(BaseSizeTest, FloorsAreThirtyTwoAndTheFontSize) {
  const struct {
    const char* what;
    std::u16string hint;
    int fontSize;
    float width, height;  // -1: only a lower bound is checked
  } cases[] = {
      {"nothing to measure, small font", u"", 20, 32.0f, 32.0f},
      {"nothing to measure, tall font", u"", 100, 32.0f, 100.0f},
      {"narrow hint", u"i", 20, 32.0f, 32.0f},
      {"tall font over a measured hint", u"设置后将开始显示随机弹幕", 120, -1.0f, -1.0f},
      {"wider than any texture", std::u16string(400, u'弹'), 48, -1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetHint(c.hint);
    data_->SetInt(TEXT("fontSize"), c.fontSize);
    MeasureBaseSize(data_);
    const auto [width, height] = Written();
    if (c.width >= 0) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    } else {
      // No rounding, evenness or upper bound here, unlike the texture.
      EXPECT_GT(width, c.hint.size() * 30.0f);
      EXPECT_GE(height, static_cast<float>(c.fontSize));
    }
  }
}

TEST_F(BaseSizeTest, FaceAndStyleSettings) {
  MeasureBaseSize(data_);
  const auto arial = Written();

  // An empty face is "Arial"; underline is never part of the measurement.
  data_->SetString(TEXT("font"), TEXT(""));
  data_->SetInt(TEXT("underline"), 1);
  MeasureBaseSize(data_);
  EXPECT_EQ(Written(), arial);

  data_->SetString(TEXT("font"), TEXT("Arial"));
  SetHint(u"Hello world");
  MeasureBaseSize(data_);
  const auto regular = Written();
  data_->SetInt(TEXT("bold"), 3);  // any non-zero value
  MeasureBaseSize(data_);
  EXPECT_GT(Written().first, regular.first);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(BaseSizeTest, UnknownFaceShowsTheMessageAndKeepsTheOldSize) {
  // Absent keys stay absent.
  data_->SetString(TEXT("font"), TEXT("NoSuchFont"));
  MeasureBaseSize(data_);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], u"找不到字体“NoSuchFont”");
  EXPECT_TRUE(lockFreeDuringBox_);
  EXPECT_EQ(Written(), std::make_pair(-1.0f, -1.0f));

  const obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.messageBoxes.size(), 1u);
  EXPECT_FALSE(record.messageBoxes[0].hadOwner);
  EXPECT_FALSE(record.messageBoxes[0].hadCaption);
  EXPECT_EQ(record.messageBoxes[0].type, 0u);

  // Earlier values stay; the message comes again on every call.
  data_->SetFloat(TEXT("baseSizeCX"), 123.5f);
  data_->SetFloat(TEXT("baseSizeCY"), 45.0f);
  MeasureBaseSize(data_);
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(Written(), std::make_pair(123.5f, 45.0f));
}

}  // namespace
