// The graphics layer's fast paths (cached coverage of glyph outlines, the
// vector straight-alpha conversion) against its plain Cairo path, on the
// plug-in's own rendering of a comment: for every style the source offers,
// the first rendering (filling the caches) and a second one (drawn from
// them) must match the plain path within a small per-channel tolerance.
#include <gtest/gtest.h>
#include <gdiplus_layer.h>

#include <cstdlib>
#include <string>

#include "render_fixture.h"

namespace {

using render_test::Image;

// Channels are compared as they show: colour weighted by alpha, so that the
// colour of a nearly transparent pixel (which straight alpha cannot hold
// precisely) does not count for more than it shows.
constexpr int kTolerance = 2;

struct Difference {
  int worst = 0;
  int x = -1, y = -1;
};

Difference Compare(const Image& a, const Image& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      uint32_t p = a.At(x, y), q = b.At(x, y);
      int pa = static_cast<int>(p >> 24), qa = static_cast<int>(q >> 24);
      int worst = std::abs(pa - qa);
      for (int shift = 0; shift < 24; shift += 8) {
        int pc = static_cast<int>((p >> shift) & 0xFF) * pa;
        int qc = static_cast<int>((q >> shift) & 0xFF) * qa;
        worst = std::max(worst, (std::abs(pc - qc) + 127) / 255);
      }
      if (worst > d.worst) {
        d.worst = worst;
        d.x = x;
        d.y = y;
      }
    }
  }
  return d;
}

struct Style {
  const char* name;
  std::u16string text;
  std::u16string face;
  int fontSize;
  bool outline;
  float outlineSize;
  int color, textOpacity;
  int outlineColor, outlineOpacity;
  int backgroundColor, backgroundOpacity;
  bool bold = false, italic = false, underline = false;
};

class FastPathPixelsTest : public render_test::RenderTest {
 protected:
  void TearDown() override {
    GdiplusLayer_SetFastPaths(TRUE);
    RenderTest::TearDown();
  }

  void Apply(const Style& s) {
    state_.fontName = s.face.c_str();
    state_.fontSize = s.fontSize;
    state_.useOutline = s.outline;
    state_.outlineSize = s.outlineSize;
    state_.color = s.color;
    state_.textOpacity = s.textOpacity;
    state_.outlineColor = s.outlineColor;
    state_.outlineOpacity = s.outlineOpacity;
    state_.backgroundColor = s.backgroundColor;
    state_.backgroundOpacity = s.backgroundOpacity;
    state_.bold = s.bold;
    state_.italic = s.italic;
    state_.underline = s.underline;
  }
};

TEST_F(FastPathPixelsTest, EveryStyleMatchesThePlainPath) {
  const std::u16string hint = u"设置后将开始显示随机弹幕";
  const int white = -1, black = static_cast<int>(0xFF000000u);
  const Style styles[] = {
      {"plain", hint, u"宋体", 56, false, 0, white, 100, black, 100, black, 0},
      {"outline 4", hint, u"宋体", 56, true, 4.0f, white, 100, black, 100, black, 0},
      {"outline 1, small", u"弹幕 danmu 123", u"宋体", 14, true, 1.0f, white, 100, black, 100,
       black, 0},
      {"outline 2.5, coloured, translucent", u"主播好！Hello", u"微软雅黑", 40, true, 2.5f,
       static_cast<int>(0xFF20C0FFu), 80, static_cast<int>(0xFFFF3000u), 80, black, 0},
      {"outline 12, wide pen", u"前方高能", u"黑体", 72, true, 12.0f, white, 100, black, 100, black,
       0},
      {"translucent text on a background", u"晚上好，大家吃饭了吗", u"宋体", 32, false, 0,
       static_cast<int>(0xFF808080u), 50, black, 100, static_cast<int>(0xFF2040A0u), 60},
      {"outline on an opaque background", u"欢迎新来的小伙伴们", u"宋体", 36, true, 3.0f, white,
       100, black, 100, static_cast<int>(0xFF102030u), 100},
      {"bold italic underline", u"Bold Italic 弹幕", u"Arial", 48, false, 0, white, 100, black,
       100, black, 0},
      {"outlined bold italic underline", u"Outlined 弹幕", u"Arial", 48, true, 4.0f, white, 100,
       black, 100, black, 0},
      {"emoji and two lines", u"第一行 😀\n第二行", u"Arial", 30, true, 2.0f, white, 100, black,
       100, black, 0},
  };
  for (const Style& style : styles) {
    SCOPED_TRACE(style.name);
    Apply(style);
    GdiplusLayer_SetFastPaths(FALSE);
    const Image plain = Render(style.text);
    GdiplusLayer_SetFastPaths(TRUE);
    const Image first = Render(style.text);
    const Image cached = Render(style.text);
    ASSERT_GT(plain.width, 0);
    ASSERT_GT(plain.CountAlphaAbove(128), 0) << "the style draws ink";
    for (const Image* fast : {&first, &cached}) {
      ASSERT_EQ(fast->width, plain.width);
      ASSERT_EQ(fast->height, plain.height);
      Difference d = Compare(*fast, plain);
      EXPECT_LE(d.worst, kTolerance)
          << (fast == &first ? "first" : "cached") << " rendering differs at (" << d.x << ", "
          << d.y << "): " << std::hex << fast->At(d.x, d.y) << " against " << plain.At(d.x, d.y);
    }
  }
}

// Sources drawn in turn, each with its own text and style, go on drawing
// what the plain path draws once the caches hold them all (and after they
// had to let older ones go).
TEST_F(FastPathPixelsTest, SourcesDrawnInTurnKeepTheirPixels) {
  const int white = -1, black = static_cast<int>(0xFF000000u);
  std::vector<Style> styles;
  for (int i = 0; i < 80; ++i) {
    std::u16string text = u"第" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                          u"条弹幕" + std::u16string(static_cast<size_t>(i % 7), u'好');
    styles.push_back({"turn", text, u"宋体", 24 + (i % 5) * 8, i % 2 == 0, 1.0f + (i % 4), white,
                      100, black, 100, black, 0});
  }
  std::vector<Image> plain;
  GdiplusLayer_SetFastPaths(FALSE);
  for (const Style& s : styles) {
    Apply(s);
    plain.push_back(Render(s.text));
  }
  GdiplusLayer_SetFastPaths(TRUE);
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < styles.size(); ++i) {
      Apply(styles[i]);
      const Image fast = Render(styles[i].text);
      ASSERT_EQ(fast.width, plain[i].width);
      ASSERT_EQ(fast.height, plain[i].height);
      EXPECT_LE(Compare(fast, plain[i]).worst, kTolerance) << "round " << round << ", source " << i;
    }
  }
}

// The exact straight-alpha conversion, fast or plain, for every alpha and
// premultiplied channel value.
TEST(StraightAlphaConversionTest, EveryPairRoundsExactlyOnBothPaths) {
  std::vector<uint32_t> premultiplied;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c)
      premultiplied.push_back(a << 24 | c << 16 | ((c * 7 + 3) & 0xFF) << 8 | (255 - c));
  for (BOOL fast : {FALSE, TRUE}) {
    GdiplusLayer_SetFastPaths(fast);
    std::vector<uint32_t> straight(premultiplied.size(), 0xDEADBEEFu);
    GdiplusLayer_PremultipliedToStraight(premultiplied.data(), straight.data(),
                                         premultiplied.size());
    for (size_t i = 0; i < premultiplied.size(); ++i) {
      const uint32_t p = premultiplied[i], a = p >> 24;
      uint32_t expected = 0;
      if (a != 0) {
        expected = a << 24;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t c = (p >> shift) & 0xFF;
          // round(c * 255 / a), ties up, above alpha saturating.
          uint32_t v = (c * 510 + a) / (2 * a);
          expected |= (v > 255 ? 255 : v) << shift;
        }
      }
      ASSERT_EQ(straight[i], expected) << (fast ? "fast" : "plain") << std::hex << " from " << p;
    }
  }
  GdiplusLayer_SetFastPaths(TRUE);
}

}  // namespace
