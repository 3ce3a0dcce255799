// Compiled against the platform's real headers: holds the static_asserts
// dump_declarations printed from our own headers, so the build fails,
// naming the declaration, wherever our layers and the platform disagree.
#include <windows.h>
#include <wingdi.h>
#include <gdiplus.h>

#include <stddef.h>

using namespace Gdiplus;

#include "our_declarations.inc"
