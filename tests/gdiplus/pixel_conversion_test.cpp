// The conversions between premultiplied and straight alpha are exact for
// every (alpha, channel) pair.
#include <gdiplus_layer.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Nothing is masked, so each argument must already lie in 0 to 255 or it would spill into the
// channel above.
uint32_t Pixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// round(x / d) for non-negative integers, halves rounding up.
uint32_t RoundDiv(uint32_t x, uint32_t d) { return (2 * x + d) / (2 * d); }

TEST(PixelConversion, PremultipliedToStraightIsExactForAllPairs) {
  std::vector<uint32_t> in, out;
  // A premultiplied channel cannot exceed its alpha, so c stops at a. That gives 1 + 2 + ... + 256
  // = 32896 pixels, the size checked at the end.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c <= a; ++c) in.push_back(Pixel(a, c, a - c, c / 2));
  // The filler matches no expected value, so a pixel the conversion leaves unwritten counts as
  // wrong.
  out.assign(in.size(), 0xDEADBEEF);
  GdiplusLayer_PremultipliedToStraight(in.data(), out.data(), in.size());
  size_t wrong = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t a = in[i] >> 24;
    uint32_t expect = 0;
    if (a != 0) {
      expect = Pixel(a, RoundDiv(((in[i] >> 16) & 0xFF) * 255, a),
                     RoundDiv(((in[i] >> 8) & 0xFF) * 255, a), RoundDiv((in[i] & 0xFF) * 255, a));
    }
    // Mismatches are summed rather than asserted one by one, so a broken conversion gives one
    // failure instead of thousands.
    wrong += out[i] != expect;
  }
  EXPECT_EQ(wrong, 0u) << "of " << in.size() << " pixels";
  EXPECT_EQ(in.size(), 32896u);
}

TEST(PixelConversion, StraightToPremultipliedIsExactAndRoundTripsOpaque) {
  std::vector<uint32_t> in;
  // Straight channels may exceed alpha, so c covers the full byte here.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) in.push_back(Pixel(a, c, 255 - c, (c * 7) & 0xFF));
  std::vector<uint32_t> pre(in.size()), back(in.size());
  GdiplusLayer_StraightToPremultiplied(in.data(), pre.data(), in.size());
  size_t wrong = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t a = in[i] >> 24;
    uint32_t expect = a == 0 ? 0
                             : Pixel(a, RoundDiv(((in[i] >> 16) & 0xFF) * a, 255),
                                     RoundDiv(((in[i] >> 8) & 0xFF) * a, 255),
                                     RoundDiv((in[i] & 0xFF) * a, 255));
    wrong += pre[i] != expect;
  }
  EXPECT_EQ(wrong, 0u);
  // In place, and opaque pixels come back unchanged.
  back = pre;
  // Source and destination are the same buffer.
  GdiplusLayer_PremultipliedToStraight(back.data(), back.data(), back.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Lower alphas lose detail: at alpha 1 a channel of 100 becomes round(100 / 255) = 0 and
    // cannot come back.
    if ((in[i] >> 24) == 255) {
      ASSERT_EQ(back[i], in[i]);
    }
  }
}

TEST(PixelConversion, ChannelsAboveAlphaSaturate) {
  // Unclamped, red would be 200 * 255 / 10 = 5100 and overflow its byte. Blue equals alpha and
  // reaches 255 exactly.
  uint32_t broken = Pixel(10, 200, 11, 10);
  uint32_t out = 0;
  GdiplusLayer_PremultipliedToStraight(&broken, &out, 1);
  EXPECT_EQ(out, Pixel(10, 255, 255, 255));
}

}  // namespace
