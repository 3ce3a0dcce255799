// The guarded section around starting the hosted runtime.
//
// On the platform a fault inside the runtime's start raises a structured
// exception; here a C++ exception is what the stand-in runtime can raise.
// Either way the caller learns only that the section did not finish.
#pragma once

#include <metahost.h>

typedef void (*GuardedSectionProc)(void* context);

// Runs `proc(context)`. Returns true when it returned normally, false when an
// exception left it (the exception is swallowed).
extern "C" CLR_LAYER_API bool RunGuardedSection(GuardedSectionProc proc, void* context);
