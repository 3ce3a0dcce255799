// The calls between the layer and its managed backend, a library of its own
// (libclr_mono.so) that the layer opens at the first managed call. Plain C
// types only: the backend includes nothing of the layer's Windows types.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct ClrManagedBackend {
  // Starts the runtime, once per process, with "user32.dll" and
  // "kernel32.dll" mapped to `windowingLibrary`. 0, or a failure status
  // with a sentence in `message`.
  int32_t (*start)(const char* windowingLibrary, char* message, size_t messageSize);
  // Runs `typeName`.`methodName`, which must be exactly
  // `static int Method(string)`, of the assembly at `assemblyPath` with
  // `argument`. 0 with `*result` set, or a failure status and `*result`
  // untouched. Any thread, after start.
  int32_t (*execute)(const char* assemblyPath, const char* typeName, const char* methodName,
                     const char16_t* argument, int32_t* result);
};

// The backend library's one export.
typedef const ClrManagedBackend* (*ClrManagedBackendEntry)(void);
#define CLR_MANAGED_BACKEND_ENTRY "ClrManagedBackend_Get"

}  // extern "C"
