// The managed runtime on Windows: none. This runtime runs native modules
// only, and no .NET runtime can be had where it is used (under Wine, whose
// own mscoree needs an add-on), so a managed assembly is refused with a
// line on stderr.
#include <stdio.h>

#include <clr_layer.h>

#include "managed_runtime.h"

namespace clrlayer {

HRESULT ExecuteManaged(const std::string& assemblyPath, const std::string&, const std::string&,
                       LPCWSTR, DWORD*) {
  fprintf(stderr,
          "mscoree: \"%s\" is a managed assembly; this runtime runs native modules only "
          "(0x8007000B)\n",
          assemblyPath.c_str());
  fflush(stderr);
  return COR_E_BADIMAGEFORMAT;
}

void SetManagedBackendFile(const char*) {}

}  // namespace clrlayer
