#include <math.h>
#include <stdint.h>

#include <initializer_list>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_compositor.h"
#include "obs_host.h"

namespace {

// One BGRA texture from 0xAARRGGBB values, row by row.
Texture* MakeTexture(unsigned width, unsigned height, std::initializer_list<uint32_t> argb) {
  std::vector<uint8_t> bits;
  for (uint32_t c : argb) {
    bits.push_back(static_cast<uint8_t>(c));
    bits.push_back(static_cast<uint8_t>(c >> 8));
    bits.push_back(static_cast<uint8_t>(c >> 16));
    bits.push_back(static_cast<uint8_t>(c >> 24));
  }
  return GS->CreateTexture(width, height, GS_BGRA, bits.data(), FALSE, FALSE);
}

// Straight-alpha source-over in floating point, the reference.
uint32_t Reference(uint32_t src, uint32_t dst) {
  double sa = (src >> 24) / 255.0, da = (dst >> 24) / 255.0;
  double oa = sa + da * (1 - sa);
  uint32_t out = static_cast<uint32_t>(lround(oa * 255)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    double c = oa > 0 ? (s * sa + d * da * (1 - sa)) / oa : 0;
    out |= static_cast<uint32_t>(lround(c)) << shift;
  }
  return out;
}

void ExpectNear(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
    EXPECT_LE(abs(g - w), 1) << std::hex << "got " << got << " want " << want;
  }
}

class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    obs_host::SetCanvasSize(8, 4);
  }
};

// Declared first so that, also in a run of the whole binary, nothing has
// resized the canvas yet.
TEST(Canvas, StartsAsOpaqueBlack1280x720) {
  EXPECT_EQ(obs_host::CanvasWidth(), 1280);
  EXPECT_EQ(obs_host::CanvasHeight(), 720);
  EXPECT_EQ(obs_host::CanvasPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(obs_host::CanvasPixel(1279, 719), 0xFF000000u);
}

TEST_F(CompositorTest, ResizedCanvasIsOpaqueBlackAndBounded) {
  EXPECT_EQ(obs_host::CanvasWidth(), 8);
  EXPECT_EQ(obs_host::CanvasHeight(), 4);
  EXPECT_EQ(obs_host::CanvasPixel(7, 3), 0xFF000000u);
  EXPECT_EQ(obs_host::CanvasPixel(8, 0), 0u);
  EXPECT_EQ(obs_host::CanvasPixel(-1, 0), 0u);
  obs_host::SetCanvasSize(0, 5);  // refused
  EXPECT_EQ(obs_host::CanvasWidth(), 8);
}

TEST_F(CompositorTest, BlendsStraightAlphaSourceOver) {
  const uint32_t sources[] = {0xFF102030, 0x00FFFFFF, 0x80FF0000, 0x40336699, 0x01FFFFFF};
  const uint32_t backgrounds[] = {0xFF000000, 0x00000000, 0x800000FF, 0x20FFFFFF};
  for (uint32_t src : sources) {
    for (uint32_t dst : backgrounds) {
      obs_host::ClearCanvas(dst);
      Texture* texture = MakeTexture(1, 1, {src});
      ASSERT_NE(texture, nullptr);
      GS->DrawSprite(texture, 0xFFFFFFFF, 2, 1, 3, 2);
      SCOPED_TRACE(::testing::Message() << std::hex << src << " over " << dst);
      ExpectNear(obs_host::CanvasPixel(2, 1), Reference(src, dst));
      EXPECT_EQ(obs_host::CanvasPixel(1, 1), dst);  // neighbours untouched
      EXPECT_EQ(obs_host::CanvasPixel(3, 1), dst);
      delete texture;
    }
  }
  // Straight alpha: a half-transparent colour over nothing keeps its colour.
  obs_host::ClearCanvas(0);
  Texture* half = MakeTexture(1, 1, {0x80FF8040});
  GS->DrawSprite(half, 0xFFFFFFFF, 0, 0, 1, 1);
  EXPECT_EQ(obs_host::CanvasPixel(0, 0), 0x80FF8040u);
  delete half;
}

TEST_F(CompositorTest, OneToOneCopiesEveryPixelInPlace) {
  Texture* texture = MakeTexture(3, 2, {0xFF000001, 0xFF000002, 0xFF000003,  //
                                        0xFF000004, 0xFF000005, 0xFF000006});
  GS->DrawSprite(texture, 0xFFFFFFFF, 4, 1, 7, 3);
  EXPECT_EQ(obs_host::CanvasPixel(4, 1), 0xFF000001u);
  EXPECT_EQ(obs_host::CanvasPixel(6, 1), 0xFF000003u);
  EXPECT_EQ(obs_host::CanvasPixel(4, 2), 0xFF000004u);
  EXPECT_EQ(obs_host::CanvasPixel(6, 2), 0xFF000006u);
  EXPECT_EQ(obs_host::CanvasPixel(3, 1), 0xFF000000u);
  EXPECT_EQ(obs_host::CanvasPixel(7, 1), 0xFF000000u);
  EXPECT_EQ(obs_host::CanvasPixel(4, 3), 0xFF000000u);
  delete texture;
}

TEST_F(CompositorTest, ScalesFlipsAndClips) {
  Texture* texture = MakeTexture(2, 1, {0xFF0000AA, 0xFF0000BB});
  struct Case {
    float x, y, x2, y2;
    std::vector<uint32_t> row1;  // canvas row 1, x = 0..7, low byte only
  } cases[] = {
      {0, 1, 4, 2, {0xAA, 0xAA, 0xBB, 0xBB, 0, 0, 0, 0}},     // doubled
      {0, 1, 1, 2, {0xBB, 0, 0, 0, 0, 0, 0, 0}},              // halved: nearest centre
      {4, 1, 0, 2, {0xBB, 0xBB, 0xAA, 0xAA, 0, 0, 0, 0}},     // mirrored
      {-1, 1, 1, 2, {0xBB, 0, 0, 0, 0, 0, 0, 0}},             // clipped left
      {6, 1, 10, 2, {0, 0, 0, 0, 0, 0, 0xAA, 0xAA}},          // clipped right
      {0.6f, 1, 2.6f, 2, {0, 0xAA, 0xBB, 0, 0, 0, 0, 0}},     // fractional placement
      {0, 1, 0, 2, {0, 0, 0, 0, 0, 0, 0, 0}},                 // no width
      {-100, 1, -50, 2, {0, 0, 0, 0, 0, 0, 0, 0}},            // off the canvas
  };
  for (const Case& c : cases) {
    obs_host::ClearCanvas(0xFF000000);
    GS->DrawSprite(texture, 0xFFFFFFFF, c.x, c.y, c.x2, c.y2);
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.x2);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(obs_host::CanvasPixel(x, 1) & 0xFF, c.row1[x]) << x;
    EXPECT_EQ(obs_host::CanvasPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(obs_host::CanvasPixel(0, 2), 0xFF000000u);
  }
  // Vertical doubling with a flip.
  Texture* column = MakeTexture(1, 2, {0xFF000011, 0xFF000022});
  obs_host::ClearCanvas(0xFF000000);
  GS->DrawSprite(column, 0xFFFFFFFF, 0, 4, 1, 0);
  EXPECT_EQ(obs_host::CanvasPixel(0, 0) & 0xFF, 0x22u);
  EXPECT_EQ(obs_host::CanvasPixel(0, 1) & 0xFF, 0x22u);
  EXPECT_EQ(obs_host::CanvasPixel(0, 2) & 0xFF, 0x11u);
  EXPECT_EQ(obs_host::CanvasPixel(0, 3) & 0xFF, 0x11u);
  delete column;
  delete texture;
}

TEST_F(CompositorTest, ColourTintsMultiplicatively) {
  Texture* texture = MakeTexture(1, 1, {0xFFFF8040});
  obs_host::ClearCanvas(0x00000000);
  GS->DrawSprite(texture, 0xFF0000FF, 0, 0, 1, 1);  // keep blue only
  EXPECT_EQ(obs_host::CanvasPixel(0, 0), 0xFF000040u);
  obs_host::ClearCanvas(0x00000000);
  GS->DrawSprite(texture, 0x80FFFFFF, 0, 0, 1, 1);  // half the alpha
  EXPECT_EQ(obs_host::CanvasPixel(0, 0), 0x80FF8040u);
  delete texture;
}

TEST_F(CompositorTest, BadCoordinatesAndForeignTexturesDrawNothing) {
  Texture* texture = MakeTexture(1, 1, {0xFFFFFFFF});
  const float inf = INFINITY, nan = NAN;
  const float corners[][4] = {
      {nan, 0, 1, 1}, {0, 0, inf, 1}, {0, -inf, 1, 1}, {0, 0, 1e30f, 1e30f},
      {-1e30f, -1e30f, 1e30f, 1e30f}, {-3e9f, 0, 3e9f, 4},
  };
  for (const auto& c : corners) {
    GS->DrawSprite(texture, 0xFFFFFFFF, c[0], c[1], c[2], c[3]);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(obs_host::CanvasPixel(x, y), 0xFF000000u);
  }
  GS->DrawSprite(nullptr, 0xFFFFFFFF, 0, 0, 1, 1);
  struct Foreign : Texture {
    DWORD Width() const override { return 1; }
    DWORD Height() const override { return 1; }
    void SetImage(void*, GSImageFormat, UINT) override {}
  } foreign;
  GS->DrawSprite(&foreign, 0xFFFFFFFF, 0, 0, 1, 1);
  EXPECT_EQ(obs_host::CanvasPixel(0, 0), 0xFF000000u);
  delete texture;
}

TEST_F(CompositorTest, SpritesAreRecordedAlsoWhenRecordingIsOff) {
  obs_host::ClearRecord();
  Texture* texture = MakeTexture(1, 1, {0xFFFFFFFF});
  GS->DrawSprite(texture, 0xFFFFFFFF, 10, 20, 490, 140);
  obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.spritesDrawn.size(), 1u);
  EXPECT_EQ(record.spritesDrawn[0].texture, texture);
  EXPECT_EQ(record.spritesDrawn[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(record.spritesDrawn[0].x2, 490.0f);
  EXPECT_EQ(record.spritesDrawn[0].y2, 140.0f);
  obs_host::SetRecording(false);
  for (int i = 0; i < 100; ++i) GS->DrawSprite(texture, 0xFFFFFFFF, 0, 0, 1, 1);
  obs_host::SetRecording(true);
  record = obs_host::Recorded();
  EXPECT_EQ(record.spritesDrawn.size(), 1u);
  EXPECT_EQ(record.counts.spritesDrawn, 101u);
  delete texture;
}

TEST_F(CompositorTest, DrawingSettingAndRecordingMayOverlap) {
  // Run under the thread sanitizer this shows the locking is whole.
  Texture* texture = MakeTexture(2, 2, {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF});
  std::vector<uint8_t> bits(16, 0xFF);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([texture] {
      for (int i = 0; i < 200; ++i) GS->DrawSprite(texture, 0xFFFFFFFF, 0, 0, 8, 4);
    });
  threads.emplace_back([texture, &bits] {
    for (int i = 0; i < 200; ++i) texture->SetImage(bits.data(), GS_IMAGEFORMAT_BGRA, 8);
  });
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) (void)obs_host::Recorded();
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(obs_host::CanvasPixel(3, 3), 0xFFFFFFFFu);
  delete texture;
}

}  // namespace
