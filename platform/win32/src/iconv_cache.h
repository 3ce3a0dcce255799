// Per-thread cache of iconv descriptors between UTF-16 and a code page.
//
// iconv_open is slow and a descriptor must not be shared between threads,
// so every thread keeps its own. A thread whose cache is already torn down
// (late in thread exit) gets a fresh descriptor that is closed after use.
#pragma once

#include <iconv.h>

#include <windows.h>

namespace win32layer {

class IconvLease {
 public:
  IconvLease(UINT codePage, bool toWide);
  ~IconvLease();
  IconvLease(const IconvLease&) = delete;
  IconvLease& operator=(const IconvLease&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
  bool owned_;
};

// Whether iconv can convert the code page both ways.
bool CodePageKnown(UINT codePage);

}  // namespace win32layer
