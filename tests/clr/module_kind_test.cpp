// The module-kind reader on hand-made headers: what decides whether the
// runtime layer refuses a file as a managed assembly.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "module_kind.h"

namespace {

using clrlayer::ModuleKind;
using clrlayer::ModuleKindOf;

void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put16(std::vector<unsigned char>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// A PE image's headers: PE32+ (or PE32) with 16 data directories, the CLI
// header's entry filled when `managed`.
std::vector<unsigned char> PeHead(bool managed, bool plus = true, uint32_t directories = 16) {
  std::vector<unsigned char> bytes(1024, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  const size_t pe = 0x80;
  Put32(bytes, 0x3C, pe);
  bytes[pe] = 'P';
  bytes[pe + 1] = 'E';
  const size_t optional = pe + 24;
  const size_t directoriesAt = optional + (plus ? 112 : 96);
  Put16(bytes, pe + 20, static_cast<uint16_t>((plus ? 112 : 96) + 8 * directories));
  Put16(bytes, optional, plus ? 0x20B : 0x10B);
  Put32(bytes, directoriesAt - 4, directories);
  if (managed) {
    Put32(bytes, directoriesAt + 14 * 8, 0x2008);
    Put32(bytes, directoriesAt + 14 * 8 + 4, 72);
  }
  return bytes;
}

TEST(ModuleKind, TellsManagedAssembliesFromNativeModules) {
  const std::vector<unsigned char> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  struct Case {
    const char* what;
    std::vector<unsigned char> head;
    ModuleKind kind;
  } cases[] = {
      {"ELF module", elf, ModuleKind::Native},
      {"PE32+ DLL", PeHead(false), ModuleKind::Native},
      {"PE32+ assembly", PeHead(true), ModuleKind::Managed},
      {"PE32 assembly", PeHead(true, false), ModuleKind::Managed},
      {"PE with 14 directories", PeHead(false, true, 14), ModuleKind::Native},
      {"text file", std::vector<unsigned char>(64, 'x'), ModuleKind::Unknown},
      {"empty", {}, ModuleKind::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleKindOf(c.head.data(), c.head.size()), c.kind) << c.what;
}

TEST(ModuleKind, HeadersCutShortOrPointingOutsideAreUnknown) {
  std::vector<unsigned char> head = PeHead(true);
  for (size_t size : {size_t{2}, size_t{0x40}, size_t{0x84}, size_t{0x80 + 30}, size_t{0x80 + 24 + 112}})
    EXPECT_EQ(ModuleKindOf(head.data(), size), ModuleKind::Unknown) << size;
  Put32(head, 0x3C, 0xFFFFFFF0u);
  EXPECT_EQ(ModuleKindOf(head.data(), head.size()), ModuleKind::Unknown);
  EXPECT_EQ(ModuleKindOf(nullptr, 100), ModuleKind::Unknown);
}

}  // namespace
