// The GDI font description CreateDisplayFont builds, read back from the
// font handle.
#include <gtest/gtest.h>
#include <gdiplus.h>
#include <wingdi.h>

#include <string.h>

#include "source/text_texture.h"

namespace {

TEST(CreateDisplayFont, DescribesTheSourceFieldsAndFallsBackToArial) {
  const struct {
    const char* what;
    CTSTR face;
    int fontSize;
    unsigned char bold, italic, underline;
    const char* expectFace;  // in the ANSI code page (936)
    // FW_DONTCARE (0) is what a row without bold must yield, not FW_NORMAL (400); a bold row must
    // yield FW_BOLD (700).
    LONG expectWeight;
  } cases[] = {
      {"plain Arial", TEXT("Arial"), 48, 0, 0, 0, "Arial", FW_DONTCARE},
      {"bold italic underlined", TEXT("Arial"), -20, 1, 1, 1, "Arial", FW_BOLD},
      {"Chinese face", TEXT("宋体"), 56, 0, 0, 0, "\xCB\xCE\xCC\xE5", FW_DONTCARE},
      {"unknown face", TEXT("NoSuchFont"), 30, 0, 1, 0, "Arial", FW_DONTCARE},
      {"empty face", TEXT(""), 0, 1, 0, 0, "Arial", FW_BOLD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextTextureState state;
    state.fontName = c.face;
    state.fontSize = c.fontSize;
    state.bold = c.bold;
    state.italic = c.italic;
    state.underline = c.underline;
    HFONT font = CreateDisplayFont(state);
    ASSERT_NE(font, nullptr);
    LOGFONTA description;
    // Filling the struct with a non-zero byte keeps the zero checks below honest: a field the call
    // left unwritten would read 0x5A, not 0.
    memset(&description, 0x5A, sizeof description);
    // The return value is the number of bytes stored: five LONGs (20), eight single-byte fields
    // (8) and a 32-char face name make 60.
    ASSERT_EQ(GetObjectA(font, sizeof description, &description), 60);
    // GetObject reports the face the font was created with, not the one GDI's mapper later
    // selects, so the Arial fallback has to happen before creation.
    EXPECT_STREQ(description.lfFaceName, c.expectFace);
    // The sign must survive, since GDI reads a positive height as cell height and a negative one
    // as character height: -20 stays -20, and 0 stays 0.
    EXPECT_EQ(description.lfHeight, c.fontSize);
    EXPECT_EQ(description.lfWeight, c.expectWeight);
    EXPECT_EQ(description.lfItalic, c.italic);
    EXPECT_EQ(description.lfUnderline, c.underline);
    EXPECT_EQ(description.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(description.lfQuality, ANTIALIASED_QUALITY);
    EXPECT_EQ(description.lfWidth, 0);
    EXPECT_EQ(description.lfEscapement, 0);
    EXPECT_EQ(description.lfStrikeOut, 0);
    EXPECT_EQ(description.lfPitchAndFamily, 0);
    DeleteObject(font);
  }
}

}  // namespace
