// RunGuardedSection on Windows: a structured-exception frame for a compiler
// that has no __try/__except (mingw-w64's g++). Compiled into the plug-in
// module itself; the platform's runtime has no such export.
//
// While a section runs, a vectored exception handler is registered, last in
// the chain so that handlers the runtime registers see their exceptions
// first, and the thread's frame (holding its jump buffer) sits in a TLS
// slot. A hardware fault on that thread (access violation, illegal or
// privileged instruction, integer division by zero, in-page error, stack
// overflow, ...) makes the handler resume the thread in LandInSection,
// which jumps back into RunGuardedSection, and the section reports false.
//
// Left out, where this differs from an __except frame:
// - Software exceptions (C++ exceptions, the runtime's managed exceptions,
//   debugger notices) are left alone: a vectored handler sees them before
//   the frames that raise them get the chance to catch them, as they
//   normally do.
// - Faults in code the runtime compiled at run time (executable memory
//   outside every loaded image) are left to the runtime, which turns them
//   into managed exceptions.
// - The frames between the fault and the section are abandoned without
//   running their clean-ups.
#include <windows.h>

#include <malloc.h>
#include <stdint.h>

#include <clr_guard.h>

namespace {

struct SectionFrame {
  // __builtin_setjmp's buffer: five words.
  void* jump[5];
  SectionFrame* outer = nullptr;
  // Stack pointer LandInSection starts with: below every frame the jump
  // returns to, inside the frames the fault abandons.
  DWORD64 landingStack = 0;
  volatile LONG landed = 0;
  volatile DWORD faultCode = 0;
};

// The TLS slot holding the innermost SectionFrame of each thread. TlsGetValue
// never allocates, so the handler may read it on a thread that is faulting
// inside the heap.
DWORD sectionSlot = TLS_OUT_OF_INDEXES;
INIT_ONCE slotOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK AllocateSlot(PINIT_ONCE, PVOID, PVOID*) {
  sectionSlot = TlsAlloc();
  return sectionSlot != TLS_OUT_OF_INDEXES;
}

bool IsHardwareFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

// Code the runtime compiled at run time: committed, executable and not part
// of a loaded image. A fault there is the runtime's to turn into a managed
// exception. A jump to a wild address lands in memory that is not
// executable (or not there) and counts as a fault of the section.
bool IsRunTimeCompiledCode(const void* address) {
  MEMORY_BASIC_INFORMATION memory;
  if (VirtualQuery(address, &memory, sizeof memory) == 0) return false;
  if (memory.State != MEM_COMMIT || memory.Type == MEM_IMAGE) return false;
  const DWORD executable =
      PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return (memory.Protect & executable) != 0;
}

[[noreturn]] __attribute__((noinline)) void LandInSection() {
  SectionFrame* frame = static_cast<SectionFrame*>(TlsGetValue(sectionSlot));
  __builtin_longjmp(frame->jump, 1);
}

LONG CALLBACK CatchSectionFault(PEXCEPTION_POINTERS info) {
  if (info == nullptr || info->ExceptionRecord == nullptr || info->ContextRecord == nullptr)
    return EXCEPTION_CONTINUE_SEARCH;
  SectionFrame* frame = static_cast<SectionFrame*>(TlsGetValue(sectionSlot));
  if (frame == nullptr || frame->landed) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if (!IsHardwareFault(record.ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  // Resuming a non-continuable exception only raises another.
  if (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) return EXCEPTION_CONTINUE_SEARCH;
  if (IsRunTimeCompiledCode(record.ExceptionAddress)) return EXCEPTION_CONTINUE_SEARCH;

  frame->landed = 1;
  frame->faultCode = record.ExceptionCode;
  // Resume in LandInSection as if it had just been called: the stack 16-byte
  // aligned before the (absent) return address.
  info->ContextRecord->Rsp = frame->landingStack;
  info->ContextRecord->Rip = reinterpret_cast<DWORD64>(&LandInSection);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Runs the section proper. Its own frame lies below RunGuardedSection's, so
// the landing stack taken from it never reaches the frame the jump returns
// to.
__attribute__((noinline)) void CallSection(GuardedSectionProc proc, void* context,
                                           SectionFrame* frame) {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  frame->landingStack = static_cast<DWORD64>(((here - 512) & ~static_cast<uintptr_t>(15)) - 8);
  proc(context);
}

}  // namespace

extern "C" bool RunGuardedSection(GuardedSectionProc proc, void* context) {
  if (proc == nullptr) return false;
  if (!InitOnceExecuteOnce(&slotOnce, AllocateSlot, nullptr, nullptr)) return false;

  SectionFrame frame;
  frame.outer = static_cast<SectionFrame*>(TlsGetValue(sectionSlot));
  PVOID handler = AddVectoredExceptionHandler(0, CatchSectionFault);
  if (handler == nullptr) return false;
  TlsSetValue(sectionSlot, &frame);

  volatile bool finished = false;
  if (__builtin_setjmp(frame.jump) == 0) {
    CallSection(proc, context, &frame);
    finished = true;
  }

  TlsSetValue(sectionSlot, frame.outer);
  RemoveVectoredExceptionHandler(handler);
  // A stack overflow used up the guard page; without a new one the next
  // overflow would end the process without any exception.
  if (!finished && frame.faultCode == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
  return finished;
}
