// What kind of module a file's first bytes make it: a native module, or a
// managed assembly (a PE image whose CLI header directory is present),
// which only a .NET runtime can run.
#pragma once

#include <stddef.h>

namespace clrlayer {

enum class ModuleKind { Unknown, Native, Managed };

// The bytes a file must offer, from its start, for ModuleKindOf to see a
// PE image's headers.
constexpr size_t kModuleHeadBytes = 4096;

// `head`: the first `size` bytes of the file (fewer when it is shorter).
// An ELF file, or a PE image without a CLI header, is native; a PE image
// with one is managed; anything else, or headers cut short, is unknown.
ModuleKind ModuleKindOf(const unsigned char* head, size_t size);

}  // namespace clrlayer
