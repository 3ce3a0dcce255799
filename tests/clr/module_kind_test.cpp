// Telling a managed assembly from a native module and from anything else by
// the headers alone.
#include "module_kind.h"

#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

using clrlayer::ClassifyModuleBytes;
using clrlayer::ModuleKind;

void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A PE image's headers: the PE header at 0x80, an optional header of the
// given magic with `directories` data directories, the COM descriptor's
// entry filled in when `cli`.
std::string PeHeaders(uint16_t magic, uint32_t directories, bool cli) {
  const size_t pe = 0x80;
  const size_t optional = pe + 24;
  const size_t directoryStart = magic == 0x20B ? 112 : 96;
  const size_t optionalSize = directoryStart + 8 * directories;
  std::string bytes(optional + optionalSize, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(bytes, 0x3C, pe);
  memcpy(&bytes[pe], "PE\0\0", 4);
  Put16(bytes, pe + 4 + 16, static_cast<uint16_t>(optionalSize));
  Put16(bytes, optional, magic);
  Put32(bytes, optional + directoryStart - 4, directories);
  if (cli && directories > 14) {
    Put32(bytes, optional + directoryStart + 14 * 8, 0x2008);
    Put32(bytes, optional + directoryStart + 14 * 8 + 4, 0x48);
  }
  return bytes;
}

ModuleKind Classify(const std::string& bytes) { return ClassifyModuleBytes(bytes.data(), bytes.size()); }

TEST(ModuleKind, RealAssemblyIsManaged) {
  std::ifstream in(CLR_TEST_MANAGED_ENGINE, std::ios::binary);
  const std::string assembly((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(assembly.size(), 512u);
  EXPECT_EQ(ModuleKind::Managed, Classify(assembly));
  // The headers alone are enough.
  EXPECT_EQ(ModuleKind::Managed, Classify(assembly.substr(0, 512)));
}

TEST(ModuleKind, HeadersTable) {
  std::string noCliEntry = PeHeaders(0x10B, 16, false);
  std::string shortDirectories = PeHeaders(0x20B, 14, true);
  std::string badMagic = PeHeaders(0x10C, 16, true);
  std::string farPeHeader = PeHeaders(0x10B, 16, true);
  Put32(farPeHeader, 0x3C, 0xFFFFFFF0u);
  std::string badSignature = PeHeaders(0x10B, 16, true);
  badSignature[0x81] = 'X';
  // The count claims the directory, the optional header's size does not.
  std::string smallOptional = PeHeaders(0x10B, 16, true);
  Put16(smallOptional, 0x80 + 20, 96 + 8 * 14);
  std::string sizeOnly = PeHeaders(0x20B, 16, false);
  Put32(sizeOnly, 0x80 + 24 + 112 + 14 * 8 + 4, 0x48);
  const std::string full = PeHeaders(0x10B, 16, true);
  struct Case {
    const char* name;
    std::string bytes;
    ModuleKind kind;
  } cases[] = {
      {"PE32 with CLI header", full, ModuleKind::Managed},
      {"PE32+ with CLI header", PeHeaders(0x20B, 16, true), ModuleKind::Managed},
      {"PE32 without CLI entry", noCliEntry, ModuleKind::NativePe},
      {"CLI entry with size only", sizeOnly, ModuleKind::NativePe},
      {"too few directories", shortDirectories, ModuleKind::NativePe},
      {"directory beyond the optional header", smallOptional, ModuleKind::NativePe},
      {"unknown optional magic", badMagic, ModuleKind::NotAModule},
      {"PE header beyond the file", farPeHeader, ModuleKind::NotAModule},
      {"no PE signature", badSignature, ModuleKind::NotAModule},
      {"cut inside the directories", full.substr(0, full.size() - 20), ModuleKind::NotAModule},
      {"MZ alone", "MZ", ModuleKind::NotAModule},
      {"MZ and text", "MZ but not really\n", ModuleKind::NotAModule},
      {"ELF", std::string("\x7f" "ELF\x02\x01\x01", 7), ModuleKind::Elf},
      {"text", "hello", ModuleKind::NotAModule},
      {"empty", "", ModuleKind::NotAModule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind, Classify(c.bytes));
  }
}

}  // namespace
