// Writes sample renders of the text texture as PNG files, for looking at:
//   render_png <folder>
#include <gdiplus.h>
#include <gdiplus_layer.h>
#include <host_compositor.h>
#include <obs_host.h>

#include <stdio.h>

#include <string>

#include "source/text_texture.h"

namespace {

bool RenderToPng(TextTextureState state, const std::u16string& text, const std::string& path) {
  UpdateTexture(state, String(text.c_str()));
  if (!state.texture) {
    fprintf(stderr, "render_png: no texture for %s\n", path.c_str());
    return false;
  }
  const std::vector<uint8_t> pixels = obs_host::TexturePixels(state.texture);
  const int width = static_cast<int>(state.texture->Width());
  const int height = static_cast<int>(state.texture->Height());
  bool written = GdiplusLayer_WritePng(pixels.data(), width, height, width * 4, path.c_str());
  // A four-times enlargement over white, to judge the edges by eye.
  const int zoom = 4;
  std::vector<uint8_t> large(static_cast<size_t>(width) * zoom * height * zoom * 4);
  for (int y = 0; y < height * zoom; ++y) {
    for (int x = 0; x < width * zoom; ++x) {
      const uint8_t* from = &pixels[(static_cast<size_t>(y / zoom) * width + x / zoom) * 4];
      uint8_t* to = &large[(static_cast<size_t>(y) * width * zoom + x) * 4];
      for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((from[c] * from[3] + 255 * (255 - from[3])) / 255);
      to[3] = 255;
    }
  }
  const std::string zoomed = path.substr(0, path.size() - 4) + "_x4.png";
  written &= GdiplusLayer_WritePng(large.data(), width * zoom, height * zoom, width * zoom * 4,
                                   zoomed.c_str());
  delete state.texture;
  printf("%s: %dx%d%s\n", path.c_str(), width, height, written ? "" : " (not written)");
  return written;
}

TextTextureState Look(CTSTR face, int fontSize) {
  TextTextureState state;
  state.fontName = face;
  state.fontSize = fontSize;
  state.color = static_cast<int>(0xFFFF9000u);
  state.textOpacity = 100;
  state.outlineSize = 4.0f;
  state.outlineColor = static_cast<int>(0xFF000000u);
  state.outlineOpacity = 100;
  state.backgroundColor = static_cast<int>(0xFF202040u);
  state.backgroundOpacity = 0;
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: render_png <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;

  bool ok = RenderToPng(Look(TEXT("宋体"), 56), u"设置后将开始显示随机弹幕",
                        folder + "/hint_simsun_56.png");
  ok &= RenderToPng(Look(TEXT("Arial"), 56), u"Hello 弹幕 😀", folder + "/arial_plain.png");
  TextTextureState outlined = Look(TEXT("Arial"), 56);
  outlined.useOutline = 1;
  ok &= RenderToPng(outlined, u"Hello 弹幕 😀", folder + "/arial_outline.png");
  TextTextureState boxed = Look(TEXT("Arial"), 56);
  boxed.backgroundOpacity = 60;
  ok &= RenderToPng(boxed, u"Hello 弹幕 😀", folder + "/arial_background.png");

  Gdiplus::GdiplusShutdown(token);
  return ok ? 0 : 1;
}
