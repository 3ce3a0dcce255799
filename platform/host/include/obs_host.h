// The host application's side of the host layer: what a host program (the
// headless scene host, the libobs module) and tests use to drive and
// observe a plug-in. The plug-in never includes this header.
//
// This is the layer's core, the same in every host: source classes kept
// for the host program to use, settings items' kinds, the log (a UTF-8
// file and/or stderr, with repeat counting), the locale table, allocator
// faults, the record of the plug-in's calls. Where drawing, log lines and
// message boxes end is a backend's (obs_host_backend.h, included here);
// the default backend, the compositor, has its own host side in
// host_compositor.h. Left out: the host's windows and dialogs, scenes and
// their scheduling (the host program's job).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "host/OBSApi.h"
#include "obs_host_backend.h"

namespace obs_host {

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
// CreateTexture is kept with a null texture. Texture and sprite calls are
// recorded by the compositor backend, the others by the core.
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

// ---------------------------------------------------------------------------
// Text helpers for hosts and tests

OBSAPI_EXPORT std::string ToUtf8(const WideString& text);
OBSAPI_EXPORT WideString FromUtf8(const std::string& text);

}  // namespace obs_host
