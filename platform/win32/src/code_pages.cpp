// Text conversion between UTF-16 and 8-bit code pages.
//
// Stands in for MultiByteToWideChar, WideCharToMultiByte and GetACP. CP_UTF8
// is converted here directly; every other code page (CP_ACP is 936, GBK, at
// start) goes through glibc's iconv. iconv stops at the first bad byte, so
// the text is converted piece by piece: a byte iconv rejects becomes one
// U+FFFD and conversion goes on with the next byte. Left out: best-fit
// mappings, the MB_PRECOMPOSED/MB_COMPOSITE normalisations (accepted, no
// effect), the user-defined area of 936, and stateful code pages.
#include <windows.h>
#include <win32_layer.h>

#include <errno.h>
#include <limits.h>
#include <string.h>

#include <atomic>
#include <string>

#include <code_point_decoding.h>

#include "iconv_cache.h"

namespace {

using win32layer::IconvLease;

const UINT kOemCodePage = 1;
const UINT kThreadAnsiCodePage = 3;

const DWORD kMultiByteFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS |
                              MB_ERR_INVALID_CHARS;
const DWORD kWideFlags = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                         WC_NO_BEST_FIT_CHARS;

std::atomic<UINT> g_ansiCodePage{936};

UINT ResolveCodePage(UINT codePage) {
  if (codePage == CP_ACP || codePage == kOemCodePage || codePage == kThreadAnsiCodePage)
    return g_ansiCodePage.load();
  return codePage;
}

// Decodes with iconv; false when iconv does not know the code page.
bool DecodeWithIconv(UINT codePage, const char* bytes, size_t count, std::u16string& out,
                     bool& replaced) {
  IconvLease lease(codePage, true);
  if (!lease.valid()) return false;
  char* in = const_cast<char*>(bytes);
  size_t inLeft = count;
  char16_t chunk[512];
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(chunk);
    size_t outLeft = sizeof chunk;
    const size_t status = iconv(lease.get(), &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(chunk, (sizeof chunk - outLeft) / sizeof(char16_t));
    if (status != static_cast<size_t>(-1)) continue;
    if (error == E2BIG) continue;
    replaced = true;
    out.push_back(0xFFFD);
    if (error == EINVAL) break;  // a sequence cut off by the end of the input
    ++in;
    --inLeft;
    iconv(lease.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// Encodes with iconv; every character the code page lacks, and every unpaired
// surrogate, becomes `defaultChar`. False when iconv does not know the page.
bool EncodeWithIconv(UINT codePage, const char16_t* units, size_t count,
                     const std::string& defaultChar, std::string& out, bool& replaced) {
  IconvLease lease(codePage, false);
  if (!lease.valid()) return false;
  size_t done = 0;
  char chunk[1024];
  while (done < count) {
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units + done));
    size_t inLeft = (count - done) * sizeof(char16_t);
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t status = iconv(lease.get(), &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(chunk, sizeof chunk - outLeft);
    done = count - inLeft / sizeof(char16_t);
    if (status != static_cast<size_t>(-1) || error == E2BIG) continue;
    replaced = true;
    out += defaultChar;
    if (error == EINVAL) break;
    done += code_point_decoding::DecodeUtf16(units, count, done).length;
    iconv(lease.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// The platform's output rules: a zero count asks for the size; a buffer that
// is too small gets what fits and the call fails.
template <typename Char>
int CopyOut(const std::basic_string<Char>& text, Char* buffer, int bufferCount) {
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const int size = static_cast<int>(text.size());
  if (bufferCount == 0) return size;
  if (size > bufferCount) {
    memcpy(buffer, text.data(), static_cast<size_t>(bufferCount) * sizeof(Char));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(buffer, text.data(), static_cast<size_t>(size) * sizeof(Char));
  return size;
}

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool IsLeadByte936(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wide, int wideCount) {
  if (multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 ||
      (wide == nullptr && wideCount > 0) ||
      (wide != nullptr && static_cast<const void*>(wide) == static_cast<const void*>(multiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT page = ResolveCodePage(codePage);
  const DWORD allowed = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : kMultiByteFlags;
  if ((flags & ~allowed) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t count = multiByteCount == -1 ? strlen(multiByte) + 1
                                            : static_cast<size_t>(multiByteCount);
  std::u16string text;
  text.reserve(count);
  bool replaced = false;
  if (page == CP_UTF8) {
    // Each bad sequence (overlong, surrogate, past U+10FFFF, cut off)
    // becomes one U+FFFD, as the platform does.
    replaced = code_point_decoding::Utf8ToUtf16(
        reinterpret_cast<const unsigned char*>(multiByte), count, text);
  } else if (!DecodeWithIconv(page, multiByte, count, text, replaced)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (replaced && (flags & MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyOut(text, wide, wideCount);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
  if (wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
      (multiByte == nullptr && multiByteCount > 0) ||
      (multiByte != nullptr && static_cast<const void*>(wide) == static_cast<const void*>(multiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT page = ResolveCodePage(codePage);
  if (page == CP_UTF8) {
    // The platform takes no default character for UTF-8.
    if (defaultChar != nullptr || usedDefaultChar != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  } else if ((flags & ~kWideFlags) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t count = wideCount == -1 ? WideLength(wide) + 1 : static_cast<size_t>(wideCount);
  std::string text;
  text.reserve(count * 2);
  bool replaced = false;
  if (page == CP_UTF8) {
    replaced = code_point_decoding::Utf16ToUtf8(wide, count, text);
    if (replaced && (flags & WC_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    std::string fallback = "?";
    if (defaultChar != nullptr && defaultChar[0] != 0) {
      fallback.assign(1, defaultChar[0]);
      if (page == 936 && IsLeadByte936(static_cast<unsigned char>(defaultChar[0])) &&
          defaultChar[1] != 0)
        fallback.push_back(defaultChar[1]);
    }
    if (!EncodeWithIconv(page, wide, count, fallback, text, replaced)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (usedDefaultChar != nullptr) *usedDefaultChar = replaced ? TRUE : FALSE;
  }
  return CopyOut(text, multiByte, multiByteCount);
}

UINT WINAPI GetACP(void) { return g_ansiCodePage.load(); }

void Win32Layer_SetAnsiCodePage(UINT codePage) {
  if (codePage == CP_UTF8 || win32layer::CodePageKnown(codePage)) g_ansiCodePage.store(codePage);
}

}  // extern "C"
