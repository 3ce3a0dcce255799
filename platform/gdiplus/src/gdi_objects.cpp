// GDI: memory device contexts (plain objects; nothing is ever selected into
// them), DIB sections (zero-filled 32-bit pixel memory), font handles (a
// LOGFONTW whose face resolved) and the calls that read and delete them.
#include <wingdi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include <code_point_decoding.h>

#include "font_catalog.h"
#include "gdi_handles.h"
#include "layer_state.h"
#include "utf16_text.h"

namespace gdiplus_layer {
namespace {

// The largest DIB section side the layer makes.
constexpr LONG kMaxDibSide = 8192;

enum class Kind { DeviceContext, Font, DibSection };

struct DeviceContext {
  int unused = 0;
};
struct GdiFont {
  LOGFONTW logFont;
};
struct DibSection {
  void* bits = nullptr;
  size_t bytes = 0;
};

// The plug-in makes and deletes a DIB section of the same size on every
// frame. Fresh memory of that size comes from the system page by page, so a
// few blocks are kept for reuse: zeroing a warm block costs less than
// faulting in a cold one.
class DibMemoryPool {
 public:
  void* Take(size_t bytes) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      for (size_t i = 0; i < count_; ++i) {
        if (blocks_[i].bytes == bytes) {
          void* memory = blocks_[i].memory;
          blocks_[i] = blocks_[--count_];
          kept_ -= bytes;
          std::memset(memory, 0, bytes);
          return memory;
        }
      }
    }
    return std::calloc(bytes, 1);
  }
  void Give(void* memory, size_t bytes) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (count_ < kBlocks && kept_ + bytes <= kMaxKeptBytes) {
        blocks_[count_++] = Block{memory, bytes};
        kept_ += bytes;
        return;
      }
    }
    std::free(memory);
  }

 private:
  static constexpr size_t kBlocks = 4;
  static constexpr size_t kMaxKeptBytes = 32u << 20;
  struct Block {
    void* memory;
    size_t bytes;
  };
  std::mutex mutex_;
  Block blocks_[kBlocks] = {};
  size_t count_ = 0;
  size_t kept_ = 0;
};

DibMemoryPool& DibMemory() {
  static auto* pool = new DibMemoryPool;
  return *pool;
}

std::mutex& HandleMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<const void*, Kind>& Handles() {
  static auto* handles = new std::unordered_map<const void*, Kind>;
  return *handles;
}

void Register(const void* handle, Kind kind) {
  std::lock_guard<std::mutex> guard(HandleMutex());
  Handles()[handle] = kind;
}

bool IsLive(const void* handle, Kind kind) {
  std::lock_guard<std::mutex> guard(HandleMutex());
  auto it = Handles().find(handle);
  return it != Handles().end() && it->second == kind;
}

// Removes the handle if it is live and of `kind`; true when it was.
bool Unregister(const void* handle, Kind kind) {
  std::lock_guard<std::mutex> guard(HandleMutex());
  auto it = Handles().find(handle);
  if (it == Handles().end() || it->second != kind) return false;
  Handles().erase(it);
  return true;
}

// Looks a live handle up; returns its kind through `kind`.
bool KindOf(const void* handle, Kind* kind) {
  std::lock_guard<std::mutex> guard(HandleMutex());
  auto it = Handles().find(handle);
  if (it == Handles().end()) return false;
  *kind = it->second;
  return true;
}

// The face name as the ANSI code page spells it, cut at a character boundary
// so that it fits `capacity` bytes with its terminator.
void FaceNameToAnsi(const WCHAR* face, CHAR* out, int capacity) {
  std::memset(out, 0, static_cast<size_t>(capacity));
  int units = 0;
  while (units < LF_FACESIZE && face[units] != 0) ++units;
  for (int n = units; n > 0; --n) {
    if (n < units && code_point_decoding::IsHighSurrogate(face[n - 1])) continue;
    int needed = WideCharToMultiByte(CP_ACP, 0, face, n, nullptr, 0, nullptr, nullptr);
    if (needed <= 0 || needed > capacity - 1) continue;
    WideCharToMultiByte(CP_ACP, 0, face, n, out, capacity - 1, nullptr, nullptr);
    return;
  }
}

}  // namespace

bool IsLiveDeviceContext(HDC dc) { return dc && IsLive(dc, Kind::DeviceContext); }

}  // namespace gdiplus_layer

using namespace gdiplus_layer;

extern "C" HFONT WINAPI CreateFontIndirectW(const LOGFONTW* logFont) {
  if (!logFont) return nullptr;
  std::string face = FaceNameToUtf8(logFont->lfFaceName, LF_FACESIZE);
  if (!ResolveFaceName(face, nullptr)) return nullptr;
  auto* font = new (std::nothrow) GdiFont;
  if (!font) return nullptr;
  font->logFont = *logFont;
  // The stored name always ends inside the field.
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  Register(font, Kind::Font);
  Count().liveGdiFonts++;
  return reinterpret_cast<HFONT>(font);
}

extern "C" int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  Kind kind;
  if (!object || !KindOf(object, &kind)) return 0;
  if (kind != Kind::Font) return 0;  // no other object has a description here
  if (!buffer) return static_cast<int>(sizeof(LOGFONTA));
  if (size <= 0) return 0;
  const LOGFONTW& w = static_cast<const GdiFont*>(object)->logFont;
  LOGFONTA a;
  std::memset(&a, 0, sizeof a);
  a.lfHeight = w.lfHeight;
  a.lfWidth = w.lfWidth;
  a.lfEscapement = w.lfEscapement;
  a.lfOrientation = w.lfOrientation;
  a.lfWeight = w.lfWeight;
  a.lfItalic = w.lfItalic;
  a.lfUnderline = w.lfUnderline;
  a.lfStrikeOut = w.lfStrikeOut;
  a.lfCharSet = w.lfCharSet;
  a.lfOutPrecision = w.lfOutPrecision;
  a.lfClipPrecision = w.lfClipPrecision;
  a.lfQuality = w.lfQuality;
  a.lfPitchAndFamily = w.lfPitchAndFamily;
  FaceNameToAnsi(w.lfFaceName, a.lfFaceName, LF_FACESIZE);
  size_t bytes = static_cast<size_t>(size) < sizeof a ? static_cast<size_t>(size) : sizeof a;
  std::memcpy(buffer, &a, bytes);
  return static_cast<int>(bytes);
}

extern "C" HDC WINAPI CreateCompatibleDC(HDC reference) {
  if (reference && !IsLiveDeviceContext(reference)) return nullptr;
  auto* dc = new (std::nothrow) DeviceContext;
  if (!dc) return nullptr;
  Register(dc, Kind::DeviceContext);
  Count().liveDeviceContexts++;
  return reinterpret_cast<HDC>(dc);
}

extern "C" BOOL WINAPI DeleteDC(HDC dc) {
  if (!dc || !Unregister(dc, Kind::DeviceContext)) return FALSE;
  delete reinterpret_cast<DeviceContext*>(dc);
  Count().liveDeviceContexts--;
  return TRUE;
}

namespace {
std::atomic<int> dibSectionFaults{0};

bool TakeDibSectionFault() {
  int left = dibSectionFaults.load();
  while (left > 0)
    if (dibSectionFaults.compare_exchange_weak(left, left - 1)) return true;
  return false;
}
}  // namespace

extern "C" void GdiplusLayer_FailDibSections(int count) {
  dibSectionFaults.store(count > 0 ? count : 0);
}

extern "C" HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                           void** bits, HANDLE section, DWORD offset) {
  // Whatever happens, a caller never reads a stale pointer from `bits`.
  if (bits) *bits = nullptr;
  if (dc && !IsLiveDeviceContext(dc)) return nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset != 0) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
      h.biCompression != BI_RGB)
    return nullptr;
  int64_t width = h.biWidth;
  int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  if (TakeDibSectionFault()) return nullptr;
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  auto* dib = new (std::nothrow) DibSection;
  if (!dib) return nullptr;
  dib->bits = DibMemory().Take(bytes);
  dib->bytes = bytes;
  if (!dib->bits) {
    delete dib;
    return nullptr;
  }
  Register(dib, Kind::DibSection);
  Count().liveDibSections++;
  if (bits) *bits = dib->bits;
  return reinterpret_cast<HBITMAP>(dib);
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  if (Unregister(object, Kind::Font)) {
    delete static_cast<GdiFont*>(object);
    Count().liveGdiFonts--;
    return TRUE;
  }
  if (Unregister(object, Kind::DibSection)) {
    auto* dib = static_cast<DibSection*>(object);
    DibMemory().Give(dib->bits, dib->bytes);
    delete dib;
    Count().liveDibSections--;
    return TRUE;
  }
  return FALSE;
}
