#include "source/text_colors.h"

#include "source/image_size.h"

unsigned OpacityAlpha(int percent) { return static_cast<unsigned>(percent) * 255u / 100u; }

unsigned OutlineAlpha(int outlineOpacity, int textOpacity) {
  const float a = static_cast<float>(outlineOpacity) * 0.01f;
  const float b = static_cast<float>(textOpacity) * 0.01f;
  const float ab = a * b;
  const float c = ab * 100.0f;
  // Opacities outside 0 to 100 come from hand-edited settings; the product
  // can then leave the int range.
  return static_cast<unsigned>(TruncateToInt(c)) * 255u / 100u;
}

unsigned ColorWithAlpha(unsigned alpha, int colorSetting) {
  return (alpha << 24) | (static_cast<unsigned>(colorSetting) & 0x00FFFFFFu);
}
