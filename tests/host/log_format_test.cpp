#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "obs_host.h"
#include "test_text.h"

namespace {

using obs_host::FormatWide;

TEST(LogFormat, ConversionsFlagsWidthAndPrecision) {
  const char16_t wide[] = u"弹幕";
  const char narrow[] = "\xE5\xBC\xB9\xE5\xB9\x95";  // 弹幕 in UTF-8
  struct Case {
    std::u16string got;
    const char* expected;
  } cases[] = {
      {FormatWide(u"%d|%i", -5, 7), "-5|7"},
      {FormatWide(u"[%5d][%-5d][%05d][%+d][% d]", 42, 42, 42, 42, 42), "[   42][42   ][00042][+42][ 42]"},
      {FormatWide(u"%u", 4294967295u), "4294967295"},
      {FormatWide(u"%x %X %#x %08X", 255u, 255u, 255u, 0xBEEFu), "ff FF 0xff 0000BEEF"},
      {FormatWide(u"%ld %lld %zu %lu", -1L, -2LL, static_cast<size_t>(3), 4UL), "-1 -2 3 4"},
      {FormatWide(u"%hd", 70000), "4464"},
      {FormatWide(u"%f %.2f %g %g", 1.5, 2.0, 1e-5, 100000.0), "1.500000 2.00 1e-05 100000"},
      {FormatWide(u"%c%c", u'弹', 'A'), "弹A"},
      {FormatWide(u"%s|%ls", wide, wide), "弹幕|弹幕"},
      {FormatWide(u"%hs|%S", narrow, narrow), "弹幕|弹幕"},
      {FormatWide(u"%s|%hs", static_cast<const char16_t*>(nullptr),
                  static_cast<const char*>(nullptr)),
       "(null)|(null)"},
      {FormatWide(u"[%4s][%-4s][%.1s]", u"ab", u"ab", u"ab"), "[  ab][ab  ][a]"},
      {FormatWide(u"[%*d][%.*s]", 4, 7, 2, u"abcdef"), "[   7][ab]"},
      {FormatWide(u"[%*d]", -3, 7), "[7  ]"},
      {FormatWide(u"100%%"), "100%"},
      {FormatWide(u"%y stays"), "%y stays"},
      {FormatWide(u"trailing %"), "trailing %"},
      {FormatWide(u"%I64d", static_cast<long long>(1) << 40), "1099511627776"},
      {FormatWide(u"TextSource::UpdateTexture: Graphics::Clear failed: %u", 2u),
       "TextSource::UpdateTexture: Graphics::Clear failed: 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.got), c.expected);

  EXPECT_NE(U8(FormatWide(u"%p", reinterpret_cast<void*>(0x1234))).find("1234"),
            std::string::npos);
  // A precision bounds the read: the text need not be terminated.
  const char16_t unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(U8(FormatWide(u"%.3s", unterminated)), "xyz");
  // Runaway widths are clamped, not honoured to the gigabyte.
  EXPECT_LE(FormatWide(u"%999999999d", 1).size(), 5000u);
  EXPECT_EQ(FormatWide(nullptr).size(), 0u);
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    char pattern[] = "/tmp/host-log-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path = pattern;
    ASSERT_TRUE(obs_host::SetLogFile(path));
    obs_host::ClearRecord();
  }
  void TearDown() override {
    obs_host::SetLogFile("");
    unlink(path.c_str());
  }
  std::vector<std::string> Lines() {
    obs_host::FlushLog();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string path;
};

TEST_F(LogFileTest, WritesOneUtf8LinePerCallAndPrefixesWarnings) {
  Log(u"engine says %s", u"你好");
  AppWarning(u"TextSource::UpdateTexture: CreateTexture failed for %dx%d", 10, 20);
  Log(u"ends in a line break\r\n");
  Log(u"inner\nbreak");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "engine says 你好",
                         "warning: TextSource::UpdateTexture: CreateTexture failed for 10x20",
                         "ends in a line break", "inner break"}));
  obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.logLines.size(), 3u);
  EXPECT_EQ(U8(record.logLines[0]), "engine says 你好");
  EXPECT_EQ(U8(record.logLines[2]), "inner\nbreak");  // recorded verbatim
  ASSERT_EQ(record.warnings.size(), 1u);
  EXPECT_EQ(U8(record.warnings[0]),
            "TextSource::UpdateTexture: CreateTexture failed for 10x20");
}

TEST_F(LogFileTest, RepeatedLinesAreCountedNotWritten) {
  for (int i = 0; i < 1000; ++i) AppWarning(u"per frame %d", 1);
  Log(u"other");
  Log(u"other");
  Log(u"warning: per frame 1");  // same text as the warnings above, but not the line before
  Log(u"last");
  Log(u"last");
  Log(u"last");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "warning: per frame 1", "(last line repeated 999 more times)",
                         "other", "(last line repeated 1 more times)",
                         "warning: per frame 1", "last",
                         "(last line repeated 2 more times)"}));
  EXPECT_EQ(obs_host::Recorded().counts.warnings, 1000u);
  EXPECT_EQ(obs_host::Recorded().warnings.size(), 1000u);
}

TEST_F(LogFileTest, ConcurrentCallsKeepLinesWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Log(u"thread %d line %d with some text", t, i);
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 800u);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}

}  // namespace
