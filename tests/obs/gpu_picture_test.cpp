// The libobs backend's graphics-thread side on real libobs (llvmpipe): a
// published picture is drawn as its sprites at their corners (mirrored
// corners flip the image), is taken again only when the bridge published
// another one, and a buffer is uploaded only when it is not the one
// uploaded last.
#include <stdint.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <obs.h>

#include "host_libobs_gpu.h"
#include "host_libobs_picture.h"
#include "obs_harness.h"

using miravo_obs::GpuPicture;
using miravo_obs::PixelBuffer;
using miravo_obs::PublishedPicture;
using miravo_obs::SpriteDraw;
using obs_test::Image;
using obs_test::ObsProcess;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kClear = 0;

// A 2x1 buffer: `left` then `right` (ARGB), stored BGRA.
std::shared_ptr<const PixelBuffer> Pair(uint32_t left, uint32_t right, uint64_t serial) {
  auto buffer = std::make_shared<PixelBuffer>();
  buffer->width = 2;
  buffer->height = 1;
  buffer->serial = serial;
  for (uint32_t argb : {left, right})
    for (int shift : {0, 8, 16, 24}) buffer->pixels.push_back(static_cast<uint8_t>(argb >> shift));
  return buffer;
}

uint32_t At(const Image& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.bgra.data() + (static_cast<size_t>(y) * image.width + x) * 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The target's top row, pixel by pixel.
std::vector<uint32_t> TopRow(const Image& image) {
  std::vector<uint32_t> row;
  for (uint32_t x = 0; x < image.width; ++x) row.push_back(At(image, x, 0));
  return row;
}

TEST(GpuPicture, DrawsThePublishedPictureAndTakesOnlyWhatChanged) {
  ObsProcess obs;
  PublishedPicture published;
  GpuPicture gpu;
  const auto draw = [&] { gpu.Draw(published); };
  const auto pair = Pair(kRed, kBlue, 1);

  // At its own size (no filtering in between), at the left.
  ASSERT_TRUE(published.Publish({SpriteDraw{pair, 0, 0, 2, 1}}));
  const Image first = obs.RenderWith(8, 2, draw);
  EXPECT_EQ(TopRow(first), (std::vector<uint32_t>{kRed, kBlue, kClear, kClear, kClear, kClear, kClear, kClear}));
  EXPECT_EQ(At(first, 0, 1), kClear);

  // The same picture again: drawn alike, neither taken nor uploaded again.
  EXPECT_FALSE(published.Publish({SpriteDraw{pair, 0, 0, 2, 1}}));
  EXPECT_EQ(obs.RenderWith(8, 2, draw), first);
  EXPECT_EQ(gpu.Takes(), 1u);
  EXPECT_EQ(gpu.Uploads(), 1u);

  // Moved and mirrored left to right: taken again, its buffer not uploaded
  // again.
  ASSERT_TRUE(published.Publish({SpriteDraw{pair, 8, 0, 6, 1}}));
  EXPECT_EQ(TopRow(obs.RenderWith(8, 2, draw)),
            (std::vector<uint32_t>{kClear, kClear, kClear, kClear, kClear, kClear, kBlue, kRed}));
  EXPECT_EQ(gpu.Takes(), 2u);
  EXPECT_EQ(gpu.Uploads(), 1u);

  // A new buffer of the same size at the same place: uploaded.
  ASSERT_TRUE(published.Publish({SpriteDraw{Pair(kBlue, kRed, 2), 8, 0, 6, 1}}));
  EXPECT_EQ(TopRow(obs.RenderWith(8, 2, draw)),
            (std::vector<uint32_t>{kClear, kClear, kClear, kClear, kClear, kClear, kRed, kBlue}));
  EXPECT_EQ(gpu.Uploads(), 2u);

  // Hidden (an empty picture): nothing is drawn.
  ASSERT_TRUE(published.Publish({}));
  EXPECT_EQ(obs.RenderWith(8, 2, draw).InkCount(), 0u);

  obs_enter_graphics();
  gpu.Release();
  obs_leave_graphics();
}

}  // namespace
