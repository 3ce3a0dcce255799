/*
 * Exercises the textures that the host graphics system GS hands out. Tests create and update them
 * through the plug-in's interface, then look from the other side, through obs_host, at the stored
 * pixels, the number of live textures and the record of calls. The record is cleared before each
 * test so that indexes and counts start from nothing. A test has to delete the textures it makes,
 * because others compare the live count with exact numbers.
 */
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_compositor.h"
#include "obs_host.h"

namespace {

// Each byte is seed + 31 * row + its position in the row, cut to 8 bits, so swapped rows or
// shifted bytes show up. Pattern(3, 2, 20, 9) has 12 pixel bytes and 8 padding bytes per row, and
// its second row starts at byte 20 with 40. The same seed with another pitch gives the same
// pixels. The pitch must be at least width * 4.
std::vector<uint8_t> Pattern(unsigned width, unsigned height, unsigned pitch, uint8_t seed) {
  std::vector<uint8_t> bits(static_cast<size_t>(pitch) * height, 0xEE);  // 0xEE: padding
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width * 4; ++x)
      bits[y * pitch + x] = static_cast<uint8_t>(seed + y * 31 + x);
  return bits;
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    obs_host::ClearRecord();
  }
};

TEST_F(TextureTest, CreateCopiesTheBitsOrStartsClear) {
  std::vector<uint8_t> bits = Pattern(3, 2, 12, 1);
  Texture* filled = GS->CreateTexture(3, 2, GS_BGRA, bits.data(), FALSE, FALSE);
  Texture* clear = GS->CreateTexture(5, 1, GS_BGRA, nullptr, FALSE, FALSE);
  ASSERT_NE(filled, nullptr);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(filled->Width(), 3u);
  EXPECT_EQ(filled->Height(), 2u);
  EXPECT_EQ(obs_host::TexturePixels(filled), bits);
  // Without bits the texture starts as zeros: 5 x 1 pixels of 4 bytes are 20 bytes.
  EXPECT_EQ(obs_host::TexturePixels(clear), std::vector<uint8_t>(20, 0));
  EXPECT_EQ(obs_host::LiveTextureCount(), 2);

  obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.texturesCreated.size(), 2u);
  EXPECT_EQ(record.texturesCreated[0].texture, filled);
  EXPECT_EQ(record.texturesCreated[0].width, 3u);
  EXPECT_EQ(record.texturesCreated[0].colorFormat, 6);
  EXPECT_TRUE(record.texturesCreated[0].hadBits);
  EXPECT_FALSE(record.texturesCreated[1].hadBits);

  delete filled;
  delete clear;
  EXPECT_EQ(obs_host::LiveTextureCount(), 0);
  EXPECT_TRUE(obs_host::TexturePixels(filled).empty());
  // The record is fetched again because the copy above was taken before the deletes. Textures are
  // listed in the order they were destroyed.
  EXPECT_EQ(obs_host::Recorded().texturesDestroyed,
            (std::vector<const Texture*>{filled, clear}));
}

TEST_F(TextureTest, CreateRefusesBadArgumentsWithALogLine) {
  struct Case {
    unsigned width, height;
    GSColorFormat format;
  } cases[] = {
      {4, 4, GS_RGBA},  {4, 4, GS_UNKNOWNFORMAT}, {0, 4, GS_BGRA},
      {4, 0, GS_BGRA},  {16385, 1, GS_BGRA},      {1, 16385, GS_BGRA},
      {0xFFFFFFFFu, 0xFFFFFFFFu, GS_BGRA},
  };
  char logPath[] = "/tmp/host-texture-log-XXXXXX";
  int fd = mkstemp(logPath);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(obs_host::SetLogFile(logPath));
  // Enough for 4 x 4 pixels only; the oversized cases must be refused before any bits are read.
  uint8_t bits[64] = {};
  for (const Case& c : cases) {
    EXPECT_EQ(GS->CreateTexture(c.width, c.height, c.format, bits, FALSE, FALSE), nullptr)
        << c.width << "x" << c.height << " format " << c.format;
  }
  obs_host::Record record = obs_host::Recorded();
  // Refused calls are recorded as well, with a null texture.
  ASSERT_EQ(record.texturesCreated.size(), std::size(cases));
  for (const obs_host::TextureCreated& made : record.texturesCreated)
    EXPECT_EQ(made.texture, nullptr);
  EXPECT_EQ(obs_host::LiveTextureCount(), 0);
  // One line in the host log for each refusal.
  obs_host::SetLogFile("");
  std::ifstream in(logPath);
  size_t lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    EXPECT_NE(line.find("CreateTexture"), std::string::npos) << line;
  EXPECT_EQ(lines, std::size(cases));
  unlink(logPath);
}

TEST_F(TextureTest, InjectedFailuresReturnNullThenRecover) {
  // Each failing call uses up one injected failure, so the third call succeeds and none is left
  // for later tests.
  obs_host::FailTextureCreation(2);
  EXPECT_EQ(GS->CreateTexture(2, 2, GS_BGRA, nullptr, FALSE, FALSE), nullptr);
  EXPECT_EQ(GS->CreateTexture(2, 2, GS_BGRA, nullptr, FALSE, FALSE), nullptr);
  Texture* third = GS->CreateTexture(2, 2, GS_BGRA, nullptr, FALSE, FALSE);
  EXPECT_NE(third, nullptr);
  delete third;
}

TEST_F(TextureTest, SetImageCopiesRowsAtThePitch) {
  Texture* texture = GS->CreateTexture(3, 2, GS_BGRA, nullptr, FALSE, FALSE);
  ASSERT_NE(texture, nullptr);
  std::vector<uint8_t> padded = Pattern(3, 2, 20, 9);
  texture->SetImage(padded.data(), GS_IMAGEFORMAT_BGRA, 20);
  // The stored rows are tight, 12 bytes each. Copying the block as a whole would put 0xEE padding
  // where the second row belongs.
  EXPECT_EQ(obs_host::TexturePixels(texture), Pattern(3, 2, 12, 9));

  std::vector<uint8_t> tight = Pattern(3, 2, 12, 50);
  texture->SetImage(tight.data(), GS_IMAGEFORMAT_BGRA, 12);
  EXPECT_EQ(obs_host::TexturePixels(texture), tight);

  obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.imagesSet.size(), 2u);
  EXPECT_EQ(record.imagesSet[0].texture, texture);
  EXPECT_EQ(record.imagesSet[0].imageFormat, 9);
  EXPECT_EQ(record.imagesSet[0].pitch, 20u);
  delete texture;
}

TEST_F(TextureTest, SetImageIgnoresBadArguments) {
  std::vector<uint8_t> start = Pattern(3, 2, 12, 1);
  Texture* texture = GS->CreateTexture(3, 2, GS_BGRA, start.data(), FALSE, FALSE);
  ASSERT_NE(texture, nullptr);
  std::vector<uint8_t> other = Pattern(3, 2, 12, 100);
  texture->SetImage(nullptr, GS_IMAGEFORMAT_BGRA, 12);
  texture->SetImage(other.data(), GS_IMAGEFORMAT_RGBA, 12);
  // A row of 3 pixels needs 12 bytes, so a pitch of 11 cannot hold one.
  texture->SetImage(other.data(), GS_IMAGEFORMAT_BGRA, 11);
  texture->SetImage(other.data(), GS_IMAGEFORMAT_BGRA, 0);
  EXPECT_EQ(obs_host::TexturePixels(texture), start);
  // Ignored calls leave the pixels alone but still count in the record.
  EXPECT_EQ(obs_host::Recorded().counts.imagesSet, 4u);
  delete texture;
}

}  // namespace
