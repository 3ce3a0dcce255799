// The host application's side of the host layer: what a host program (the
// headless scene host) and tests use to drive and observe a plug-in. The
// plug-in never includes this header.
//
// The layer stands in for the host's plug-in library as a headless host:
// source classes are kept for the host program to use, textures live in
// memory and sprites are composited into a CPU frame buffer, scene files
// are JSON, the log is a UTF-8 file and/or stderr, message boxes are log
// lines. Left out: the GPU, shaders and effects, mip maps, the host's
// windows and dialogs, scenes and their scheduling (the host program's job).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "host/OBSApi.h"

namespace obs_host {

// Wide text of the platform's character type (WCHAR): std::u16string here,
// std::wstring on Windows.
using WideString = std::basic_string<WCHAR>;

// ---------------------------------------------------------------------------
// Source classes registered by plug-ins

struct SourceClass {
  WideString className;
  WideString displayName;
  OBSCREATEPROC create = nullptr;
  OBSCONFIGPROC configure = nullptr;
};

OBSAPI_EXPORT std::vector<SourceClass> RegisteredClasses();
// The class registered under either of its two names, or null.
OBSAPI_EXPORT const SourceClass* FindClass(const WideString& name);
OBSAPI_EXPORT void ClearRegisteredClasses();

// ---------------------------------------------------------------------------
// Frame buffer (the compositor DrawSprite draws into)

// Straight-alpha BGRA pixels, top row first, width * 4 bytes a row.
OBSAPI_EXPORT void SetCanvasSize(int width, int height);
OBSAPI_EXPORT int CanvasWidth();
OBSAPI_EXPORT int CanvasHeight();
OBSAPI_EXPORT void ClearCanvas(uint32_t argb);
OBSAPI_EXPORT const uint8_t* CanvasPixels();
// The canvas pixel at (x, y) as 0xAARRGGBB.
OBSAPI_EXPORT uint32_t CanvasPixel(int x, int y);

// ---------------------------------------------------------------------------
// Backends
//
// The layer's own graphics system is the compositor above. A host that
// draws elsewhere (the libobs module) installs its own GraphicsSystem,
// which GS then points at; null puts the compositor back. Set it before
// the plug-in makes its first texture: textures of one backend must never
// reach another.
OBSAPI_EXPORT void SetGraphicsBackend(GraphicsSystem* graphics);

// ---------------------------------------------------------------------------
// Settings elements: what kind of value an item holds
//
// Values are text either way; the kind tells how the item was last written
// (SetInt, SetFloat, or as text), so a host that keeps settings typed (as
// JSON numbers and strings) can write each the way it was meant.
enum class ValueKind { kText, kInteger, kFloat };
OBSAPI_EXPORT ValueKind ItemKind(const XElement* element, DWORD index);

// ---------------------------------------------------------------------------
// Log

// Where log lines go: a UTF-8 file (empty path: none) and/or stderr.
OBSAPI_EXPORT bool SetLogFile(const std::string& path);
OBSAPI_EXPORT void SetLogToStderr(bool on);
// Every line (after repeat counting) also goes to `sink` (empty: none),
// called under the log's lock, in order, from the thread that logged.
OBSAPI_EXPORT void SetLogSink(std::function<void(const std::string& utf8Line)> sink);
// Writes a pending repeat count and flushes the file.
OBSAPI_EXPORT void FlushLog();
// Watches the log for a line holding `utf8Text` (empty: no watch); seen
// from then on until the next SetLogWatch.
OBSAPI_EXPORT void SetLogWatch(const std::string& utf8Text);
OBSAPI_EXPORT bool LogWatchSeen();
// The line-writing format of Log: UTF-16 text from a printf-style format.
OBSAPI_EXPORT WideString FormatWide(CTSTR format, ...);

// ---------------------------------------------------------------------------
// Locale

OBSAPI_EXPORT void SetLocaleString(const WideString& key, const WideString& text);

// ---------------------------------------------------------------------------
// Allocator faults

// The next `count` Allocate calls (after `skip` successful ones) return null.
OBSAPI_EXPORT void FailAllocations(int count, int skip = 0);
OBSAPI_EXPORT int64_t LiveAllocations();

// ---------------------------------------------------------------------------
// Texture faults

// The next `count` CreateTexture calls return null.
OBSAPI_EXPORT void FailTextureCreation(int count);

// ---------------------------------------------------------------------------
// Message boxes

// Called for every message box instead of nothing (a headless host only
// logs "message box: <text>"). Tests may show nothing and just record.
OBSAPI_EXPORT void SetMessageBoxHandler(std::function<void(const WideString& text)> handler);

// ---------------------------------------------------------------------------
// What the plug-in asked of the host, in order

struct TextureCreated {
  const Texture* texture;
  unsigned width, height;
  int colorFormat;
  bool hadBits;
  bool buildMipMaps, isStatic;
};
struct ImageSet {
  const Texture* texture;
  int imageFormat;
  unsigned pitch;
};
struct SpriteDrawn {
  const Texture* texture;
  uint32_t color;
  float x, y, x2, y2;
};
struct MessageBoxShown {
  bool hadOwner;
  WideString text;
  bool hadCaption;
  unsigned type;
};

// How many of each call there were since the last ClearRecord, recorded or
// not.
struct Counts {
  uint64_t texturesCreated = 0;  // CreateTexture calls, failed ones included
  uint64_t texturesDestroyed = 0;
  uint64_t imagesSet = 0;  // SetImage calls, ignored ones included
  uint64_t spritesDrawn = 0;  // DrawSprite calls, ignored ones included
  uint64_t messageBoxes = 0;
  uint64_t warnings = 0;
  uint64_t logLines = 0;
};

// Every call is recorded, also the ones the host refused: a failed
// CreateTexture is kept with a null texture.
struct Record {
  std::vector<TextureCreated> texturesCreated;
  std::vector<const Texture*> texturesDestroyed;
  std::vector<ImageSet> imagesSet;
  std::vector<SpriteDrawn> spritesDrawn;
  std::vector<MessageBoxShown> messageBoxes;
  std::vector<WideString> warnings;  // AppWarning lines
  std::vector<WideString> logLines;  // Log lines
  int initColorControlCalls = 0;
  HINSTANCE initColorControlInstance = nullptr;
  Counts counts;
};

// A copy of everything recorded so far.
OBSAPI_EXPORT Record Recorded();
OBSAPI_EXPORT void ClearRecord();
// Recording keeps every event; a long run (the headless host, benchmarks)
// turns it off so memory stays flat. Counts are kept either way.
OBSAPI_EXPORT void SetRecording(bool on);

// Pixels of a live texture (BGRA, straight alpha, width * 4 a row).
// Empty for a texture that is not (or no longer) alive.
OBSAPI_EXPORT std::vector<uint8_t> TexturePixels(const Texture* texture);
// Textures made by CreateTexture and not yet destroyed.
OBSAPI_EXPORT int64_t LiveTextureCount();

// ---------------------------------------------------------------------------
// Text helpers for hosts and tests

OBSAPI_EXPORT std::string ToUtf8(const WideString& text);
OBSAPI_EXPORT WideString FromUtf8(const std::string& text);

}  // namespace obs_host
