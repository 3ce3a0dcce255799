// The window procedure against inbound messages: what each WM_COPYDATA code,
// payload shape and encoding does to the entry, the settings and the log.
#include <limits.h>
#include <stdint.h>

#include <memory>

#include "endpoint_fixture.h"
#include "endpoints/inbound_payload.h"

namespace endpoint_test {
namespace {

using Settings = std::vector<std::pair<std::u16string, std::u16string>>;

struct InboundCase {
  const char* label;
  int ascii;
  ULONG_PTR code;
  std::vector<unsigned char> bytes;
  // The byte count sent; -1: the size of `bytes`. The buffer is exactly
  // `bytes` long, so reading past it is caught by the sanitizers.
  int64_t cbData;
  bool nullData;
  bool misaligned;
  // The entry's text afterwards; null: untouched ("sentinel").
  const char16_t* text;
  Settings settings;
  const char16_t* logLine;
};

const ULONG_PTR kHighBits = static_cast<ULONG_PTR>(1) << (sizeof(ULONG_PTR) * 8 - 1);

std::vector<InboundCase> Cases() {
  const auto u16 = [](const std::u16string& text, bool terminated = true) {
    return Utf16Bytes(text, terminated);
  };
  return {
      // UTF-16 text and the cut rule.
      {"three chars with terminator", 0, 1, u16(u"abc"), 8, false, false, u"abc", {}, nullptr},
      {"three chars without terminator", 0, 1, u16(u"abc", false), 6, false, false, u"ab", {}, nullptr},
      {"cbData 0", 0, 1, u16(u"abc"), 0, false, false, u"", {}, nullptr},
      {"cbData 1", 0, 1, u16(u"abc"), 1, false, false, u"", {}, nullptr},
      {"cbData 2 is not cut", 0, 1, u16(u"a", false), 2, false, false, u"a", {}, nullptr},
      {"reading stops at cbData", 0, 1, u16(u"abcd"), 4, false, false, u"a", {}, nullptr},
      {"odd cbData", 0, 1, {'a', 0, 'b', 0, 'c'}, -1, false, false, u"ab", {}, nullptr},
      {"odd cbData with terminator", 0, 1, {'a', 0, 'b', 0, 0, 0, 'x'}, -1, false, false, u"ab", {}, nullptr},
      {"null lpData", 0, 1, {}, 16, true, false, u"", {}, nullptr},
      {"stops at the first zero char", 0, 1, u16(std::u16string(u"ab\0cd", 5)), -1, false, false, u"ab", {}, nullptr},
      {"misaligned lpData", 0, 1, u16(u"h\u00e9llo \u5f39\u5e55"), -1, false, true, u"h\u00e9llo \u5f39\u5e55", {}, nullptr},
      {"unpaired surrogates kept", 0, 1, u16(u"\xD800x\xDC00"), -1, false, false, u"\xD800x\xDC00", {}, nullptr},
      {"emoji pair", 0, 1, u16(u"\U0001F600!"), -1, false, false, u"\U0001F600!", {}, nullptr},
      // Codes that match nothing: decoded and dropped.
      {"dwData 1 with high bits", 0, kHighBits | 1, u16(u"abc"), -1, false, false, nullptr, {}, nullptr},
      {"dwData 0", 0, 0, u16(u"abc"), -1, false, false, nullptr, {}, nullptr},
      {"dwData 2", 0, 2, u16(u"abc"), -1, false, false, nullptr, {}, nullptr},
      {"dwData 204", 0, 204, u16(u"x|1"), -1, false, false, nullptr, {}, nullptr},
      {"dwData 101 with high bits", 0, kHighBits | 101, u16(u"fontSize|72"), -1, false, false, nullptr, {}, nullptr},
      // Settings.
      {"set int", 0, 101, u16(u"fontSize|72"), -1, false, false, nullptr, {{u"fontSize", u"72"}}, nullptr},
      {"set int, negative", 0, 101, u16(u"opacity|-5x"), -1, false, false, nullptr, {{u"opacity", u"-5"}}, nullptr},
      {"set int, empty name", 0, 101, u16(u"|72"), -1, false, false, nullptr, {}, nullptr},
      {"set int, empty value", 0, 101, u16(u"fontSize|"), -1, false, false, nullptr, {}, nullptr},
      {"set int, no separator", 0, 101, u16(u"fontSize72"), -1, false, false, nullptr, {}, nullptr},
      {"set int, empty text", 0, 101, u16(u""), -1, false, false, nullptr, {}, nullptr},
      {"set string, three fields", 0, 102, u16(u"room_name|a|b"), -1, false, false, nullptr, {{u"room_name", u"a|b"}}, nullptr},
      {"set string, empty value", 0, 102, u16(u"room_name|"), -1, false, false, nullptr, {}, nullptr},
      {"set string, cut without terminator", 0, 102, u16(u"font|Arial", false), -1, false, false, nullptr, {{u"font", u"Aria"}}, nullptr},
      {"set color 255", 0, 103, u16(u"color|255"), -1, false, false, nullptr, {{u"color", u"-16776961"}}, nullptr},
      {"set color, top byte already set", 0, 103, u16(u"color|-1"), -1, false, false, nullptr, {{u"color", u"-1"}}, nullptr},
      {"set color, no separator", 0, 103, u16(u"color"), -1, false, false, nullptr, {}, nullptr},
      {"random colour RGB", 0, 203, u16(u"16711680"), -1, false, false, nullptr, {{u"RandomForeColor", u"-65536"}}, nullptr},
      {"random colour 0", 0, 203, u16(u"0"), -1, false, false, nullptr, {{u"RandomForeColor", u"-16777216"}}, nullptr},
      {"random colour empty", 0, 203, u16(u""), -1, false, false, nullptr, {}, nullptr},
      // Log lines go out unchanged, per-cent signs and all.
      {"log with per-cent signs", 0, 200, u16(u"100% %s %d %n %%"), -1, false, false, nullptr, {}, u"100% %s %d %n %%"},
      {"log, empty", 0, 200, u16(u""), -1, false, false, nullptr, {}, u""},
      // ANSI (code page 936).
      {"ansi GBK", 1, 1, {0xD6, 0xD0, 0xCE, 0xC4, 0}, -1, false, false, u"\u4e2d\u6587", {}, nullptr},
      {"ansi without terminator is not cut", 1, 1, Bytes("abc"), -1, false, false, u"abc", {}, nullptr},
      {"ansi stops at the first zero byte", 1, 1, {'a', 'b', 0, 'c', 'd'}, -1, false, false, u"ab", {}, nullptr},
      {"ansi reading stops at cbData", 1, 1, Bytes("abcdef"), 2, false, false, u"ab", {}, nullptr},
      {"ansi invalid bytes", 1, 1, {0xFF, 'A', 0x80}, -1, false, false, u"\uFFFDA\u20AC", {}, nullptr},
      {"ansi lead byte at the end", 1, 1, {'A', 0xD6}, -1, false, false, u"A\uFFFD", {}, nullptr},
      {"ansi cbData 0", 1, 1, Bytes("abc"), 0, false, false, u"", {}, nullptr},
      {"ansi null lpData", 1, 1, {}, 8, true, false, u"", {}, nullptr},
      {"ansi set int", 1, 101, Bytes("fontSize|72"), -1, false, false, nullptr, {{u"fontSize", u"72"}}, nullptr},
      {"ansi set string GBK", 1, 102, {'n', '|', 0xD6, 0xD0, 0}, -1, false, false, nullptr, {{u"n", u"\u4e2d"}}, nullptr},
      {"ansi log", 1, 200, Bytes("50% %s"), -1, false, false, nullptr, {}, u"50% %s"},
  };
}

class InboundMessageTest : public EndpointTest {};

TEST_F(InboundMessageTest, EachMessageHasItsEffect) {
  for (const InboundCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    XElement* data = NewElement();
    HWND window = MakeEndpoint(data);
    SetUsingAscii(c.ascii);
    obs_host::ClearRecord();
    const int64_t live = obs_host::LiveAllocations();

    // The payload in a heap block of exactly its size, so the sanitizers
    // see any read past it; at an odd address when asked.
    const size_t offset = c.misaligned ? 1 : 0;
    std::unique_ptr<unsigned char[]> block(new unsigned char[offset + c.bytes.size()]);
    if (!c.bytes.empty()) memcpy(block.get() + offset, c.bytes.data(), c.bytes.size());
    const void* lpData = c.nullData ? nullptr : block.get() + offset;
    const DWORD cbData =
        c.cbData < 0 ? static_cast<DWORD>(c.bytes.size()) : static_cast<DWORD>(c.cbData);

    EXPECT_EQ(SendCopyData(window, c.code, lpData, cbData), 0);

    const InstanceEntry entry = Entry(window);
    EXPECT_EQ(Text(entry.text), c.text ? std::u16string(c.text) : std::u16string(u"sentinel"));
    EXPECT_EQ(entry.textChanged, c.text ? 1 : 0);
    EXPECT_EQ(entry.data, data);
    EXPECT_EQ(Items(data), c.settings);
    const std::vector<std::u16string> logLines = obs_host::Recorded().logLines;
    if (c.logLine) {
      EXPECT_EQ(logLines, std::vector<std::u16string>{c.logLine});
    } else {
      EXPECT_TRUE(logLines.empty()) << obs_host::ToUtf8(logLines.front());
    }
    EXPECT_EQ(UsingAscii(), c.ascii) << "the encoding flag changed";
    EXPECT_EQ(obs_host::LiveAllocations(), live) << "a conversion buffer was not released";
  }
}

TEST(InboundCutLengthTest, SignedThirtyTwoBitArithmetic) {
  const struct {
    DWORD cbData;
    int cut;
  } cases[] = {
      {0, 0},          {1, 0},          {2, 0},           {3, 1},
      {6, 2},          {8, 3},          {0x7FFFFFFF, 0x3FFFFFFF},
      // Sizes with the top bit set are negative as 32-bit integers; the one
      // at the bottom wraps to the top when 1 is taken off.
      {0x80000000u, 0x3FFFFFFF}, {0x80000001u, -0x40000000}, {0xFFFFFFFFu, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(InboundCutLength(c.cbData), c.cut) << c.cbData;
}

TEST_F(InboundMessageTest, TextReachesAnEntryWithoutSettingsElementButNoSettingIsWritten) {
  HWND window = MakeEndpoint(nullptr);
  const struct {
    ULONG_PTR code;
    std::u16string payload;
  } settingsMessages[] = {{101, u"fontSize|72"}, {102, u"font|Arial"}, {103, u"color|255"}, {203, u"255"}};
  for (const auto& message : settingsMessages)
    EXPECT_EQ(SendCopyData(window, message.code, Utf16Bytes(message.payload, true)), 0);
  EXPECT_EQ(SendMessageW(window, MessageUseAnsi, 0, 0), 0);
  EXPECT_EQ(UsingAscii(), 1);
  EXPECT_EQ(SendCopyData(window, CopyDataText, Bytes(std::string("hi\0", 3))), 0);
  EXPECT_EQ(Text(Entry(window).text), u"hi");
}

TEST_F(InboundMessageTest, DroppedSettingsElementIsNeverWrittenAgain) {
  XElement* data = NewElement();
  HWND window = MakeEndpoint(data);
  {
    PluginGuard guard(PluginLock());
    DropSettingsElement(data);
  }
  EXPECT_EQ(SendCopyData(window, CopyDataSetInt, Utf16Bytes(u"fontSize|72", true)), 0);
  EXPECT_EQ(SendCopyData(window, CopyDataRandomForeColor, Utf16Bytes(u"255", true)), 0);
  EXPECT_EQ(SendMessageW(window, MessageUseAnsi, 0, 0), 0);
  EXPECT_TRUE(Items(data).empty());
  EXPECT_EQ(SendCopyData(window, CopyDataText, Bytes(std::string("still\0", 6))), 0);
  EXPECT_EQ(Text(Entry(window).text), u"still");
}

TEST_F(InboundMessageTest, EncodingSwitchAppliesToEveryWindowAndIsStoredForTheSender) {
  XElement* dataA = NewElement();
  XElement* dataB = NewElement();
  HWND a = MakeEndpoint(dataA);
  HWND b = MakeEndpoint(dataB);

  EXPECT_EQ(SendMessageW(a, MessageUseAnsi, 0, 0), 0);
  EXPECT_EQ(UsingAscii(), 1);
  EXPECT_EQ(Items(dataA), (Settings{{u"usingASCII", u"1"}}));
  EXPECT_TRUE(Items(dataB).empty());
  SendCopyData(b, CopyDataText, std::vector<unsigned char>{0xB5, 0xAF, 0xC4, 0xBB, 0});
  EXPECT_EQ(Text(Entry(b).text), u"\u5f39\u5e55");

  EXPECT_EQ(SendMessageW(b, MessageUseUtf16, 0, 0), 0);
  EXPECT_EQ(UsingAscii(), 0);
  EXPECT_EQ(Items(dataB), (Settings{{u"usingASCII", u"0"}}));
  EXPECT_EQ(Items(dataA), (Settings{{u"usingASCII", u"1"}}));
  SendCopyData(a, CopyDataText, Utf16Bytes(u"\u5f39\u5e55", true));
  EXPECT_EQ(Text(Entry(a).text), u"\u5f39\u5e55");
}

TEST_F(InboundMessageTest, WindowWithoutEntryIgnoresEverything) {
  XElement* data = NewElement();
  HWND known = MakeEndpoint(data);
  HWND stranger = CreateMessageWindow();
  ASSERT_NE(stranger, nullptr);
  const int64_t live = obs_host::LiveAllocations();

  SetUsingAscii(1);
  EXPECT_EQ(SendCopyData(stranger, CopyDataText, Bytes(std::string("x\0", 2))), 0);
  EXPECT_EQ(SendCopyData(stranger, CopyDataSetInt, Bytes(std::string("a|1\0", 4))), 0);
  EXPECT_EQ(SendCopyData(stranger, CopyDataLog, Bytes(std::string("log\0", 4))), 0);
  EXPECT_EQ(SendMessageW(stranger, MessageUseUtf16, 0, 0), 0);
  EXPECT_EQ(UsingAscii(), 1);
  SetUsingAscii(0);
  EXPECT_EQ(SendMessageW(stranger, MessageUseAnsi, 0, 0), 0);
  EXPECT_EQ(UsingAscii(), 0);

  EXPECT_EQ(Text(Entry(known).text), u"sentinel");
  EXPECT_TRUE(Items(data).empty());
  EXPECT_TRUE(obs_host::Recorded().logLines.empty());
  EXPECT_EQ(obs_host::LiveAllocations(), live);
  EXPECT_EQ(FindByWindow(stranger), nullptr);
}

TEST_F(InboundMessageTest, NullCopyDataStructureIsIgnored) {
  HWND window = MakeEndpoint(NewElement());
  EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, 0), 0);
  EXPECT_EQ(Text(Entry(window).text), u"sentinel");
}

TEST_F(InboundMessageTest, OtherMessagesGoToTheDefaultProcedure) {
  HWND window = MakeEndpoint(NewElement());
  // The default procedure answers WM_NCCREATE with TRUE; a handled message gives 0.
  EXPECT_EQ(SendMessageW(window, WM_NCCREATE, 0, 0), DefWindowProcW(window, WM_NCCREATE, 0, 0));
  EXPECT_EQ(SendMessageW(window, WM_USER + 7, 1, 2), 0);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(InboundMessageTest, MegabytePayloadsArriveWhole) {
  HWND window = MakeEndpoint(NewElement());
  const std::u16string wide((1u << 19) - 1, u'\u5f39');
  EXPECT_EQ(SendCopyData(window, CopyDataText, Utf16Bytes(wide, true)), 0);
  EXPECT_EQ(Entry(window).text.Length(), wide.size());
  EXPECT_TRUE(Text(Entry(window).text) == wide);

  SetUsingAscii(1);
  std::vector<unsigned char> gbk;
  for (size_t i = 0; i < (1u << 19); ++i) {
    gbk.push_back(0xB5);
    gbk.push_back(0xAF);
  }
  EXPECT_EQ(SendCopyData(window, CopyDataText, gbk), 0);
  EXPECT_EQ(Entry(window).text.Length(), 1u << 19);
}

TEST_F(InboundMessageTest, NoStorageForTheConversionDropsTheMessageWithALogLine) {
  XElement* data = NewElement();
  HWND window = MakeEndpoint(data);
  for (int ascii : {0, 1}) {
    SCOPED_TRACE(ascii);
    SetUsingAscii(ascii);
    obs_host::ClearRecord();
    const int64_t live = obs_host::LiveAllocations();
    obs_host::FailAllocations(1);
    const std::vector<unsigned char> payload =
        ascii ? Bytes(std::string("new\0", 4)) : Utf16Bytes(u"new", true);
    EXPECT_EQ(SendCopyData(window, CopyDataText, payload), 0);
    obs_host::FailAllocations(0);
    EXPECT_EQ(Text(Entry(window).text), u"sentinel");
    const auto lines = obs_host::Recorded().logLines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(u"MessageWindowProc: ", 0), 0u) << obs_host::ToUtf8(lines[0]);
    EXPECT_EQ(obs_host::LiveAllocations(), live);
  }
}

}  // namespace
}  // namespace endpoint_test
