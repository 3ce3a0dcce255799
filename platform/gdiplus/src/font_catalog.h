// The layer's fonts: the system's fontconfig configuration, the table of
// face names users type (fonts/font-names.tsv, shipped beside the library
// as gdiplus-font-names.tsv), the Pango font map, face-name resolution, the
// fonts' vertical metrics and the Pango contexts text is laid out in. Built
// once per process on first use; every result is cached.
//
// Vertical metrics follow GDI+'s FontFamily, in design units of the face,
// with the tables Wine's GDI+ reads for the same font files:
//   em height     = head.unitsPerEm
//   cell ascent   = hhea.ascender
//   cell descent  = -hhea.descender
//   line spacing  = hhea.ascender - hhea.descender + hhea.lineGap
// Text lines advance by the line spacing scaled to the em size, and a
// line's baseline lies the scaled cell ascent below its top. A LOGFONT's
// positive height is GDI's cell, OS/2.usWinAscent + usWinDescent (hhea's
// ascender and descender in a face without OS/2): its em is the height less
// GDI's internal leading rounded to whole pixels, as GDI's text metrics are.
//
// All functions take TextStackLock() themselves; pointers they return stay
// valid for the life of the process but may be used only under that lock.
#pragma once

#include <pango/pangocairo.h>

#include <cmath>
#include <string>

namespace gdiplus_layer {

// Em sizes above this are laid out at this size: larger text cannot show in
// any image the layer draws, and Pango's and Cairo's integer coordinates
// overflow not far beyond it.
constexpr float kMaxEmPixels = 16384.0f;

// The face Han characters fall back to from a family that has none.
constexpr const char kCjkFallbackFamily[] = "Noto Sans CJK SC";

// The colour face emoji sequences are shaped in (Debian's
// fonts-noto-color-emoji), and the monochrome faces that characters which
// default to text presentation fall back to, after the text's own.
constexpr const char kEmojiFamily[] = "Noto Color Emoji";
constexpr const char kTextSymbolFamilies[] = "DejaVu Sans,Symbola";

// One font as it is laid out: a resolved family, an em size in pixels and
// the two style bits that change glyphs.
struct FontKey {
  std::string family;
  float emPixels = 12.0f;
  bool bold = false;
  bool italic = false;

  bool operator==(const FontKey& o) const {
    return emPixels == o.emPixels && bold == o.bold && italic == o.italic && family == o.family;
  }
};

// The family a face name stands for: the family the name table gives for
// it (when that family is installed), or an installed family spelled as the
// user did (case-insensitively). False for anything else, including
// fontconfig's silent substitutes. A name is only ever a name: one that
// looks like a file path is looked up like any other.
bool ResolveFaceName(const std::string& faceUtf8, std::string* family);

// Vertical metrics of a family's regular or styled face, in design units.
struct FamilyMetrics {
  int emHeight = 2048;
  int cellAscent = 1854;
  int cellDescent = 434;
  int lineSpacing = 2355;
  int gdiCell = 2288;  // GDI's cell height

  // The em in pixels of a LOGFONT cell height of `cellPixels`.
  double EmOfCell(double cellPixels) const {
    return cellPixels - std::round(cellPixels * (gdiCell - emHeight) / gdiCell);
  }
  double AscentPerEm() const { return double(cellAscent) / emHeight; }
  double LineSpacingPerEm() const { return double(lineSpacing) / emHeight; }
};
const FamilyMetrics& MetricsOf(const std::string& family, bool bold, bool italic);

// The font file fontconfig picks for the family and style, and whether it
// is emboldened synthetically because the family has no bold face; "" when
// no file matches.
std::string FaceFile(const std::string& family, bool bold, bool* synthetic);

// The colour emoji face's font file, or "" when the family is not
// installed (logged once: emoji then fall back glyph by glyph).
const std::string& EmojiFaceFile();

// Whether a font Pango chose is the colour emoji face.
bool IsEmojiFont(PangoFont* font);

// Description for a key; owned by the catalog. Its family list ends in the
// CJK fallback, so that Han characters in a Latin face draw in a face with
// true bold weights.
const PangoFontDescription* DescriptionFor(const FontKey& key);

// Grey-scale anti-aliased or aliased text, both without hinting, so that
// advance widths never depend on how text is drawn.
PangoContext* LayoutContext(bool antialias);

// The absolute path of the name table that was loaded, or "".
const std::string& NameTablePath();

}  // namespace gdiplus_layer
