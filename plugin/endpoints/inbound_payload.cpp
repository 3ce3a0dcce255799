#include "endpoints/inbound_payload.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "endpoints/signed_bits.h"

namespace {

// A buffer from the host allocator, released on every path.
class HostBuffer {
 public:
  explicit HostBuffer(size_t bytes)
      : block_(MainAllocator ? MainAllocator->Allocate(bytes) : nullptr) {}
  ~HostBuffer() {
    if (block_) MainAllocator->Free(block_);
  }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  WCHAR* chars() const { return static_cast<WCHAR*>(block_); }

 private:
  void* block_;
};

bool DecodeAnsi(const unsigned char* bytes, size_t size, String& text) {
  const void* zero = size ? memchr(bytes, 0, size) : nullptr;
  size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes) : size;
  if (length > static_cast<size_t>(INT_MAX)) length = INT_MAX;
  if (length == 0) {
    text = TEXT("");
    return true;
  }
  const LPCSTR source = reinterpret_cast<LPCSTR>(bytes);
  const int count = static_cast<int>(length);
  const int needed = MultiByteToWideChar(CP_ACP, 0, source, count, nullptr, 0);
  if (needed <= 0) {
    // Nothing the code page can read: the text is empty.
    text = TEXT("");
    return true;
  }
  HostBuffer buffer((static_cast<size_t>(needed) + 1) * sizeof(WCHAR));
  if (!buffer.chars()) return false;
  const int written = MultiByteToWideChar(CP_ACP, 0, source, count, buffer.chars(), needed);
  buffer.chars()[written > 0 ? written : 0] = 0;
  text = buffer.chars();
  return true;
}

bool DecodeUtf16(const unsigned char* bytes, DWORD cbData, String& text) {
  const size_t units = static_cast<size_t>(cbData) / 2;
  size_t length = 0;
  // Byte pairs, so a misaligned lpData is never read as char16_t.
  while (length < units && (bytes[2 * length] | bytes[2 * length + 1]) != 0) ++length;

  HostBuffer buffer((length + 1) * sizeof(WCHAR));
  if (!buffer.chars()) return false;
  if (length) memcpy(buffer.chars(), bytes, length * sizeof(WCHAR));
  buffer.chars()[length] = 0;

  const int cut = InboundCutLength(cbData);
  if (cut > 0 && static_cast<size_t>(cut) < length) {
    buffer.chars()[cut] = 0;
  }
  text = buffer.chars();
  return true;
}

}  // namespace

int InboundCutLength(DWORD cbData) {
  // (cbData - 1) in 32 bits wraps as the engine's side computes it.
  const int32_t less = AsSigned32(static_cast<uint32_t>(cbData) - 1u);
  return less / 2;
}

bool DecodeInboundPayload(const COPYDATASTRUCT& payload, bool ansi, String& text) {
  const unsigned char* bytes = static_cast<const unsigned char*>(payload.lpData);
  const DWORD size = bytes ? payload.cbData : 0;
  return ansi ? DecodeAnsi(bytes, size, text) : DecodeUtf16(bytes, size, text);
}
