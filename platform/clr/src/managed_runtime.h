// The managed runtime behind the layer: the backend library, opened and
// started at the first managed call from whichever thread makes it. A
// process that never runs a managed assembly never loads it.
#pragma once

#include <windows.h>

#include <string>

namespace clrlayer {

// Runs `typeName`.`methodName`(argument) of the managed assembly at
// `assemblyPath` (an absolute path). S_OK with `*result` set, or a failure
// status and `*result` untouched. A runtime that could not start answers
// the status of that failure to this and every later call.
HRESULT ExecuteManaged(const std::string& assemblyPath, const std::string& typeName,
                       const std::string& methodName, LPCWSTR argument, DWORD* result);

// The backend's file name in the layer's folder; null restores the default.
// Only consulted before the first managed call.
void SetManagedBackendFile(const char* fileName);

}  // namespace clrlayer
