#include "module_kind.h"

#include <stdint.h>

namespace clrlayer {
namespace {

constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kFileHeaderBytes = 20;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
// The data directories start this far into the optional header.
constexpr size_t kPe32Directories = 96;
constexpr size_t kPe32PlusDirectories = 112;
constexpr uint32_t kCliHeaderDirectory = 14;

uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Read16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

ModuleKind ModuleKindOf(const unsigned char* head, size_t size) {
  if (head == nullptr) return ModuleKind::Unknown;
  if (size >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return ModuleKind::Native;
  if (size < kPeOffsetField + 4 || head[0] != 'M' || head[1] != 'Z') return ModuleKind::Unknown;
  const size_t pe = Read32(head + kPeOffsetField);
  if (pe > size || size - pe < 4 + kFileHeaderBytes + 2) return ModuleKind::Unknown;
  if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
    return ModuleKind::Unknown;
  const size_t optional = pe + 4 + kFileHeaderBytes;
  const uint16_t optionalSize = Read16(head + pe + 4 + 16);
  const uint16_t magic = Read16(head + optional);
  size_t directories = 0;
  if (magic == kPe32Magic) {
    directories = kPe32Directories;
  } else if (magic == kPe32PlusMagic) {
    directories = kPe32PlusDirectories;
  } else {
    return ModuleKind::Unknown;
  }
  if (optional + directories > size) return ModuleKind::Unknown;
  const uint32_t count = Read32(head + optional + directories - 4);
  const size_t entry = directories + kCliHeaderDirectory * 8;
  // No CLI header directory at all: an image with few directories is native.
  if (count <= kCliHeaderDirectory || entry + 8 > optionalSize) return ModuleKind::Native;
  if (optional + entry + 8 > size) return ModuleKind::Unknown;
  const uint32_t address = Read32(head + optional + entry);
  const uint32_t length = Read32(head + optional + entry + 4);
  return address != 0 && length != 0 ? ModuleKind::Managed : ModuleKind::Native;
}

}  // namespace clrlayer
