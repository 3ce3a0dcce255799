// Conversions between Cairo's premultiplied ARGB32 and GDI+'s straight-alpha
// 32bppARGB. Both are 0xAARRGGBB words in native (little-endian) order, so
// only the colour channels change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gdiplus_layer {

// round(c * a / 255) per channel.
uint32_t PremultiplyPixel(uint32_t straight);
void PremultiplyRow(const uint32_t* source, uint32_t* destination, size_t count);
// round(c * 255 / a) per channel (channels above alpha saturate at 255);
// fully transparent pixels become 0.
void UnpremultiplyRow(const uint32_t* source, uint32_t* destination, size_t count);

// The straight colours a drawing used, so that a premultiplied pixel that
// equals one of them converts back to exactly that colour (the plain
// conversion cannot recover a colour's low bits under small alphas).
struct ExactColours {
  static constexpr int kMax = 8;
  uint32_t straight[kMax];
  uint32_t premultiplied[kMax];
  int count = 0;

  void Reset() { count = 0; }
  void Note(uint32_t straightColour);
};

// Converts one row; a pixel equal to a noted colour's premultiplied form
// gets that colour.
void UnpremultiplyRowExact(const uint32_t* source, uint32_t* destination, size_t count,
                           const ExactColours& colours);

}  // namespace gdiplus_layer
