// The host library's platform mark for ELF systems. Visibility is hidden by
// default in this code base, so what the library shares with plug-ins is
// marked for export when the library itself is built; a plug-in needs no
// mark to use it.
#pragma once

#if defined(OBSAPI_BUILD)
#define OBSAPI_EXPORT __attribute__((visibility("default")))
#else
#define OBSAPI_EXPORT
#endif
