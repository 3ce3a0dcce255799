// The size of the image the text is drawn into, from the measured text box.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <stdint.h>

constexpr int kSmallestImageSide = 32;
constexpr int kLargestImageSide = 8192;

// Truncates toward zero; NaN gives 0 and values outside the int range the
// nearest end of it. Settings can carry NaN, infinities and huge numbers
// (outlineSize, the opacities), and a plain conversion of those is undefined.
int32_t TruncateToInt(float value);

// An image side from a whole number of pixels: odd values go up by one (the
// value plus its signed remainder by 2), then the result is held within
// 32 to 8192.
int ImageSide(int32_t pixels);

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The image for a measured text box. The box's height is raised to fontSize
// when the font is taller than the measured text, as the background rule
// needs the raised box. Sides just short of a whole number are lifted by
// 0.0001 first.
ImageSize ImageSizeForBox(Gdiplus::RectF& box, int fontSize);
