// A source's display fields with the source object's defaults, GDI+
// started, and helpers to set the current text, render and read pixels.
#pragma once

#include <gtest/gtest.h>
#include <gdiplus.h>
#include <gdiplus_layer.h>
#include <host_compositor.h>
#include <obs_host.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "config/settings_schema.h"
#include "source/text_texture.h"

namespace render_test {

// A texture's pixels: BGRA, straight alpha, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;

  // The pixel at (x, y) as 0xAARRGGBB.
  uint32_t At(int x, int y) const {
    // Rows are packed without padding: in a 32-wide image, (1, 2) starts at byte (2 * 32 + 1) * 4
    // = 260. Nothing checks the range, so callers keep x and y inside the image.
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    // Each byte is widened before its shift, because an alpha of 128 or more shifted by 24 would
    // not fit a signed int.
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  static uint32_t Alpha(uint32_t argb) { return argb >> 24; }
  static uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
  int CountAlphaAbove(uint32_t threshold) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (Alpha(At(x, y)) > threshold) ++n;
    return n;
  }
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    obs_host::SetMessageBoxHandler([](const std::u16string&) {});
    // The record lives outside the fixture, and tests count warnings and textures from zero.
    obs_host::ClearRecord();
    state_.fontName = source_default::kFont;
    state_.fontSize = source_default::kFontSize;
    state_.bold = state_.italic = state_.underline = 0;
    state_.color = source_default::kColor;
    state_.textOpacity = source_default::kTextOpacity;
    state_.useOutline = source_default::kOutline;
    state_.outlineSize = source_default::kOutlineSize;
    state_.outlineColor = source_default::kOutlineColor;
    state_.outlineOpacity = source_default::kOutlineOpacity;
    state_.backgroundColor = source_default::kBackgroundColor;
    state_.backgroundOpacity = source_default::kBackgroundOpacity;
  }

  void TearDown() override {
    // The fixture owns the texture. A test that deletes it midway has to null the pointer too, or
    // this would free it twice.
    delete state_.texture;
    state_.texture = nullptr;
    Gdiplus::GdiplusShutdown(token_);
  }

  // Renders `text` with the fixture's fields and returns the texture's
  // pixels (empty when there is no texture).
  Image Render(const std::u16string& text) {
    UpdateTexture(state_, String(text.c_str()));
    Image image;
    if (!state_.texture) return image;
    image.width = static_cast<int>(state_.texture->Width());
    image.height = static_cast<int>(state_.texture->Height());
    image.bytes = obs_host::TexturePixels(state_.texture);
    return image;
  }

  static std::vector<std::u16string> Warnings() { return obs_host::Recorded().warnings; }

  // The extent GDI+ gives `text` in `face` at lfHeight `fontSize`, measured
  // as the renderer does (anti-alias hint, the renderer's format).
  static Gdiplus::RectF Measure(const std::u16string& text, CTSTR face, int fontSize,
                                bool bold = false) {
    using namespace Gdiplus;
    using namespace Gdiplus::DllExports;
    LOGFONTW description = {};
    description.lfHeight = fontSize;
    description.lfWeight = bold ? FW_BOLD : 0;
    description.lfCharSet = GB2312_CHARSET;
    // Copying at most 31 units leaves the last of the 32 in lfFaceName for the terminating zero.
    scpy_n(description.lfFaceName, face, 31);
    HDC dc = CreateCompatibleDC(nullptr);
    GpFont* font = nullptr;
    // EXPECT rather than ASSERT, which returns without a value and would not compile in this
    // function.
    EXPECT_EQ(GdipCreateFontFromLogfontW(dc, &description, &font), Ok);
    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
    GpStringFormat* generic = nullptr;
    GpStringFormat* format = nullptr;
    GdipStringFormatGetGenericTypographic(&generic);
    // GDI+ hands out one shared generic format, so the flags are set on a clone; that is also why
    // only the clone is deleted.
    GdipCloneStringFormat(generic, &format);
    GdipSetStringFormatFlags(format, 0x804);
    GdipSetStringFormatTrimming(format, StringTrimmingWord);
    // A layout of zero size sets no limit, so long lines are measured without wrapping.
    RectF layout(0, 0, 0, 0), box(0, 0, 0, 0);
    EXPECT_EQ(GdipMeasureString(graphics, text.c_str(), static_cast<INT>(text.size()), font,
                                &layout, format, &box, nullptr, nullptr),
              Ok);
    GdipDeleteStringFormat(format);
    GdipDeleteGraphics(graphics);
    GdipDeleteFont(font);
    DeleteDC(dc);
    return box;
  }

  TextTextureState state_;

 private:
  ULONG_PTR token_ = 0;
};

}  // namespace render_test
