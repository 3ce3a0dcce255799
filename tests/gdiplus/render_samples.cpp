// Writes sample renders of the graphics layer as PNG files, to look at:
// Chinese in a Chinese face, mixed Latin, Chinese and emoji in "Arial", plain
// and outlined, on a dark background.
#include <gdiplus_layer.h>

#include <cstdio>
#include <string>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

bool Render(const std::string& folder, const char* name, const std::u16string& face, LONG height,
            const std::u16string& text, bool outline, LONG weight = 0, BYTE italic = 0) {
  GpFont* font = MakeFont(face, height, weight, italic);
  if (!font) {
    std::fprintf(stderr, "no font for %s\n", name);
    return false;
  }
  RectF box = Measure(font, text);
  float grow = outline ? 4.0f : 0.0f;
  int width = static_cast<int>(box.Width + grow + 0.0001f) + 8;
  int height_px = static_cast<int>(box.Height + grow + 0.0001f) + 8;
  Canvas canvas(width, height_px, 0xFF203040);
  RectF at(4 + grow / 2, 4 + grow / 2, box.Width + grow, box.Height + grow);
  DrawText(canvas, font, text, 0xFFFFE060, at, outline, 0xFFC02020, 4.0f);
  GdipDeleteFont(font);
  std::string path = folder + "/" + name + ".png";
  bool ok = GdiplusLayer_WritePng(canvas.bytes(), canvas.width, canvas.height, canvas.width * 4,
                                  path.c_str());
  std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", path.c_str(), width, height_px);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  GdiplusSession session;
  std::string folder = argv[1];
  bool ok = true;
  ok &= Render(folder, "hint_simsun_56", u"宋体", -56, u"设置后将开始显示随机弹幕", false);
  ok &= Render(folder, "hint_simsun_56_outline", u"宋体", -56, u"设置后将开始显示随机弹幕", true);
  ok &= Render(folder, "hello_arial_56", u"Arial", -56, u"Hello 弹幕 😀", false);
  ok &= Render(folder, "hello_arial_56_outline", u"Arial", -56, u"Hello 弹幕 😀", true);
  ok &= Render(folder, "yahei_bold_48", u"微软雅黑", 48, u"粗体 Bold，全角标点！123", false);
  const std::u16string emoji = u"A弹🥳🫠🫨❤❤️©👩‍💻👨‍👩‍👧👍🏻👍🏿🇨🇳🇯🇵1️⃣🏴󠁧󠁢󠁳󠁣󠁴󠁿";
  ok &= Render(folder, "emoji_simsun_56", u"宋体", -56, emoji, false);
  ok &= Render(folder, "emoji_simsun_56_outline", u"宋体", -56, emoji, true);
  ok &= Render(folder, "emoji_yahei_bold_italic_56", u"微软雅黑", -56, emoji, false, 700, 1);
  ok &= Render(folder, "emoji_simsun_12", u"宋体", -12, emoji, false);
  ok &= Render(folder, "emoji_simsun_200", u"宋体", -200, u"弹🥳👩‍💻", false);
  ok &= Render(folder, "emoji_simsun_200_outline", u"宋体", -200, u"弹🥳👩‍💻", true);
  return ok ? 0 : 1;
}
