#include "module_kind.h"

#include <string.h>

namespace clrlayer {
namespace {

constexpr uint32_t kPeHeaderOffsetField = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kOptionalHeaderSizeField = 16;  // within the COFF header
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kComDescriptorDirectory = 14;
constexpr size_t kDataDirectorySize = 8;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Bytes {
  const unsigned char* data;
  size_t size;
};

bool ReadBytes(void* context, uint64_t offset, void* buffer, size_t size) {
  const Bytes* bytes = static_cast<const Bytes*>(context);
  if (offset > bytes->size || size > bytes->size - offset) return false;
  memcpy(buffer, bytes->data + offset, size);
  return true;
}

}  // namespace

ModuleKind ClassifyModule(ModuleReader read, void* context) {
  unsigned char start[0x40];
  if (!read(context, 0, start, 4)) return ModuleKind::NotAModule;
  if (start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F')
    return ModuleKind::Elf;
  if (start[0] != 'M' || start[1] != 'Z') return ModuleKind::NotAModule;
  if (!read(context, 0, start, sizeof start)) return ModuleKind::NotAModule;

  const uint64_t pe = Le32(start + kPeHeaderOffsetField);
  unsigned char header[4 + kCoffHeaderSize];
  if (!read(context, pe, header, sizeof header)) return ModuleKind::NotAModule;
  if (memcmp(header, "PE\0\0", 4) != 0) return ModuleKind::NotAModule;
  const uint16_t optionalSize = Le16(header + 4 + kOptionalHeaderSizeField);

  const uint64_t optional = pe + sizeof header;
  unsigned char magic[2];
  if (optionalSize < 2 || !read(context, optional, magic, 2)) return ModuleKind::NotAModule;
  size_t countField, directories;
  switch (Le16(magic)) {
    case kPe32Magic:
      countField = 92;
      directories = 96;
      break;
    case kPe32PlusMagic:
      countField = 108;
      directories = 112;
      break;
    default:
      return ModuleKind::NotAModule;
  }
  if (optionalSize < countField + 4) return ModuleKind::NativePe;
  unsigned char count[4];
  if (!read(context, optional + countField, count, 4)) return ModuleKind::NotAModule;
  const size_t entry = directories + kComDescriptorDirectory * kDataDirectorySize;
  // The directory counts only when both the directory count and the
  // optional header's own size say it is there.
  if (Le32(count) <= kComDescriptorDirectory || optionalSize < entry + kDataDirectorySize)
    return ModuleKind::NativePe;
  unsigned char directory[kDataDirectorySize];
  if (!read(context, optional + entry, directory, sizeof directory)) return ModuleKind::NotAModule;
  const bool present = Le32(directory) != 0 && Le32(directory + 4) != 0;
  return present ? ModuleKind::Managed : ModuleKind::NativePe;
}

ModuleKind ClassifyModuleBytes(const void* bytes, size_t size) {
  Bytes view{static_cast<const unsigned char*>(bytes), size};
  return ClassifyModule(ReadBytes, &view);
}

}  // namespace clrlayer
