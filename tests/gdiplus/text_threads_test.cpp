// Measuring on one thread while another draws: the layer serialises its use
// of the text stack, and both threads get the results they get alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

TEST(TextThreads, MeasuringAndDrawingOnTwoThreadsMatchSingleThreadedResults) {
  GdiplusSession session;
  GpFont* drawFont = MakeFont(u"Arial", -32);
  RectF expectBox;
  Canvas expectPixels(200, 50);
  {
    GpFont* f = MakeFont(u"宋体", 48);
    expectBox = Measure(f, u"设置后将开始显示随机弹幕");
    GdipDeleteFont(f);
    DrawText(expectPixels, drawFont, u"Hello 弹幕 😀", 0xFFFFFFFF, RectF(0, 0, 0, 0), true);
  }
  std::atomic<int> measureMismatches{0}, drawMismatches{0};
  std::thread scene([&] {
    for (int i = 0; i < 150; ++i) {
      // A new font each time, as the plug-in makes one per measurement.
      GpFont* f = MakeFont(u"宋体", 48);
      RectF box = Measure(f, u"设置后将开始显示随机弹幕");
      if (box.Width != expectBox.Width || box.Height != expectBox.Height) ++measureMismatches;
      GdipDeleteFont(f);
    }
  });
  std::thread frame([&] {
    for (int i = 0; i < 150; ++i) {
      Canvas canvas(200, 50);
      DrawText(canvas, drawFont, u"Hello 弹幕 😀", 0xFFFFFFFF, RectF(0, 0, 0, 0), true);
      if (canvas.pixels != expectPixels.pixels) ++drawMismatches;
    }
  });
  scene.join();
  frame.join();
  EXPECT_EQ(measureMismatches.load(), 0);
  EXPECT_EQ(drawMismatches.load(), 0);
  GdipDeleteFont(drawFont);
}

}  // namespace
