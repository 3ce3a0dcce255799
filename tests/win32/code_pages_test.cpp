// MultiByteToWideChar / WideCharToMultiByte: code page 936 through iconv,
// UTF-8, and the platform's count and buffer rules.
#include <windows.h>
#include <win32_layer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Decode(UINT codePage, const std::string& bytes, int count) {
  const int size = MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0);
  if (size <= 0) return u"<failed>";
  std::u16string text(static_cast<size_t>(size), u'\0');
  EXPECT_EQ(size, MultiByteToWideChar(codePage, 0, bytes.data(), count, &text[0], size));
  return text;
}

struct DecodeCase {
  const char* name;
  UINT codePage;
  std::string bytes;
  std::u16string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheExpectedText) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Decode(c.codePage, c.bytes, static_cast<int>(c.bytes.size())), c.expected);
}

const DecodeCase kDecodeCases[] = {
    {"Gbk", CP_ACP, "\xB5\xAF\xC4\xBB" "Ab", u"弹幕Ab"},
    {"GbkEuro", CP_ACP, "\x80", u"\u20AC"},
    {"GbkFF", CP_ACP, "a\xFF" "b", u"a\uFFFDb"},
    {"GbkLeadThenSpace", CP_ACP, "\x81 x", u"\uFFFD x"},
    {"GbkTrailingLead", CP_ACP, "A\xD6", u"A\uFFFD"},
    {"GbkOnlyLead", CP_ACP, "\xD6", u"\uFFFD"},
    {"Gb18030FourByte", CP_ACP, "\x81\x30\x81\x30" "z", u"\uFFFD0\uFFFD0z"},
    {"GbkEmbeddedNul", CP_ACP, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"GbkManyBadBytes", CP_ACP, std::string(2000, '\xFF'), std::u16string(2000, u'\uFFFD')},
    {"Utf8Valid", CP_UTF8, "\xE5\xBC\xB9\xF0\x9F\x98\x80", u"弹\U0001F600"},
    {"Utf8Invalid", CP_UTF8, "a\xFF" "b", u"a\uFFFDb"},
    {"Utf8LoneContinuation", CP_UTF8, "\x80\xBF", u"\uFFFD\uFFFD"},
    {"Utf8Overlong2", CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"Utf8Overlong3", CP_UTF8, "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"Utf8Surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"Utf8BeyondMax", CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"Utf8TruncatedAtEnd", CP_UTF8, "x\xE5\xBC", u"x\uFFFD"},
    {"Utf8TruncatedMidText", CP_UTF8, "\xE5\xBC" "A", u"\uFFFDA"},
    {"Utf8TruncatedFourByte", CP_UTF8, "\xF0\x9F\x98", u"\uFFFD"},
};

INSTANTIATE_TEST_SUITE_P(CodePages, DecodeTable, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(MultiByteToWideChar, MinusOneCountsTheTerminator) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xD6\xD0x", -1, nullptr, 0), 3);
  WCHAR out[8];
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, out, 8), 3);
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"ab\0", 3));
}

TEST(MultiByteToWideChar, TooSmallBufferFailsWithoutWritingPastIt) {
  WCHAR out[4] = {u'#', u'#', u'#', u'#'};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[2], u'#');
  EXPECT_EQ(out[3], u'#');
  // An exact fit succeeds.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, out, 3), 3);
  EXPECT_EQ(out[3], u'#');
}

TEST(MultiByteToWideChar, RejectsBadArguments) {
  WCHAR out[4];
  struct {
    const char* source;
    int count;
    WCHAR* buffer;
    int bufferCount;
    DWORD flags;
    UINT codePage;
    DWORD error;
  } cases[] = {
      {nullptr, 3, out, 4, 0, CP_ACP, ERROR_INVALID_PARAMETER},
      {"abc", 0, out, 4, 0, CP_ACP, ERROR_INVALID_PARAMETER},
      {"abc", -2, out, 4, 0, CP_ACP, ERROR_INVALID_PARAMETER},
      {"abc", 3, nullptr, 4, 0, CP_ACP, ERROR_INVALID_PARAMETER},
      {"abc", 3, out, -1, 0, CP_ACP, ERROR_INVALID_PARAMETER},
      {"abc", 3, out, 4, MB_PRECOMPOSED, CP_UTF8, ERROR_INVALID_FLAGS},
      {"abc", 3, out, 4, 0, 54321, ERROR_INVALID_PARAMETER},
      {"a\xFF", 2, out, 4, MB_ERR_INVALID_CHARS, CP_ACP, ERROR_NO_UNICODE_TRANSLATION},
      {"a\xC0\xAF", 3, out, 4, MB_ERR_INVALID_CHARS, CP_UTF8, ERROR_NO_UNICODE_TRANSLATION},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.source, c.count, c.buffer,
                                  c.bufferCount),
              0);
    EXPECT_EQ(GetLastError(), c.error) << (c.source ? c.source : "(null)") << " " << c.count;
  }
}

struct EncodeCase {
  const char* name;
  UINT codePage;
  std::u16string text;
  std::string expected;
  bool usedDefault;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, GivesTheExpectedBytes) {
  const EncodeCase& c = GetParam();
  const int count = static_cast<int>(c.text.size());
  BOOL used = 12345;
  BOOL* usedPtr = c.codePage == CP_UTF8 ? nullptr : &used;
  const int size =
      WideCharToMultiByte(c.codePage, 0, c.text.data(), count, nullptr, 0, nullptr, usedPtr);
  ASSERT_EQ(size, static_cast<int>(c.expected.size()));
  std::string bytes(static_cast<size_t>(size), '\0');
  used = 12345;
  ASSERT_EQ(WideCharToMultiByte(c.codePage, 0, c.text.data(), count, &bytes[0], size, nullptr,
                                usedPtr),
            size);
  EXPECT_EQ(bytes, c.expected);
  if (usedPtr != nullptr) {
    EXPECT_EQ(used, c.usedDefault ? TRUE : FALSE);
  }
}

const EncodeCase kEncodeCases[] = {
    {"Gbk", CP_ACP, u"弹幕中文x", "\xB5\xAF\xC4\xBB\xD6\xD0\xCE\xC4x", false},
    {"GbkEuro", CP_ACP, u"\u20AC", "\x80", false},
    {"GbkUnrepresentablePair", CP_ACP, u"a\U0001F600b", "a?b", true},
    {"GbkUnpairedHigh", CP_ACP, u"\xD800" u"A", "?A", true},
    {"GbkUnpairedLow", CP_ACP, u"A\xDC00", "A?", true},
    {"GbkHighAtEnd", CP_ACP, u"A\xD83D", "A?", true},
    {"Utf8Valid", CP_UTF8, u"弹\U0001F600", "\xE5\xBC\xB9\xF0\x9F\x98\x80", false},
    {"Utf8UnpairedHigh", CP_UTF8, u"\xD800" u"A", "\xEF\xBF\xBD" "A", false},
    {"Utf8UnpairedLowAtEnd", CP_UTF8, u"A\xDC00", "A\xEF\xBF\xBD", false},
};

INSTANTIATE_TEST_SUITE_P(CodePages, EncodeTable, ::testing::ValuesIn(kEncodeCases),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WideCharToMultiByte, UsesTheGivenDefaultChar) {
  char out[8] = {};
  BOOL used = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\U0001F600z", 3, out, 8, "*", &used), 2);
  EXPECT_EQ(std::string(out, 2), "*z");
  EXPECT_TRUE(used);
}

TEST(WideCharToMultiByte, CountsAndBuffers) {
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"中x", -1, nullptr, 0, nullptr, nullptr), 4);
  char out[6] = {'#', '#', '#', '#', '#', '#'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"中x", -1, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[3], '#');
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"中x", -1, out, 4, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(out, 4), std::string("\xD6\xD0x\0", 4));
}

TEST(WideCharToMultiByte, Utf8RulesOfThePlatform) {
  char out[8];
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, out, 8, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(AnsiCodePage, StartsAt936AndCanBeChanged) {
  EXPECT_EQ(GetACP(), 936u);
  Win32Layer_SetAnsiCodePage(1252);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(Decode(CP_ACP, "\xE9\x80", 2), u"\u00E9\u20AC");
  Win32Layer_SetAnsiCodePage(54321);  // unknown: ignored
  EXPECT_EQ(GetACP(), 1252u);
  Win32Layer_SetAnsiCodePage(CP_UTF8);
  EXPECT_EQ(Decode(CP_ACP, "\xE5\xBC\xB9", 3), u"弹");
  Win32Layer_SetAnsiCodePage(936);
}

}  // namespace
