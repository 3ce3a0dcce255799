// What kind of module a file holds, told from its headers alone: a managed
// assembly is a PE image with a CLI header (its COM descriptor directory,
// data directory 14, is present); an ELF file or a PE image without one is
// a native module. Plain C++ with no system calls, so both builds of the
// layer share it; each reads the file in its own way.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace clrlayer {

enum class ModuleKind {
  NotAModule,  // neither headers read in full nor any known format
  Elf,
  NativePe,    // a PE image without a CLI header
  Managed,     // a PE image with a CLI header
};

// Reads `size` bytes at `offset` into `buffer`; false when the file holds
// fewer.
typedef bool (*ModuleReader)(void* context, uint64_t offset, void* buffer, size_t size);

ModuleKind ClassifyModule(ModuleReader read, void* context);

// The same over bytes already in memory (the whole file, or its start).
ModuleKind ClassifyModuleBytes(const void* bytes, size_t size);

}  // namespace clrlayer
