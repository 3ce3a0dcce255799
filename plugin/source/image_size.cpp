/*
 * Turns a measured text box into even image sides: each measured length is lifted, truncated,
 * rounded to even and then clamped.
 */
#include "source/image_size.h"

#include <math.h>

namespace {

// 0x38D1B717 in single precision.
constexpr float kLift = 0.0001f;

}  // namespace

int32_t TruncateToInt(float value) {
  if (isnan(value)) return 0;
  // 2^31 is exact in single precision while INT32_MAX is not, hence >= against the power.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int ImageSide(int32_t pixels) {
  // 64 bits because INT32_MAX is odd and going up by one would overflow an int.
  int64_t side = pixels;
  side += side % 2;
  if (side < kSmallestImageSide) return kSmallestImageSide;
  if (side > kLargestImageSide) return kLargestImageSide;
  return static_cast<int>(side);
}

ImageSize ImageSizeForBox(Gdiplus::RectF& box, int fontSize) {
  ImageSize size;
  const float liftedWidth = box.Width + kLift;
  size.width = ImageSide(TruncateToInt(liftedWidth));
  const float fontHeight = static_cast<float>(fontSize);
  // Font size 41 over a box 36.5 high: the box becomes 41 and the side 42.
  if (fontHeight > box.Height) {
    box.Height = fontHeight;
    size.height = ImageSide(fontSize);
  } else {
    const float liftedHeight = box.Height + kLift;
    size.height = ImageSide(TruncateToInt(liftedHeight));
  }
  return size;
}
