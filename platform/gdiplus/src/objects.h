// What the flat API's opaque objects are inside the layer. Each carries a
// tag naming its kind, checked by every export that receives one, so that a
// pointer of the wrong kind is refused instead of misread.
#pragma once

#include <cairo.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "font_catalog.h"
#include "outline_data.h"

namespace gdiplus_layer {

enum class Tag : uint32_t {
  Dead = 0,
  Font = 0x464F4E54,
  Family = 0x46414D49,
  Format = 0x46524D54,
  Graphics = 0x47524150,
  Bitmap = 0x42544D50,
  SolidFill = 0x534F4C44,
  Pen = 0x50454E20,
  Path = 0x50415448,
};

template <Tag kTag>
struct Tagged {
  Tag tag = kTag;
  ~Tagged() { tag = Tag::Dead; }
  bool Valid() const { return tag == kTag; }
};

struct Font : Gdiplus::GpFont, Tagged<Tag::Font> {
  FontKey key;
  bool underline = false;
  bool strikeout = false;
  INT Style() const {
    return (key.bold ? Gdiplus::FontStyleBold : 0) | (key.italic ? Gdiplus::FontStyleItalic : 0) |
           (underline ? Gdiplus::FontStyleUnderline : 0) |
           (strikeout ? Gdiplus::FontStyleStrikeout : 0);
  }
};

struct FontFamily : Gdiplus::GpFontFamily, Tagged<Tag::Family> {
  std::string family;  // resolved, as Pango matches it
};

struct StringFormat : Gdiplus::GpStringFormat, Tagged<Tag::Format> {
  INT flags = 0;
  Gdiplus::StringTrimming trimming = Gdiplus::StringTrimmingCharacter;
  bool shared = false;  // the generic typographic format: never freed
};

struct SolidFill : Gdiplus::GpSolidFill, Tagged<Tag::SolidFill> {
  Gdiplus::ARGB color = 0;
};

struct Pen : Gdiplus::GpPen, Tagged<Tag::Pen> {
  Gdiplus::ARGB color = 0;
  Gdiplus::REAL width = 1;
  Gdiplus::LineJoin join = Gdiplus::LineJoinMiter;
};

struct Path : Gdiplus::GpPath, Tagged<Tag::Path> {
  Gdiplus::FillMode fillMode = Gdiplus::FillModeAlternate;
  SharedOutline outline;  // null while empty; shared, never changed once made

  bool Empty() const { return !outline || outline->Empty(); }
};

struct Graphics;

struct Bitmap : Gdiplus::GpBitmap, Tagged<Tag::Bitmap> {
  int width = 0, height = 0, stride = 0;
  BYTE* scan0 = nullptr;              // row y starts at scan0 + y * stride
  std::unique_ptr<BYTE[]> ownPixels;  // when the caller gave no buffer
  std::vector<Graphics*> graphics;    // open contexts drawing into it
};

// Accessors that check a pointer's kind.
template <typename T, typename Base>
T* As(Base* object) {
  if (!object) return nullptr;
  T* typed = static_cast<T*>(object);
  return typed->Valid() ? typed : nullptr;
}
template <typename T, typename Base>
const T* As(const Base* object) {
  if (!object) return nullptr;
  const T* typed = static_cast<const T*>(object);
  return typed->Valid() ? typed : nullptr;
}

}  // namespace gdiplus_layer
