// The base size of a source: the hint text measured in the source's font.
//
// The font description here is not the drawing one (CreateDisplayFont): the
// ANSI character set, never underlined, and a face that cannot be made is
// reported to the user instead of being replaced by "Arial".
#include "source/base_size.h"

#include <gdiplus.h>
#include <wingdi.h>

#include "config/settings_schema.h"
#include "shell/module_state.h"
#include "source/gdi_holders.h"
#include "source/has_text.h"
#include "source/text_format.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr unsigned kFaceNameLimit = 31;
constexpr float kSmallestBaseSide = 32.0f;

struct MeasureSettings {
  String font;
  int fontSize = measure_default::kFontSize;
  int bold = measure_default::kBold;
  int italic = measure_default::kItalic;
};

void ShowFontNotFound(const String& fontName) {
  String message(locale ? locale->LookupString(TEXT("Sources.TextSource.FontNotFound"))
                        : TEXT("Sources.TextSource.FontNotFound"));
  message.FindReplace(TEXT("$1"), fontName.Array() ? fontName.Array() : TEXT(""));
  OBSMessageBox(nullptr, message.Array() ? message.Array() : TEXT(""), nullptr, 0);
}

// The hint's extent in the font, or (0, 0) when it cannot be measured.
RectF MeasureHint(HDC dc, GpFont* font, const String& hint) {
  RectF extent(0.0f, 0.0f, 0.0f, 0.0f);
  Held<GpGraphics*> graphics;
  GdipCreateFromHDC(dc, graphics.out());
  // Declared after the context: released before it.
  const Held<GpStringFormat*> format(CreateTextFormat());

  // GDI+'s default text rendering hint, not the renderer's anti-alias one.
  const RectF unlimited(0.0f, 0.0f, 0.0f, 0.0f);
  GdipMeasureString(graphics.get(), hint.Array() ? hint.Array() : TEXT(""), -1, font, &unlimited,
                    format.get(), &extent, nullptr, nullptr);
  return extent;
}

enum class Measured { kDone, kNoDeviceContext, kNoFont };

// The hint's extent in the font `description` names, measured on a memory
// device context of its own; every object is gone again when it returns.
Measured MeasureInFont(const LOGFONTW& description, const String& hint, RectF& extent) {
  // Declared before the context: the font is released after it.
  Held<GpFont*> font;
  const Held<HDC> dc(CreateCompatibleDC(nullptr));
  if (!dc) return Measured::kNoDeviceContext;
  if (GdipCreateFontFromLogfontW(dc.get(), &description, font.out()) != Ok) font.Reset();
  if (!font) return Measured::kNoFont;
  extent = MeasureHint(dc.get(), font.get(), hint);
  return Measured::kDone;
}

}  // namespace

void MeasureBaseSize(XElement* data) {
  if (!data) return;

  MeasureSettings settings;
  String hint;
  {
    PluginGuard guard(PluginLock());
    settings.font = data->GetString(settings_key::kFont, measure_default::kFont);
    settings.fontSize = data->GetInt(settings_key::kFontSize, measure_default::kFontSize);
    settings.bold = data->GetInt(settings_key::kBold, measure_default::kBold);
    settings.italic = data->GetInt(settings_key::kItalic, measure_default::kItalic);
    hint = defaultHint;
  }

  LOGFONTW description = {};
  description.lfHeight = settings.fontSize;
  description.lfWeight = settings.bold != 0 ? FW_BOLD : FW_DONTCARE;
  description.lfItalic = settings.italic != 0 ? 1 : 0;
  description.lfUnderline = 0;
  description.lfCharSet = ANSI_CHARSET;
  description.lfQuality = ANTIALIASED_QUALITY;
  // A name without text measures in the default face.
  scpy_n(description.lfFaceName, HasText(settings.font) ? settings.font.Array() : measure_default::kFont,
         kFaceNameLimit);

  RectF extent;
  switch (MeasureInFont(description, hint, extent)) {
    case Measured::kDone:
      break;
    case Measured::kNoDeviceContext:
      // Not the font's fault: telling the user it is missing would mislead.
      AppWarning(TEXT("MeasureBaseSize: CreateCompatibleDC failed"));
      return;
    case Measured::kNoFont:
      ShowFontNotFound(settings.font);
      return;
  }

  const float fontHeight = static_cast<float>(settings.fontSize);
  if (fontHeight > extent.Height) extent.Height = fontHeight;
  // NaN fails the comparison and so becomes 32 as well.
  const float width = extent.Width > kSmallestBaseSide ? extent.Width : kSmallestBaseSide;
  const float height = extent.Height > kSmallestBaseSide ? extent.Height : kSmallestBaseSide;

  PluginGuard guard(PluginLock());
  data->SetFloat(settings_key::kBaseSizeCX, width);
  data->SetFloat(settings_key::kBaseSizeCY, height);
}
