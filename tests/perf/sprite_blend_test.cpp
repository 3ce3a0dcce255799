// The compositor's row blend must give, pixel for pixel, what the one-pixel
// formula gives, whichever of its paths (eight or four pixels at a time,
// transparent and opaque runs skipped or copied, the per-pixel tail) a pixel
// goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "host_compositor_blend.h"

namespace {

using obs_host::detail::BlendPixel;
using obs_host::detail::BlendRow;

std::vector<uint8_t> OnePixelAtATime(std::vector<uint8_t> destination,
                                     const std::vector<uint8_t>& source) {
  for (size_t i = 0; i < source.size(); i += 4)
    BlendPixel(&destination[i], source[i], source[i + 1], source[i + 2], source[i + 3]);
  return destination;
}

void ExpectRowMatches(const std::vector<uint8_t>& destination,
                      const std::vector<uint8_t>& source, const char* what) {
  std::vector<uint8_t> expected = OnePixelAtATime(destination, source);
  std::vector<uint8_t> actual = destination;
  BlendRow(actual.data(), source.data(), source.size() / 4);
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i])
        << what << ": pixel " << i / 4 << " channel " << i % 4 << " (source "
        << int(source[i - i % 4 + 3]) << " alpha, destination " << int(destination[i - i % 4 + 3])
        << " alpha)";
  }
}

// Every source alpha with every channel value over opaque destinations of
// every channel value: the vector formula's whole domain.
TEST(SpriteBlendTest, EveryAlphaAndChannelOverOpaquePixels) {
  std::vector<uint8_t> source, destination;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) {
      uint8_t s[4] = {uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)};
      uint8_t d[4] = {uint8_t(255 - c), uint8_t(c), uint8_t(c * 13 + a), 255};
      source.insert(source.end(), s, s + 4);
      destination.insert(destination.end(), d, d + 4);
    }
  }
  ExpectRowMatches(destination, source, "opaque destination");
}

// Rows that mix what each path handles differently, at every length around
// the vector widths, and at every start offset.
TEST(SpriteBlendTest, MixedRowsOfEveryLengthAndOffset) {
  std::mt19937 random(8);
  const uint8_t alphas[] = {0, 0, 0, 255, 255, 1, 128, 254};
  for (size_t length = 0; length <= 37; ++length) {
    for (int pattern = 0; pattern < 40; ++pattern) {
      std::vector<uint8_t> source(length * 4), destination(length * 4);
      for (size_t i = 0; i < length; ++i) {
        for (int k = 0; k < 3; ++k) {
          source[i * 4 + k] = static_cast<uint8_t>(random());
          destination[i * 4 + k] = static_cast<uint8_t>(random());
        }
        // Runs of one kind (transparent, opaque, partial) as text has them.
        source[i * 4 + 3] = alphas[(i / (1 + pattern % 5) + pattern) % 8];
        // Now and then a destination that is not opaque.
        destination[i * 4 + 3] = (random() % 9 == 0) ? static_cast<uint8_t>(random()) : 255;
      }
      ExpectRowMatches(destination, source, "mixed row");
    }
  }
}

TEST(SpriteBlendTest, TranslucentDestinations) {
  std::vector<uint8_t> source, destination;
  for (unsigned sa = 0; sa < 256; sa += 3) {
    for (unsigned da = 0; da < 256; da += 5) {
      uint8_t s[4] = {200, 100, 50, uint8_t(sa)};
      uint8_t d[4] = {10, 220, 130, uint8_t(da)};
      source.insert(source.end(), s, s + 4);
      destination.insert(destination.end(), d, d + 4);
    }
  }
  ExpectRowMatches(destination, source, "translucent destination");
}

}  // namespace
