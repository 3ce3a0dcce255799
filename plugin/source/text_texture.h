// Rendering the current text into a source's texture.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include "host/OBSApi.h"

// The fields of a source that the renderer reads, and the texture it keeps.
struct TextTextureState {
  String fontName;
  int fontSize = 0;
  unsigned char bold = 0, italic = 0, underline = 0;
  int color = 0;
  int textOpacity = 0;
  unsigned char useOutline = 0;
  float outlineSize = 0.0f;
  int outlineColor = 0;
  int outlineOpacity = 0;
  int backgroundOpacity = 0;
  int backgroundColor = 0;
  // Owned; null until the first rendering.
  Texture* texture = nullptr;
  // The size given to the last CreateTexture call.
  int textureWidth = 0, textureHeight = 0;
};

// The GDI font for drawing, with the "Arial" retry; null when not even that
// can be made. The caller deletes it with DeleteObject.
HFONT CreateDisplayFont(const TextTextureState& source);

// Draws `text` (the caller's copy of currentText, taken under the lock;
// drawing runs unlocked) into a new image and hands it to source.texture.
void UpdateTexture(TextTextureState& source, const String& text);

// Strokes the glyph path with the outline pen, then fills it with the brush.
void DrawOutlinedPath(const TextTextureState& source, Gdiplus::GpGraphics* graphics,
                      Gdiplus::GpPath* path, Gdiplus::GpBrush* textBrush);
