// RunGuardedSection on Windows: an __except frame for a compiler that has
// none (mingw-w64's g++). Compiled into the plug-in module itself; the
// platform's runtime has no such export.
//
// The section runs inside GuardedCall (guarded_call.S), a frame whose
// language handler is SectionExceptionHandler. The system calls that
// handler only for an exception that no frame inside the section handled:
// the search for a handler goes from the innermost frame outwards and stops
// at the first one that takes it. So a fault the code inside handles itself
// (IsBadReadPtr probing an unmapped address, the runtime's own managed
// exceptions, a C++ exception caught inside) never reaches it; anything that
// does, hardware fault or software exception (RaiseException, a C++
// exception no catch inside takes), ends the section: the handler unwinds to
// GuardedCall's landing and the section reports false.
//
// Left out, where this differs from an __except frame of the platform's
// compiler:
// - The unwind is started with a record of our own (kSectionUnwind), not the
//   exception's, so every frame it leaves takes it as a foreign unwind.
//   Frames of the platform's compiler run their __finally blocks and
//   destructors. Frames built by mingw-w64's g++ run their destructors when
//   a hardware fault or RaiseException ended the section, but not when an
//   escaping C++ exception did (measured under Wine by
//   guarded_section_test.exe): what those frames held then stays held, and
//   the exception object is never freed.
// - An exception the system cannot dispatch (a frame without unwind data
//   between the fault and the section, or a stack overflow that leaves too
//   little stack to run the search) ends the process as it would without the
//   section.
#include <windows.h>

#include <malloc.h>

#include <clr_guard.h>

extern "C" int GuardedCall(GuardedSectionProc proc, void* context);
extern "C" void GuardedCallLanding();

namespace {

// The code of the unwind the handler starts: a software exception code
// (customer bit set) that nothing else raises.
constexpr DWORD kSectionUnwind = 0xE0C12801;

// The last exception that ended a section on this thread (for the guard
// page after a stack overflow).
thread_local DWORD lastSectionException = 0;

}  // namespace

extern "C" EXCEPTION_DISPOSITION SectionExceptionHandler(PEXCEPTION_RECORD record,
                                                         PVOID establisherFrame,
                                                         PCONTEXT context,
                                                         PDISPATCHER_CONTEXT dispatch) {
  (void)context;
  // An unwind passing through the section (ours included) is not ours to stop.
  if (record == nullptr || (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)))
    return ExceptionContinueSearch;
  lastSectionException = record->ExceptionCode;
  EXCEPTION_RECORD unwind = {};
  unwind.ExceptionCode = kSectionUnwind;
  unwind.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  RtlUnwindEx(establisherFrame, reinterpret_cast<PVOID>(&GuardedCallLanding), &unwind, nullptr,
              dispatch->ContextRecord, dispatch->HistoryTable);
  // RtlUnwindEx does not return when it succeeds.
  return ExceptionContinueSearch;
}

extern "C" bool RunGuardedSection(GuardedSectionProc proc, void* context) {
  if (proc == nullptr) return false;
  lastSectionException = 0;
  const bool finished = GuardedCall(proc, context) != 0;
  // A stack overflow used up the guard page; without a new one the next
  // overflow would end the process without any exception.
  if (!finished && lastSectionException == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
  return finished;
}
