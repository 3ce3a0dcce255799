// Emoji as chat sends them: every sequence one glyph of the colour face,
// drawn in its own colours at any size, plain and outlined, whatever the
// style; characters that default to text presentation stay text.
#include <gdiplus_layer.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "face_expectations.h"
#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

constexpr char kColourFace[] = "Noto Color Emoji";

// Each a single emoji: new ones the older faces lack, ZWJ sequences, every
// skin tone, flags, a keycap, a heart with VS16 and a tag sequence.
const std::vector<std::u16string>& Emoji() {
  static const std::vector<std::u16string> emoji = {
      u"🥳", u"🫠", u"🫨", u"👩\u200D💻", u"👨\u200D👩\u200D👧",
      u"👍🏻", u"👍🏼", u"👍🏽", u"👍🏾", u"👍🏿",
      u"🇨🇳", u"🇯🇵", u"1\uFE0F\u20E3", u"❤\uFE0F",
      u"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
  };
  return emoji;
}

std::vector<GdiplusLayerGlyph> Glyphs(GpFont* font, const std::u16string& text) {
  std::vector<GdiplusLayerGlyph> glyphs(64);
  int n = GdiplusLayer_DescribeGlyphs(font, reinterpret_cast<const WCHAR*>(text.c_str()),
                                      static_cast<INT>(text.size()), glyphs.data(),
                                      static_cast<int>(glyphs.size()));
  glyphs.resize(static_cast<size_t>(std::max(0, n)));
  return glyphs;
}

struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Ink InkOf(const Canvas& c) {
  Ink ink;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (Alpha(c.at(x, y)) > 0) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

struct Style {
  const char* name;
  LONG weight;
  BYTE italic;
};
const Style kStyles[] = {{"regular", 0, 0}, {"bold", 700, 0}, {"italic", 0, 1}};

class EmojiTest : public ::testing::Test {
 protected:
  GdiplusSession session;
};

// One glyph of the colour face, about an emoji wide, in colours of its own
// (the same whatever the brush), at small, middle and large sizes, plain
// and outlined; bold and italic draw it exactly as regular does.
TEST_F(EmojiTest, EverySequenceIsOneColourGlyphAtEverySizeAndStyle) {
  for (int em : {12, 56, 200}) {
    const int side = em * 2 + 16;
    for (const std::u16string& emoji : Emoji()) {
      const std::string name = Utf8(emoji) + " at " + std::to_string(em);
      std::vector<uint32_t> regular[2];
      for (const Style& style : kStyles) {
        SCOPED_TRACE(name + ", " + style.name);
        GpFont* font = MakeFont(u"宋体", -em, style.weight, style.italic);
        ASSERT_NE(font, nullptr);
        const std::vector<GdiplusLayerGlyph> glyphs = Glyphs(font, emoji);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_STREQ(glyphs[0].family, kColourFace);
        EXPECT_TRUE(glyphs[0].image);
        EXPECT_FALSE(glyphs[0].missing);
        for (bool outline : {false, true}) {
          Canvas white(side, side), green(side, side);
          const RectF at(8, 8, 0, 0);
          DrawText(white, font, emoji, 0xFFFFFFFF, at, outline, 0xFFFF0000, 4);
          DrawText(green, font, emoji, 0xFF00FF00, at, outline, 0xFFFF0000, 4);
          EXPECT_EQ(white.pixels, green.pixels) << "the brush does not tint it";
          const Ink ink = InkOf(white);
          ASSERT_GE(ink.right, 0) << "drawn";
          const int grow = outline ? 6 : 0;
          EXPECT_GE(ink.Width(), em * 0.7) << (outline ? "outlined" : "plain");
          EXPECT_LE(ink.Width(), em * 1.4 + grow) << (outline ? "outlined" : "plain");
          EXPECT_LE(ink.Height(), em * 1.4 + grow) << (outline ? "outlined" : "plain");
          std::set<uint32_t> colours;
          for (uint32_t p : white.pixels)
            if (Alpha(p) == 255 && p != 0xFFFFFFFFu && p != 0xFFFF0000u) colours.insert(p);
          EXPECT_GE(colours.size(), em >= 56 ? 64u : 8u) << "in colours of its own";
          if (style.weight == 0 && !style.italic)
            regular[outline] = white.pixels;
          else
            EXPECT_EQ(white.pixels, regular[outline]) << "upright and unsmeared";
        }
        GdipDeleteFont(font);
      }
    }
  }
}

// The stroke of an outlined emoji is its shape grown by the pen, in the
// pen's colour; the fill over it is the colour picture. A pen far wider
// than the picture (the form's widest outline, and wider still, as a scene
// file may hold) grows it at a coarser scale, whose soft edge reaches a few
// pixels further.
TEST_F(EmojiTest, OutlinedEmojiHasAPenColouredRimAroundItsPicture) {
  GpFont* font = MakeFont(u"黑体", -56);
  const struct {
    float pen;
    int width, height;  // of the canvas, with the text at (x, y)
    float x, y;
    double slack;  // of the grown size
  } cases[] = {
      {2.0f, 160, 120, 20, 20, 2.0},
      {6.0f, 160, 120, 20, 20, 2.0},
      {100.0f, 560, 560, 250, 240, 8.0},
      {400.0f, 560, 560, 250, 240, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pen);
    Canvas plain(c.width, c.height), outlined(c.width, c.height);
    DrawText(plain, font, u"🥳", 0xFFFFFFFF, RectF(c.x, c.y, 0, 0));
    DrawText(outlined, font, u"🥳", 0xFFFFFFFF, RectF(c.x, c.y, 0, 0), true, 0xFF0000FF, c.pen);
    int rim = 0, same = 0, opaque = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
      const uint32_t p = plain.pixels[i], o = outlined.pixels[i];
      if (Alpha(p) < 128 && Alpha(o) >= 128) ++rim;
      if (Alpha(p) == 0 && Alpha(o) > 0) {
        ASSERT_EQ(o & 0xFFFFFF, 0x0000FFu) << "the pen's colour";
      }
      if (Alpha(p) == 255) {
        ++opaque;
        same += o == p;
      }
    }
    const Ink ink = InkOf(plain), grown = InkOf(outlined);
    EXPECT_GT(rim, (ink.Width() + ink.Height()) * c.pen / 2) << "a rim all round";
    EXPECT_EQ(same, opaque) << "the picture itself is unchanged inside";
    EXPECT_NEAR(grown.Width(), ink.Width() + c.pen, c.slack);
    EXPECT_NEAR(grown.Height(), ink.Height() + c.pen, c.slack);
    EXPECT_NEAR(ink.left - grown.left, c.pen / 2, c.slack / 2) << "as far on every side";
    EXPECT_NEAR(ink.top - grown.top, c.pen / 2, c.slack / 2) << "as far on every side";
  }
  GdipDeleteFont(font);
}

TEST_F(EmojiTest, TextOpacityAppliesToEmojiPlainAndOutlined) {
  GpFont* font = MakeFont(u"宋体", -40);
  for (bool outline : {false, true}) {
    Canvas opaque(100, 80), half(100, 80);
    // A clear pen: what shows is the fill's picture alone.
    DrawText(opaque, font, u"👩\u200D💻", 0xFFFFFFFF, RectF(8, 8, 0, 0), outline, 0x00000000, 3);
    DrawText(half, font, u"👩\u200D💻", 0x80FFFFFF, RectF(8, 8, 0, 0), outline, 0x00000000, 3);
    int checked = 0;
    for (size_t i = 0; i < opaque.pixels.size(); ++i) {
      if (Alpha(opaque.pixels[i]) != 255) continue;
      ++checked;
      ASSERT_NEAR(int(Alpha(half.pixels[i])), 128, 2) << (outline ? "outlined" : "plain") << i;
    }
    EXPECT_GT(checked, 500);
  }
  GdipDeleteFont(font);
}

// Emoji characters that default to text presentation, without VS16, are
// text: drawn in a text face, in the brush's colour.
TEST_F(EmojiTest, TextPresentationCharactersStayTextColoured) {
  GpFont* font = MakeFont(u"宋体", -56);
  for (const std::u16string text : {u"❤", u"©", u"™", u"↔", u"1", u"#", u"❤\uFE0E"}) {
    SCOPED_TRACE(Utf8(text));
    const std::vector<GdiplusLayerGlyph> glyphs = Glyphs(font, text);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_STRNE(glyphs[0].family, kColourFace);
    EXPECT_FALSE(glyphs[0].image);
    EXPECT_FALSE(glyphs[0].missing);
    Canvas canvas(120, 100);
    DrawText(canvas, font, text, 0xFFC83264, RectF(8, 8, 0, 0));
    int opaque = 0;
    for (uint32_t p : canvas.pixels) {
      if (Alpha(p) != 255) continue;
      ++opaque;
      ASSERT_EQ(p, 0xFFC83264u) << "in the brush's colour";
    }
    EXPECT_GT(opaque, 20);
  }
  GdipDeleteFont(font);
}

// A comment of Latin, Han and emoji keeps its order and spacing: every
// glyph starts where the one before it ends, each as wide as it is alone,
// with no missing-glyph box, plain and outlined alike.
TEST_F(EmojiTest, MixedCommentKeepsOrderAndSpacing) {
  GpFont* font = MakeFont(u"Arial", -40);
  const std::u16string parts[] = {u"A", u"b", u"弹", u"🥳", u"c", u"幕", u"👍🏽", u"🇯🇵", u"!"};
  std::u16string comment;
  for (const std::u16string& part : parts) comment += part;
  const std::vector<GdiplusLayerGlyph> glyphs = Glyphs(font, comment);
  ASSERT_EQ(glyphs.size(), std::size(parts));
  float x = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(Utf8(parts[i]));
    const std::vector<GdiplusLayerGlyph> alone = Glyphs(font, parts[i]);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_FALSE(glyphs[i].missing);
    EXPECT_STREQ(glyphs[i].family, alone[0].family);
    EXPECT_EQ(glyphs[i].image, alone[0].image);
    EXPECT_NEAR(glyphs[i].x, x, 0.01);
    EXPECT_NEAR(glyphs[i].advance, alone[0].advance, 0.01);
    x += glyphs[i].advance;
  }
  EXPECT_NEAR(Measure(font, comment).Width, x, 0.01);
  // What comes before the first emoji draws as it does alone.
  for (bool outline : {false, true}) {
    Canvas whole(560, 80), before(560, 80);
    DrawText(whole, font, comment, 0xFFFFFFFF, RectF(4, 4, 0, 0), outline);
    DrawText(before, font, u"Ab弹", 0xFFFFFFFF, RectF(4, 4, 0, 0), outline);
    const int emojiLeft = static_cast<int>(4 + glyphs[3].x) - (outline ? 3 : 0);
    // Outlines are rasterised whole, and an edge's coverage depends a
    // little on the other edges in its row.
    const int tolerance = outline ? 16 : 0;
    for (int y = 0; y < whole.height; ++y)
      for (int px = 0; px < emojiLeft; ++px)
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_NEAR(int(whole.at(px, y) >> shift & 0xFF), int(before.at(px, y) >> shift & 0xFF),
                      tolerance)
              << (outline ? "outlined " : "plain ") << px << "," << y;
  }
  GdipDeleteFont(font);
}

// The face's bitmaps are scaled well: made smaller they are area-averaged
// (no blur at 56 px), made larger interpolated (no jagged edges at 200),
// within a small difference of a reference scaling of the same bitmap.
TEST_F(EmojiTest, PicturesAreScaledFromTheFacesBitmapsWithoutBlurOrJaggedEdges) {
  char file[512] = {0};
  BOOL synthetic = FALSE;
  const std::u16string face = u"Noto Color Emoji";
  ASSERT_GT(GdiplusLayer_FaceFile(reinterpret_cast<const WCHAR*>(face.c_str()), FALSE, file,
                                  sizeof file, &synthetic),
            0);
  FT_Library library = nullptr;
  FT_Face ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, file, 0, &ft), 0) << file;
  ASSERT_GT(ft->num_fixed_sizes, 0);
  ASSERT_EQ(FT_Select_Size(ft, 0), 0);
  const double ppem = ft->size->metrics.y_ppem;
  ASSERT_EQ(FT_Load_Glyph(ft, FT_Get_Char_Index(ft, 0x1F973), FT_LOAD_COLOR), 0);
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  ASSERT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_BGRA);
  const int bw = static_cast<int>(bitmap.width), bh = static_cast<int>(bitmap.rows);
  std::vector<double> strike(static_cast<size_t>(bw) * bh);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) strike[size_t(y) * bw + x] = bitmap.buffer[y * bitmap.pitch + x * 4 + 3];
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= bw || y >= bh ? 0.0 : strike[size_t(y) * bw + x];
  };
  const double left = ft->glyph->bitmap_left, top = ft->glyph->bitmap_top;

  for (int em : {56, 200}) {
    SCOPED_TRACE(em);
    GpFont* font = MakeFont(u"宋体", -em);
    const std::vector<GdiplusLayerGlyph> glyphs = Glyphs(font, u"🥳");
    ASSERT_EQ(glyphs.size(), 1u);
    const int side = em * 2;
    Canvas canvas(side, side);
    DrawText(canvas, font, u"🥳", 0xFFFFFFFF, RectF(0, 0, 0, 0));
    const double s = em / ppem;
    const double ox = std::lround(glyphs[0].x) + left * s, oy = std::lround(glyphs[0].y) - top * s;
    double squares = 0;
    int edges = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // Where the pixel lies on the bitmap, in bitmap pixels.
        const double u0 = (x - ox) / s, v0 = (y - oy) / s, u1 = (x + 1 - ox) / s,
                     v1 = (y + 1 - oy) / s;
        double reference = 0;
        if (s < 1) {
          // The average over the pixel's footprint.
          double sum = 0;
          for (int v = int(std::floor(v0)); v < std::ceil(v1); ++v)
            for (int u = int(std::floor(u0)); u < std::ceil(u1); ++u) {
              const double w = std::max(0.0, std::min<double>(u + 1, u1) - std::max<double>(u, u0)) *
                               std::max(0.0, std::min<double>(v + 1, v1) - std::max<double>(v, v0));
              sum += w * at(u, v);
            }
          reference = sum / ((u1 - u0) * (v1 - v0));
        } else {
          // Bilinear between the bitmap's pixel centres.
          const double u = (u0 + u1) / 2 - 0.5, v = (v0 + v1) / 2 - 0.5;
          const int iu = int(std::floor(u)), iv = int(std::floor(v));
          const double fu = u - iu, fv = v - iv;
          reference = (at(iu, iv) * (1 - fu) + at(iu + 1, iv) * fu) * (1 - fv) +
                      (at(iu, iv + 1) * (1 - fu) + at(iu + 1, iv + 1) * fu) * fv;
        }
        const double drawn = Alpha(canvas.at(x, y));
        if ((reference > 0 && reference < 255) || (drawn > 0 && drawn < 255)) {
          squares += (drawn - reference) * (drawn - reference);
          ++edges;
        }
      }
    }
    ASSERT_GT(edges, em);
    // Nearest-neighbour scaling is 30 to 40 off, plain interpolation when
    // made smaller 16; Cairo's good filter under 1.
    EXPECT_LT(std::sqrt(squares / edges), 6.0) << "edge pixels against the reference";
    GdipDeleteFont(font);
  }
  FT_Done_Face(ft);
  FT_Done_FreeType(library);
}

// Emoji pictures and their grown shapes are kept within the layer's bound,
// and dropped with the other caches.
TEST_F(EmojiTest, EmojiPicturesAreKeptWithinTheCacheBound) {
  GdiplusLayer_DropCaches();
  EXPECT_EQ(GdiplusLayer_EmojiCacheBytes(), 0u);
  GpFont* font = MakeFont(u"宋体", -96);
  Canvas canvas(240, 200);
  size_t most = 0;
  // Every skin tone of a few dozen people, plain and outlined: far more
  // than the bound holds at this size.
  for (char32_t person = 0x1F466; person < 0x1F466 + 40; ++person) {
    for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) {
      std::u16string text;
      for (char32_t c : {person, tone}) {
        c -= 0x10000;
        text += static_cast<char16_t>(0xD800 + (c >> 10));
        text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      }
      DrawText(canvas, font, text, 0xFFFFFFFF, RectF(4, 4, 0, 0), tone % 2 == 0, 0xFF000000, 5);
      most = std::max(most, GdiplusLayer_EmojiCacheBytes());
    }
  }
  EXPECT_GT(most, 0u);
  EXPECT_LE(GdiplusLayer_CachedBytes(), GdiplusLayer_CacheBound());
  EXPECT_LE(most, size_t{8} << 20);
  GdiplusLayer_DropCaches();
  EXPECT_EQ(GdiplusLayer_EmojiCacheBytes(), 0u);
  GdipDeleteFont(font);
}

}  // namespace
