// RunGuardedSection: the stand-in for a structured-exception frame. The
// faults this layer can raise are C++ exceptions, so catching every one of
// them is the whole of it.
#include <clr_guard.h>

extern "C" CLR_LAYER_API bool RunGuardedSection(GuardedSectionProc proc, void* context) {
  if (proc == nullptr) return false;
  try {
    proc(context);
    return true;
  } catch (...) {
    return false;
  }
}
