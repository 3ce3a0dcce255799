// The host application's plug-in interface, as this plug-in calls it.
//
// These are our own declarations of the host's classes and functions: the
// text type String, the settings element XElement, the scene source base
// class ImageSource, textures and sprite drawing, the allocator, the log,
// message boxes, the locale table and source registration. The host's
// library implements them; nothing here is inline that the host's library
// has to provide itself.
#pragma once

#include <windows.h>

#include <stddef.h>

// OBSAPI_EXPORT, the mark on everything the host's library shares with
// plug-ins, comes from the host layer's platform header: ELF visibility
// here, dllexport/dllimport on Windows.
#include <obsapi_platform.h>

typedef WCHAR* TSTR;
typedef const WCHAR* CTSTR;

// ---------------------------------------------------------------------------
// Allocator

class OBSAPI_EXPORT Alloc {
 public:
  virtual ~Alloc();
  // Returns null when no storage can be had.
  virtual void* Allocate(size_t size);
  virtual void Free(void* block);
};

OBSAPI_EXPORT extern Alloc* MainAllocator;

// ---------------------------------------------------------------------------
// Text

// Wide text with its length. The array is null for an empty String made
// without text; otherwise it ends in a terminator not counted in the length.
class OBSAPI_EXPORT String {
 public:
  String();
  String(CTSTR text);
  String(const char* utf8Text);
  String(const String& other);
  String(String&& other) noexcept;
  ~String();

  String& operator=(CTSTR text);
  String& operator=(const char* utf8Text);
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;

  String& operator<<(const String& other);
  String& operator<<(CTSTR text);
  // Appends the value as signed decimal text.
  String& operator<<(int value);

  BOOL operator==(const String& other) const;
  BOOL operator==(CTSTR text) const;
  BOOL operator!=(const String& other) const { return !(*this == other); }
  BOOL operator!=(CTSTR text) const { return !(*this == text); }
  String operator+(const String& other) const;
  String operator+(CTSTR text) const;

  // The first `count` characters (all of them when count >= Length()).
  String Left(UINT count) const;
  // Token `index` (from 0) of the text split at `delimiter`; empty when
  // there are fewer tokens.
  String GetToken(int index, WCHAR delimiter) const;
  // The text from the start of token `index` to the end, or null when there
  // are fewer tokens. Points into this String.
  CTSTR GetTokenOffset(int index, WCHAR delimiter) const;
  // Optional sign then decimal digits, stopping at the first other
  // character; wraps modulo 2^32 into a signed value. 0 without digits.
  int ToInt(unsigned int base = 10) const;
  // Replaces every occurrence of `find` by `replace`, in place.
  String& FindReplace(CTSTR find, CTSTR replace);
  // Removes spaces and tabs at both ends, in place.
  String& KillSpaces();

  UINT Length() const { return curLength; }
  TSTR Array() const { return lpString; }
  bool IsEmpty() const { return curLength == 0; }
  void Clear();

 private:
  TSTR lpString = nullptr;
  UINT curLength = 0;
};

OBSAPI_EXPORT String operator+(CTSTR text, const String& str);

// Copies at most `count` characters of `source` into `target` and ends it
// with a terminator (so `target` needs count + 1 characters).
OBSAPI_EXPORT TSTR scpy_n(TSTR target, CTSTR source, unsigned int count);

// ---------------------------------------------------------------------------
// Settings elements

class XElementData;

// A named element of the host's scene configuration: keys whose values are
// kept as text, and sub-elements, both in insertion order.
class OBSAPI_EXPORT XElement {
 public:
  CTSTR GetName() const;
  XElement* GetParent() const;

  // Null when the key is missing and no default is given. The pointer is
  // valid until the key is written or the element is destroyed.
  CTSTR GetString(CTSTR key, CTSTR def = nullptr) const;
  int GetInt(CTSTR key, int def = 0) const;
  float GetFloat(CTSTR key, float def = 0.0f) const;
  bool HasItem(CTSTR key) const;

  void SetString(CTSTR key, CTSTR value);
  void SetInt(CTSTR key, int value);
  void SetFloat(CTSTR key, float value);
  void RemoveItem(CTSTR key);

  XElement* GetElement(CTSTR name) const;
  XElement* GetElementByID(DWORD index) const;
  DWORD NumElements() const;
  DWORD NumItems() const;
  CTSTR GetItemName(DWORD index) const;
  XElement* CreateElement(CTSTR name);
  // Destroys a sub-element of this element and everything below it.
  void RemoveElement(XElement* child);

  XElement(const XElement&) = delete;
  XElement& operator=(const XElement&) = delete;

 protected:
  friend class XElementData;
  XElement();
  ~XElement();
  XElementData* impl;
};

// A scene file: a root element loaded from and saved to JSON.
class OBSAPI_EXPORT XConfig {
 public:
  XConfig();
  ~XConfig();
  // Loads `path` (UTF-8). On failure the root stays as it was and
  // LastError() names the file and the position of the fault.
  bool Open(const char* path);
  // Saves to the path of the last Open (or SetPath) atomically. Refuses
  // while that path holds a file the last Open could not load (a missing
  // file does not count), so a bad file is never written over; SetPath
  // lifts the refusal.
  bool Save();
  void SetPath(const char* path);
  XElement* GetRootElement();
  const char* LastError() const;

  XConfig(const XConfig&) = delete;
  XConfig& operator=(const XConfig&) = delete;

 private:
  struct Impl;
  Impl* impl;
};

// ---------------------------------------------------------------------------
// Vectors

struct Vect2 {
  float x = 0.0f, y = 0.0f;
  Vect2() = default;
  Vect2(float x_, float y_) : x(x_), y(y_) {}
};

struct Vect {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct Vect4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct Matrix {
  Vect X, Y, Z, T;
};

// ---------------------------------------------------------------------------
// Graphics

enum GSColorFormat {
  GS_UNKNOWNFORMAT = 0,
  GS_ALPHA = 1,
  GS_GRAYSCALE = 2,
  GS_RGB = 3,
  GS_RGBA = 4,
  GS_BGR = 5,
  GS_BGRA = 6,
};

enum GSImageFormat {
  GS_IMAGEFORMAT_A8 = 0,
  GS_IMAGEFORMAT_L8 = 1,
  GS_IMAGEFORMAT_RGB = 2,
  GS_IMAGEFORMAT_RGBX = 3,
  GS_IMAGEFORMAT_RGBA = 4,
  GS_IMAGEFORMAT_RGBA16 = 5,
  GS_IMAGEFORMAT_RGBA16F = 6,
  GS_IMAGEFORMAT_RGBA32F = 7,
  GS_IMAGEFORMAT_BGR = 8,
  GS_IMAGEFORMAT_BGRA = 9,
  GS_IMAGEFORMAT_BGRX = 10,
};

class OBSAPI_EXPORT Texture {
 public:
  virtual ~Texture();
  virtual DWORD Width() const = 0;
  virtual DWORD Height() const = 0;
  // Replaces the pixels. `bits` holds Height() rows of `pitch` bytes.
  virtual void SetImage(void* bits, GSImageFormat format, UINT pitch) = 0;
};

class OBSAPI_EXPORT GraphicsSystem {
 public:
  virtual ~GraphicsSystem();
  // A texture of width x height pixels, filled from `bits` (rows of
  // width * 4 bytes for GS_BGRA) when it is not null; null on failure.
  virtual Texture* CreateTexture(unsigned int width, unsigned int height,
                                 GSColorFormat colorFormat, void* bits, BOOL buildMipMaps,
                                 BOOL isStatic) = 0;
  // Draws the texture stretched over (x, y)-(x2, y2) of the frame, tinted
  // by `color` (0xFFFFFFFF: untinted).
  virtual void DrawSprite(Texture* texture, DWORD color, float x, float y, float x2,
                          float y2) = 0;
};

OBSAPI_EXPORT extern GraphicsSystem* GS;

// ---------------------------------------------------------------------------
// Scene sources

class OBSAPI_EXPORT ImageSource {
 public:
  virtual ~ImageSource();

  virtual void PrepareFrame() {}
  virtual void Tick(float seconds) { (void)seconds; }
  virtual void Render(const Vect2& position, const Vect2& size) = 0;
  virtual Vect2 GetSize() const = 0;
  virtual void ReloadSettings() {}
  virtual void SceneBegin() {}
  virtual void SceneEnd() {}

  // Provided by the host's library.
  virtual void GlobalSourceLeaveScene();
  virtual void GlobalSourceEnterScene();
  virtual void SetFloat(CTSTR name, float value);
  virtual void SetInt(CTSTR name, int value);
  virtual void SetString(CTSTR name, CTSTR value);
  virtual void SetVector(CTSTR name, const Vect& value);
  virtual void SetVector2(CTSTR name, const Vect2& value);
  virtual void SetVector4(CTSTR name, const Vect4& value);
  virtual void SetMatrix(CTSTR name, const Matrix& value);
  virtual bool GetFloat(CTSTR name, float& value) const;
  virtual bool GetInt(CTSTR name, int& value) const;
  virtual bool GetString(CTSTR name, String& value) const;
  virtual bool GetVector(CTSTR name, Vect& value) const;
  virtual bool GetVector2(CTSTR name, Vect2& value) const;
  virtual bool GetVector4(CTSTR name, Vect4& value) const;
  virtual bool GetMatrix(CTSTR name, Matrix& value) const;
};

typedef ImageSource*(STDCALL* OBSCREATEPROC)(XElement* data);
typedef bool(STDCALL* OBSCONFIGPROC)(XElement* element, bool creating);

class OBSAPI_EXPORT APIInterface {
 public:
  virtual ~APIInterface();
  // Keeps the class under both names; the host creates sources with
  // `create` on a source's "data" element and configures them with
  // `configure` on the source's element.
  virtual bool RegisterSourceClass(CTSTR className, CTSTR displayName, OBSCREATEPROC create,
                                   OBSCONFIGPROC configure) = 0;
};

OBSAPI_EXPORT extern APIInterface* API;

// ---------------------------------------------------------------------------
// Localised texts

class OBSAPI_EXPORT LocaleStringLookup {
 public:
  virtual ~LocaleStringLookup();
  // The text of `key`, or the key itself when the table has none.
  virtual CTSTR LookupString(CTSTR key) = 0;
};

OBSAPI_EXPORT extern LocaleStringLookup* locale;

// ---------------------------------------------------------------------------
// Log, warnings, message boxes

// printf-style formats over wide text: %s and %ls take wide text, %hs and
// %S narrow (UTF-8) text; %d %i %u %x %X %c %f %g %p %% with flags, width
// and precision.
OBSAPI_EXPORT void Log(CTSTR format, ...);
OBSAPI_EXPORT void AppWarning(CTSTR format, ...);
OBSAPI_EXPORT int OBSMessageBox(HWND owner, CTSTR text, CTSTR caption, UINT type);
OBSAPI_EXPORT void InitColorControl(HINSTANCE instance);
