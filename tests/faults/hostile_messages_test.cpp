// Engine messages no sound engine sends, one row each: the window procedure
// and the frames after it must take them without a crash, a hang or an
// image beyond the largest size, and the endpoint must keep working (a
// normal comment afterwards still arrives).
#include <functional>

#include "faults_fixture.h"

namespace faults_test {
namespace {

struct BadMessage {
  const char* name;
  // Sends the bad message(s) to a live endpoint window.
  std::function<void(HWND window)> send;
};

void PrintTo(const BadMessage& row, std::ostream* out) { *out << row.name; }

class HostileMessagesTest : public LoadedPluginTest,
                            public ::testing::WithParamInterface<BadMessage> {};

TEST_P(HostileMessagesTest, EndpointSurvivesAndStillTakesComments) {
  XElement* data = root_->CreateElement(TEXT("source"));
  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  source->SceneBegin();
  HWND window = WindowOf(data);
  ASSERT_NE(window, nullptr);

  GetParam().send(window);
  Frame(*source);
  Frame(*source);
  ExpectBoundedTextures();

  EXPECT_EQ(SendMessageW(window, MessageUseUtf16, 0, 0), 0);
  EXPECT_EQ(SendWide(window, CopyDataText, u"after"), 0);
  EXPECT_EQ(EntryText(data), u"after");
  Frame(*source);
  source->SceneEnd();
}

std::vector<uint8_t> Repeated(const std::string& unit, size_t bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileMessagesTest,
    ::testing::Values(
        BadMessage{"OneMebibyteComment",
                   [](HWND window) {
                     std::u16string text(512 * 1024 - 1, u'弹');
                     for (size_t i = 0; i < text.size(); i += 13) text[i] = u' ';
                     SendWide(window, CopyDataText, text);
                   }},
        BadMessage{"OneMebibyteCommentWithoutSpaces",
                   [](HWND window) {
                     SendWide(window, CopyDataText, std::u16string(512 * 1024 - 1, u'W'));
                   }},
        BadMessage{"OneMebibyteAnsiComment",
                   [](HWND window) {
                     SendMessageW(window, MessageUseAnsi, 0, 0);
                     std::vector<uint8_t> bytes = Repeated("\xb5\xaf\xc4\xbb ", 1 << 20);
                     bytes.push_back(0);
                     SendCopyData(window, CopyDataText, bytes.data(),
                                  static_cast<DWORD>(bytes.size()));
                   }},
        BadMessage{"LoneSurrogates",
                   [](HWND window) {
                     const char16_t text[] = {0xD800, u'a', 0xDC00, 0xDBFF, 0xD83D, 0};
                     SendCopyData(window, CopyDataText, text, sizeof text);
                   }},
        BadMessage{"SurrogateCutByTheByteCount",
                   [](HWND window) {
                     const char16_t text[] = {u'x', 0xD83D, 0xDE00};
                     SendCopyData(window, CopyDataText, text, 5);
                   }},
        BadMessage{"InvalidGbk",
                   [](HWND window) {
                     SendMessageW(window, MessageUseAnsi, 0, 0);
                     const char bytes[] = "\xff\xfe ok \x81\x20 \x80\x81";
                     SendCopyData(window, CopyDataText, bytes, sizeof bytes - 1);
                   }},
        BadMessage{"GbkLeadByteAtTheEnd",
                   [](HWND window) {
                     SendMessageW(window, MessageUseAnsi, 0, 0);
                     const char bytes[] = {'a', '\xb5'};
                     SendCopyData(window, CopyDataText, bytes, sizeof bytes);
                   }},
        BadMessage{"NullPayloadWithAByteCount",
                   [](HWND window) {
                     for (ULONG_PTR code : {CopyDataText, CopyDataSetInt, CopyDataSetString,
                                            CopyDataSetColor, CopyDataLog,
                                            CopyDataRandomForeColor})
                       EXPECT_EQ(SendCopyData(window, code, nullptr, 4096), 0);
                     SendMessageW(window, MessageUseAnsi, 0, 0);
                     EXPECT_EQ(SendCopyData(window, CopyDataText, nullptr, 0xFFFFFFFFu), 0);
                   }},
        BadMessage{"NullCopyDataStruct",
                   [](HWND window) { EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, 0), 0); }},
        BadMessage{"ByteCountBeyondTheTerminator",
                   [](HWND window) {
                     // Reading stops at the terminator, whatever cbData says.
                     const char16_t text[] = u"short";
                     SendCopyData(window, CopyDataText, text, 0xFFFFFFF0u);
                   }},
        BadMessage{"SettingsWithHostileValues",
                   [](HWND window) {
                     for (const char16_t* text :
                          {u"fontSize|100000", u"fontSize|-1", u"outlineSize|nan", u"outline|1",
                           u"textOpacity|-50", u"color|99999999999", u"font|",
                           u"|orphan value", u"no separator", u"font|NoSuchFontFamilyAnywhere"})
                       for (ULONG_PTR code : {CopyDataSetInt, CopyDataSetString, CopyDataSetColor})
                         SendWide(window, code, text);
                     SendWide(window, CopyDataRandomForeColor, u"not a number");
                   }},
        BadMessage{"LogLineWithFormatDirectives",
                   [](HWND window) { SendWide(window, CopyDataLog, u"%s%s%n%p%999999d"); }},
        BadMessage{"UnknownCodesAndMessages",
                   [](HWND window) {
                     const char16_t text[] = u"x";
                     for (ULONG_PTR code : {ULONG_PTR(0), ULONG_PTR(2), ULONG_PTR(204),
                                            (ULONG_PTR(1) << 32) | 1, ULONG_PTR(-1)})
                       EXPECT_EQ(SendCopyData(window, code, text, sizeof text), 0);
                     SendMessageW(window, WM_USER + 7, 1, 2);
                   }}),
    [](const ::testing::TestParamInfo<BadMessage>& info) { return std::string(info.param.name); });

// Messages that reach a window after it is gone, or after the module
// unloaded, are dropped by the windowing layer: nothing runs, nothing
// changes.
TEST_F(LoadedPluginTest, MessagesToAClosedWindowChangeNothing) {
  XElement* data = root_->CreateElement(TEXT("source"));
  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  source->SceneBegin();
  HWND window = WindowOf(data);
  ASSERT_EQ(SendWide(window, CopyDataText, u"before"), 0);
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendWide(window, CopyDataText, u"after close"), 0);
  EXPECT_EQ(SendMessageW(window, MessageUseAnsi, 0, 0), 0);
  EXPECT_EQ(EntryText(data), u"before");
  Frame(*source);
  // The next scene begin makes a new endpoint that works.
  source->SceneBegin();
  HWND fresh = WindowOf(data);
  ASSERT_TRUE(IsWindow(fresh));
  EXPECT_EQ(SendWide(fresh, CopyDataText, u"new window"), 0);
  EXPECT_EQ(EntryText(data), u"new window");
}

TEST_F(LoadedPluginTest, MessagesAfterUnloadReachNothing) {
  XElement* data = root_->CreateElement(TEXT("source"));
  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  source->SceneBegin();
  HWND window = WindowOf(data);
  ASSERT_TRUE(IsWindow(window));
  source->SceneEnd();
  source.reset();
  plugin_.Unload();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendWide(window, CopyDataText, u"too late"), 0);
  EXPECT_EQ(SendMessageW(window, MessageUseUtf16, 0, 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
}

}  // namespace
}  // namespace faults_test
