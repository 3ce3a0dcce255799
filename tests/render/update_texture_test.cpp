// Image sizes, background rules, the texture's life and the font fallback
// of UpdateTexture, on real renders.
#include <gdiplus_layer.h>
#include <win32_layer.h>

#include <limits>
#include <string>

#include "render_fixture.h"
#include "shell/module_state.h"
#include "source/image_size.h"

namespace render_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kRed = static_cast<int>(0xFFFF0000u);

using UpdateTextureTest = RenderTest;

// Spaces draw no ink (trailing spaces are measured), so the image shows the
// background rule alone.
TEST_F(UpdateTextureTest, ImageSizeAndBackgroundFollowTheMeasuredBox) {
  struct Case {
    const char* what;
    std::u16string text;
    int fontSize;
    bool outline;
    float outlineSize;
  };
  const Case cases[] = {
      {"box smaller than the image", u"  ", 12, false, 0},
      {"font taller than the text", u"    ", 60, false, 0},
      {"outline enlarges the box", u"     ", 20, true, 5},
      {"fontSize 0 is a 12 px em", u"        ", 0, false, 0},
      {"fontSize -1", u"  ", -1, false, 0},
      {"fontSize 100000 stops at 8192", u" ", 100000, false, 0},
      {"wider than 8192", std::u16string(5000, u' '), 48, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state_.fontSize = c.fontSize;
    state_.useOutline = c.outline;
    state_.outlineSize = c.outlineSize;
    state_.backgroundColor = kRed;
    state_.backgroundOpacity = 100;

    Gdiplus::RectF box = Measure(c.text, TEXT("Arial"), c.fontSize);
    if (c.outline) {
      box.Width += c.outlineSize;
      box.Height += c.outlineSize;
    }
    const ImageSize expect = ImageSizeForBox(box, c.fontSize);
    const Image image = Render(c.text);
    ASSERT_EQ(image.width, expect.width);
    ASSERT_EQ(image.height, expect.height);
    EXPECT_EQ(image.width % 2, 0);
    EXPECT_EQ(image.height % 2, 0);

    // Whole pixels inside the box are background, pixels wholly outside it
    // transparent; the box may be cut by the image's edge.
    for (int y = 0; y < image.height; y += 3) {
      for (int x = 0; x < image.width; x += 7) {
        const uint32_t pixel = image.At(x, y);
        if (x + 1 <= box.Width && y + 1 <= box.Height) {
          ASSERT_EQ(pixel, 0xFFFF0000u) << x << "," << y;
        } else if (x >= box.Width + 1 || y >= box.Height + 1) {
          ASSERT_EQ(Image::Alpha(pixel), 0u) << x << "," << y;
        }
      }
    }
    delete state_.texture;
    state_.texture = nullptr;
    state_.textureWidth = state_.textureHeight = 0;
  }
}

TEST_F(UpdateTextureTest, BoxCoveringTheImageClearsAllToTheBackground) {
  // Find a run of spaces whose box covers its image: both sides truncate to
  // even numbers, so the image reaches past the box nowhere.
  state_.backgroundColor = kRed;
  state_.backgroundOpacity = 50;
  bool found = false;
  for (int cell = 33; cell < 80 && !found; ++cell)
  for (int count = 8; count < 80 && !found; ++count) {
    state_.fontSize = cell;
    const std::u16string text(count, u' ');
    Gdiplus::RectF box = Measure(text, TEXT("Arial"), state_.fontSize);
    const ImageSize size = ImageSizeForBox(box, state_.fontSize);
    if (static_cast<float>(size.width) > box.Width || static_cast<float>(size.height) > box.Height)
      continue;
    found = true;
    const Image image = Render(text);
    ASSERT_EQ(image.width, size.width);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        ASSERT_EQ(image.At(x, y), 0x7FFF0000u) << x << "," << y;
  }
  EXPECT_TRUE(found) << "no covering box among the space runs";
}

TEST_F(UpdateTextureTest, WithoutTextEveryPixelIsTransparent) {
  state_.backgroundColor = kRed;
  state_.backgroundOpacity = 100;
  for (int fontSize : {12, 48, 49}) {
    SCOPED_TRACE(fontSize);
    state_.fontSize = fontSize;
    const Image image = Render(u"");
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, fontSize > 32 ? fontSize + fontSize % 2 : 32);
    EXPECT_EQ(image.CountAlphaAbove(0), 0);
  }
  // Neither measured nor drawn.
  EXPECT_EQ(obs_host::Recorded().warnings.size(), 0u);
}

TEST_F(UpdateTextureTest, BadOutlineSizesGiveBoundedImages) {
  const struct {
    const char* what;
    float outlineSize;
    int width, height;  // 0: not fixed by the rule
  } cases[] = {
      {"NaN", kNaN, 32, 32},
      {"negative infinity", -kInf, 32, 48},
      {"infinity", kInf, 8192, 8192},
      {"huge", 1e30f, 8192, 8192},
  };
  state_.useOutline = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state_.outlineSize = c.outlineSize;
    const Image image = Render(u"Hello");
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
  }
}

// Forwards to the host's graphics system and notes how many textures were
// alive when each CreateTexture came in.
class WatchingGraphics : public GraphicsSystem {
 public:
  explicit WatchingGraphics(GraphicsSystem* inner) : inner_(inner) {}
  Texture* CreateTexture(unsigned width, unsigned height, GSColorFormat format, void* bits,
                         BOOL mipMaps, BOOL isStatic) override {
    liveAtCreate.push_back(obs_host::LiveTextureCount());
    // The renderer must not hold the plug-in's lock while it works.
    const bool free = PluginLock().try_lock();
    if (free) PluginLock().unlock();
    lockFreeAtCreate = lockFreeAtCreate && free;
    return inner_->CreateTexture(width, height, format, bits, mipMaps, isStatic);
  }
  void DrawSprite(Texture* texture, DWORD color, float x, float y, float x2, float y2) override {
    inner_->DrawSprite(texture, color, x, y, x2, y2);
  }
  std::vector<int64_t> liveAtCreate;
  bool lockFreeAtCreate = true;

 private:
  GraphicsSystem* inner_;
};

TEST_F(UpdateTextureTest, SameSizeReplacesThePixelsNewSizeRecreates) {
  WatchingGraphics watching(GS);
  GraphicsSystem* const original = GS;
  GS = &watching;

  const Image first = Render(u"Hello");
  Texture* const texture = state_.texture;
  ASSERT_NE(texture, nullptr);
  const Image again = Render(u"Hello");  // same size
  EXPECT_EQ(state_.texture, texture);
  EXPECT_EQ(again.bytes, first.bytes);

  obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.texturesCreated.size(), 1u);
  const obs_host::TextureCreated& created = record.texturesCreated[0];
  EXPECT_EQ(created.texture, texture);
  EXPECT_EQ(created.width, static_cast<unsigned>(first.width));
  EXPECT_EQ(created.height, static_cast<unsigned>(first.height));
  EXPECT_EQ(created.colorFormat, 6);
  EXPECT_TRUE(created.hadBits);
  EXPECT_FALSE(created.buildMipMaps);
  EXPECT_FALSE(created.isStatic);
  ASSERT_EQ(record.imagesSet.size(), 1u);
  EXPECT_EQ(record.imagesSet[0].texture, texture);
  EXPECT_EQ(record.imagesSet[0].imageFormat, 9);
  EXPECT_EQ(record.imagesSet[0].pitch, static_cast<unsigned>(first.width) * 4);
  EXPECT_EQ(state_.textureWidth, first.width);
  EXPECT_EQ(state_.textureHeight, first.height);

  const int64_t liveBefore = obs_host::LiveTextureCount();
  const Image wider = Render(u"Hello, a wider comment");
  ASSERT_GT(wider.width, first.width);
  record = obs_host::Recorded();
  ASSERT_EQ(record.texturesCreated.size(), 2u);
  EXPECT_EQ(record.texturesCreated[1].colorFormat, 6);
  ASSERT_EQ(record.texturesDestroyed.size(), 1u);
  EXPECT_EQ(record.texturesDestroyed[0], texture);
  // The old texture was gone before the new one was asked for.
  ASSERT_EQ(watching.liveAtCreate.size(), 2u);
  EXPECT_EQ(watching.liveAtCreate[1], liveBefore - 1);
  EXPECT_EQ(record.imagesSet.size(), 1u);
  EXPECT_EQ(state_.textureWidth, wider.width);
  EXPECT_TRUE(watching.lockFreeAtCreate);

  GS = original;
}

TEST_F(UpdateTextureTest, RefusedTextureIsAskedForAgain) {
  obs_host::FailTextureCreation(1);
  const String hello(TEXT("Hello"));
  UpdateTexture(state_, hello);
  EXPECT_EQ(state_.texture, nullptr);
  EXPECT_GE(state_.textureWidth, 32);  // the size asked for stays recorded
  EXPECT_EQ(Warnings().size(), 1u);

  // Same text, same size: made this time instead of staying blank.
  UpdateTexture(state_, hello);
  ASSERT_NE(state_.texture, nullptr);
  const obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.texturesCreated.size(), 2u);
  EXPECT_EQ(record.texturesCreated[0].texture, nullptr);
  EXPECT_EQ(record.texturesCreated[1].texture, state_.texture);
  EXPECT_EQ(record.imagesSet.size(), 0u);
}

// No pixel buffer: the host is handed nothing, and the old texture keeps
// its pixels.
TEST_F(UpdateTextureTest, MissingPixelBufferKeepsTheOldTexture) {
  UpdateTexture(state_, String(TEXT("Hello")));
  ASSERT_NE(state_.texture, nullptr);
  const Texture* before = state_.texture;
  const std::vector<uint8_t> pixels = obs_host::TexturePixels(before);
  obs_host::ClearRecord();

  GdiplusLayer_FailDibSections(1);
  UpdateTexture(state_, String(TEXT("Goodbye, world")));
  const obs_host::Record record = obs_host::Recorded();
  EXPECT_TRUE(record.texturesCreated.empty());
  EXPECT_TRUE(record.imagesSet.empty());
  EXPECT_TRUE(record.texturesDestroyed.empty());
  EXPECT_EQ(state_.texture, before);
  EXPECT_EQ(obs_host::TexturePixels(before), pixels);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_NE(Warnings()[0].find(u"CreateDIBSection failed"), std::u16string::npos);
}

TEST_F(UpdateTextureTest, UnknownOrEmptyFaceDrawsInArial) {
  const std::u16string text = u"Hello 弹幕";
  const Image arial = Render(text);
  ASSERT_GT(arial.CountAlphaAbove(128), 50);
  for (CTSTR face : {TEXT("NoSuchFont"), TEXT("")}) {
    SCOPED_TRACE(obs_host::ToUtf8(face));
    state_.fontName = face;
    const Image image = Render(text);
    EXPECT_EQ(image.width, arial.width);
    EXPECT_EQ(image.height, arial.height);
    EXPECT_EQ(image.bytes, arial.bytes);
  }
  EXPECT_TRUE(Warnings().empty());
}

// The face goes to GDI+ in the ANSI code page; under code page 1252 "宋体"
// is lost on the way, GDI+ has no font, and the image keeps its background.
TEST_F(UpdateTextureTest, FaceLostInTheAnsiCodePageWarnsAndDrawsBackgroundOnly) {
  state_.fontName = TEXT("宋体");
  state_.backgroundOpacity = 100;
  state_.backgroundColor = kRed;
  const std::u16string text = u"设置后";
  const Image good = Render(text);
  ASSERT_TRUE(Warnings().empty());

  Win32Layer_SetAnsiCodePage(1252);
  for (unsigned char outline : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(outline));
    obs_host::ClearRecord();
    state_.useOutline = outline;
    const Image image = Render(text);
    ASSERT_FALSE(image.bytes.empty());
    const std::vector<std::u16string> warnings = Warnings();
    ASSERT_GE(warnings.size(), 1u);
    EXPECT_EQ(obs_host::ToUtf8(warnings[0]).rfind(
                  "TextSource::UpdateTexture: Gdiplus::Graphics::MeasureString failed: ", 0),
              0u)
        << obs_host::ToUtf8(warnings[0]);
    if (outline) {
      EXPECT_EQ(warnings.size(), 1u);  // the empty path draws nothing, silently
    } else {
      ASSERT_EQ(warnings.size(), 2u);
      EXPECT_EQ(obs_host::ToUtf8(warnings[1]).rfind(
                    "TextSource::UpdateTexture: Graphics::DrawString failed: ", 0),
                0u)
          << obs_host::ToUtf8(warnings[1]);
    }
    // Unmeasured: the starting 32 x 32 box (plus the outline's 2), raised
    // to the font's height, all of it background and no ink.
    EXPECT_EQ(image.width, outline ? 34 : 32);
    EXPECT_EQ(image.height, 48);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) ASSERT_EQ(image.At(x, y), 0xFFFF0000u);
  }
  Win32Layer_SetAnsiCodePage(936);
  EXPECT_NE(good.width, 32);
}

}  // namespace
}  // namespace render_test
