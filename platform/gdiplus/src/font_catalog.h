// The layer's fonts: a private fontconfig configuration (the system's fonts
// plus the face-name aliases shipped beside the library), the Pango font map
// on it, face-name resolution and the Pango contexts text is laid out in.
// Built once per process on first use; every result is cached.
//
// All functions take TextStackLock() themselves; pointers they return stay
// valid for the life of the process but may be used only under that lock.
#pragma once

#include <pango/pangocairo.h>

#include <string>

namespace gdiplus_layer {

// Em sizes above this are laid out at this size: larger text cannot show in
// any image the layer draws, and Pango's and Cairo's integer coordinates
// overflow not far beyond it.
constexpr float kMaxEmPixels = 16384.0f;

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

// The family a face name stands for: an installed family spelled as the
// user did (case-insensitively), or the target of a shipped alias. False for
// anything else, including fontconfig's silent substitutes.
bool ResolveFaceName(const std::string& faceUtf8, std::string* family);

// Windows' cell height (win ascent + win descent) per pixel of em of the
// family's regular or styled face; 0 < result.
double CellHeightPerEm(const std::string& family, bool bold, bool italic);

// Description for a key; owned by the catalog.
const PangoFontDescription* DescriptionFor(const FontKey& key);

// Grey-scale anti-aliased or aliased text, both without hinting, so that
// advance widths never depend on how text is drawn.
PangoContext* LayoutContext(bool antialias);

// The absolute path of the alias file that was loaded, or "".
const std::string& AliasFilePath();

}  // namespace gdiplus_layer
