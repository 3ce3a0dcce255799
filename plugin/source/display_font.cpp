// The GDI font a source draws with.
#include <windows.h>
#include <wingdi.h>

#include "source/has_text.h"
#include "source/text_texture.h"

namespace {

// lfFaceName holds 32 units, so the last one stays free for the NUL.
constexpr unsigned kFaceNameLimit = 31;

}  // namespace

// Null when the Arial attempt fails too. Otherwise the caller owns the font; MeasureText deletes
// it after reading it back.
HFONT CreateDisplayFont(const TextTextureState& source) {
  LOGFONTW description = {};
  description.lfHeight = source.fontSize;
  description.lfWeight = source.bold ? FW_BOLD : FW_DONTCARE;
  description.lfItalic = source.italic;
  description.lfUnderline = source.underline;
  description.lfCharSet = GB2312_CHARSET;
  description.lfQuality = ANTIALIASED_QUALITY;

  if (HasText(source.fontName)) {
    scpy_n(description.lfFaceName, source.fontName.Array(), kFaceNameLimit);
    // GDI substitutes a face it lacks, so an unknown name normally still yields a font here.
    if (HFONT font = CreateFontIndirectW(&description)) return font;
  }
  scpy_n(description.lfFaceName, TEXT("Arial"), kFaceNameLimit);
  return CreateFontIndirectW(&description);
}
