// Random input through Command, from a fixed seed: commands built from the
// keywords, ids, separators and odd text (lone surrogates, controls,
// "{|}", long runs), and rooms of random bytes. Every command must run
// (status S_OK, a documented result), and the engine must still work after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "engine_harness.h"

namespace engine_test {
namespace {

// std::mt19937 gives the same sequence for a seed everywhere, but uniform_int_distribution may
// differ between standard libraries, so a failing command number can be replayed with the same
// library.
constexpr uint32_t kSeed = 20261225;
constexpr int kCommands = 3000;

class RandomInputTest : public EngineTest {};

// Appends pieces until the drawn length is reached, so that length is a target and not a cap: the
// last piece goes in whole. With maxLength 12, 11 units followed by "2147483648" give 21.
std::u16string RandomText(std::mt19937& rng, size_t maxLength) {
  static const char16_t kPieces[][12] = {u"{|}", u"|", u"$user$", u"$content$", u"-", u"0",
                                        u"2147483648", u"\xD800", u"\xDFFF", u"\t", u"\r\n",
                                        u"弹幕", u"😀", u"\x7F", u"..", u"/"};
  std::u16string text;
  const size_t length = std::uniform_int_distribution<size_t>(0, maxLength)(rng);
  while (text.size() < length) {
    switch (rng() % 4) {
      case 0: text += kPieces[rng() % std::size(kPieces)]; break;
      // 1 + rng() % 0xFFFF covers 1 to 0xFFFF: no zero unit, but half of a surrogate pair can come
      // up alone.
      case 1: text += static_cast<char16_t>(1 + rng() % 0xFFFF); break;
      default: text += static_cast<char16_t>(u'0' + rng() % 10); break;
    }
  }
  return text;
}

TEST_F(RandomInputTest, EveryCommandRunsAndTheEngineStillWorks) {
  std::mt19937 rng(kSeed);
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(NewSource());
  // Rooms of random bytes, some valid names among the random ones.
  for (int room = 0; room < 4; ++room) {
    std::string bytes;
    const size_t size = rng() % 4096;
    // About one byte in four is a line feed, which cuts the noise into many short lines instead of
    // one long one.
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(rng() % 4 ? rng() % 256 : '\n');
    std::ofstream(roomsDir_ + "/r" + std::to_string(room) + ".txt", std::ios::binary) << bytes;
  }
  const std::string formPath = dir_ + "/random-form.json";
  setenv("QUENDO_FORM", formPath.c_str(), 1);
  static const char16_t* const kKeywords[] = {u"setPlatform:", u"init:", u"ASCII", u"Set:",
                                              u"start:",       u"stop:", u"ShowForm:", u"x"};
  for (int n = 0; n < kCommands; ++n) {
    const std::u16string keyword = kKeywords[rng() % std::size(kKeywords)];
    std::u16string command = keyword;
    const int32_t id = ids[rng() % ids.size()];
    if (keyword == u"Set:") {
      std::map<std::string, std::u16string> fields;
      static const char* const kKeys[] = {"room_name", "show_second", "show_size",
                                          "thanks_string", "keep_danmu", "RandomModeType",
                                          "font"};
      for (int k = 0; k < 3; ++k) fields[kKeys[rng() % std::size(kKeys)]] = RandomText(rng, 12);
      // Gives r0 to r4, while the loop above wrote r0 to r3, so a source is also pointed at a room
      // without a file.
      if (rng() % 2) fields["room_name"] = u"r" + std::u16string(1, u'0' + rng() % 5);
      // Set after the random fields so that it replaces whatever they put there.
      fields["show_second"] = u"1";
      command = rng() % 4 ? SetCommand(id, fields) : u"Set:" + RandomText(rng, 200);
    } else if (keyword == u"ShowForm:") {
      std::string form = "{\"room_name\": \"r1\", \"x\": [1, {\"y\": \"\\u00e9\"}]}";
      if (rng() % 2) {
        form.clear();
        // The literal has 17 characters, so % 17 reaches each of them and not its terminating
        // zero.
        for (size_t i = rng() % 200; i > 0; --i) form += "{}[]\":,0-e.tfn\\u "[rng() % 17];
      }
      std::ofstream(formPath, std::ios::trunc) << form;
      command += rng() % 4 ? IdText(id) : RandomText(rng, 16);
    } else if (keyword != u"ASCII") {
      command += rng() % 3 ? IdText(id) : RandomText(rng, 64);
    }
    // The command is replaced but keyword keeps its value, so the result below is still judged by
    // the keyword drawn first.
    if (rng() % 50 == 0) command = RandomText(rng, 5000);
    const int32_t result = Command(command);
    ASSERT_EQ(LastStatus(), S_OK) << "command " << n;
    if (keyword == u"ShowForm:")
      EXPECT_TRUE(result == 0 || result == 1 || result == 2) << "command " << n;
    else
      EXPECT_EQ(result, 0) << "command " << n;
    if (n % 100 == 0) Pump();
  }
  unsetenv("QUENDO_FORM");
  // The source below is started after this quit, so the engine has to take commands again once it
  // has quit.
  EXPECT_EQ(Command(u"quit"), 0);
  ClearMessages();
  WriteRoom("after", {"u\tstill working"});
  const int32_t id = StartSource({{"room_name", u"after"}});
  EXPECT_EQ(ShownText(id, 0), u"u:still working");
}

}  // namespace
}  // namespace engine_test
