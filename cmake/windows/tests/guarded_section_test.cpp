// Checks RunGuardedSection's Windows implementation where it can run: on
// Windows, or under Wine (scripts/check-windows-wine). Built as
// guarded_section_test.exe; prints one line per case and exits non-zero
// when any case fails. With "overflow" as its argument it runs only a stack
// overflow inside a section and prints what became of it.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <stdexcept>

#include <clr_guard.h>

namespace {

// Failed cases so far. It only grows, and main turns it into the exit code at the end.
int failures = 0;

// Reports a case and carries on, so one failure doesn't hide the results of the cases after it.
void Expect(bool condition, const char* what) {
  printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

// Passed as the context of most sections. reachedEnd stays 0 unless the routine gets past its
// risky step, so a case can tell a routine that was cut short from one that ran through. The
// pointees and the divisor are volatile so that the compiler must really perform the faulting
// access.
struct Probe {
  int reachedEnd = 0;
  volatile int* target = nullptr;
  volatile int divisor = 0;
};

void Finishes(void* context) { static_cast<Probe*>(context)->reachedEnd = 1; }

void WritesThroughNull(void* context) {
  Probe& probe = *static_cast<Probe*>(context);
  *probe.target = 1;
  // Reached only if the write did not fault. The cases using this routine require that it never
  // is.
  probe.reachedEnd = 1;
}

void DividesByZero(void* context) {
  Probe& probe = *static_cast<Probe*>(context);
  // With the default divisor of 0 this is 7 / 0, evaluated at run time because the divisor is
  // volatile.
  volatile int quotient = 7 / probe.divisor;
  (void)quotient;
  probe.reachedEnd = 1;
}

// Probing an unmapped address: IsBadReadPtr takes its own access violation.
void ProbesUnmappedMemory(void* context) {
  Probe& probe = *static_cast<Probe*>(context);
  // Here divisor carries the answer back instead of dividing: 1 means the address was reported
  // unreadable. The case checks for 1 as well as a true result, so a section that ended early
  // cannot pass.
  probe.divisor = IsBadReadPtr(reinterpret_cast<const void*>(0x10), 16) ? 1 : 0;
  probe.reachedEnd = 1;
}

void RaisesASoftwareException(void* context) {
  // Flags of 0 make the exception continuable. A handler that resumed execution here would let
  // reachedEnd become 1 and fail the case.
  RaiseException(0xE0000042, 0, 0, nullptr);
  static_cast<Probe*>(context)->reachedEnd = 1;
}

void ThrowsUncaught(void* context) {
  throw std::runtime_error("escapes the section");
  static_cast<Probe*>(context)->reachedEnd = 1;
}

// Whether the frames a section leaves run their destructors: measured and
// printed, not required (see guarded_section.cpp).
int destructorsRun = 0;
struct Counted {
  ~Counted() { ++destructorsRun; }
};

void FaultsHoldingAnObject(void* context) {
  // The object lives in this frame while the fault happens in the function it calls, so leaving
  // the section means abandoning a frame with a pending destructor.
  Counted held;
  WritesThroughNull(context);
}

void ThrowsHoldingAnObject(void* context) {
  Counted held;
  ThrowsUncaught(context);
}

void ThrowsAndCatches(void* context) {
  try {
    throw std::runtime_error("inside the section");
  } catch (const std::exception&) {
    static_cast<Probe*>(context)->reachedEnd = 1;
  }
}

// innerResult starts as true, so the case passes only if the inner section really returned false.
struct Nested {
  bool innerResult = true;
  int reachedEnd = 0;
};

void FaultsInANestedSection(void* context) {
  Nested& nested = *static_cast<Nested*>(context);
  Probe inner;
  nested.innerResult = RunGuardedSection(WritesThroughNull, &inner);
  // Runs only if the inner section's failure comes back as an ordinary return value and this outer
  // routine goes on.
  nested.reachedEnd = 1;
}

// Deep enough to overflow any thread's stack long before the limit.
__attribute__((noinline)) int Recurse(int depth) {
  // The limit is 16,777,216 levels of at least 4096 bytes each, about 64 GiB of stack.
  if (depth > (1 << 24)) return 0;
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  // Adding page[0] after the call keeps each frame in use until the deeper call returns, so the
  // recursion can't be turned into a loop that uses no stack.
  return Recurse(depth + 1) + page[0];
}

void OverflowsTheStack(void* context) {
  Recurse(0);
  static_cast<Probe*>(context)->reachedEnd = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "overflow") == 0) {
    bool result = false;
    // A second round shows whether an overflow can still be caught after an earlier one in the
    // same thread. A section that returns true ends the loop.
    for (int round = 1; round <= 2 && !result; ++round) {
      Probe probe;
      // The overflow may kill the process, and buffered output would be lost with it.
      fflush(stdout);
      result = RunGuardedSection(OverflowsTheStack, &probe);
      printf("stack overflow %d: the section returned %s\n", round, result ? "true" : "false");
    }
    return result ? 1 : 0;
  }
  {
    Probe probe;
    Expect(RunGuardedSection(Finishes, &probe) && probe.reachedEnd,
           "a section that returns reports true");
  }
  Expect(!RunGuardedSection(nullptr, nullptr), "no routine reports false");
  {
    Probe probe;
    bool result = RunGuardedSection(WritesThroughNull, &probe);
    Expect(!result && !probe.reachedEnd, "an access violation ends the section with false");
  }
  {
    Probe probe;
    bool result = RunGuardedSection(DividesByZero, &probe);
    Expect(!result && !probe.reachedEnd, "an integer division by zero ends it with false");
  }
  {
    Probe probe;
    Expect(RunGuardedSection(ThrowsAndCatches, &probe) && probe.reachedEnd,
           "a C++ exception caught inside the section is left to its handler");
  }
  {
    Probe probe;
    bool result = RunGuardedSection(ProbesUnmappedMemory, &probe);
    Expect(result && probe.reachedEnd && probe.divisor == 1,
           "an access violation IsBadReadPtr handles itself passes the section");
  }
  {
    Probe probe;
    bool result = RunGuardedSection(RaisesASoftwareException, &probe);
    Expect(!result && !probe.reachedEnd, "an unhandled RaiseException ends the section with false");
  }
  {
    Probe probe;
    bool result = RunGuardedSection(ThrowsUncaught, &probe);
    Expect(!result && !probe.reachedEnd, "a C++ exception escaping the section ends it with false");
  }
  {
    Nested nested;
    bool outer = RunGuardedSection(FaultsInANestedSection, &nested);
    Expect(outer && !nested.innerResult && nested.reachedEnd,
           "a fault in a nested section ends only the inner one");
  }
  {
    Probe probe;
    Expect(RunGuardedSection(Finishes, &probe) && probe.reachedEnd,
           "a section after faults runs normally");
  }
  {
    Probe probe;
    RunGuardedSection(FaultsHoldingAnObject, &probe);
    printf("measured: a frame left by an access violation %s its destructor\n",
           destructorsRun == 1 ? "runs" : "does not run");
    // The counter is shared by both measurements. Without this reset a destructor run in the first
    // would be counted in the second, and the test for exactly 1 would mislead.
    destructorsRun = 0;
    RunGuardedSection(ThrowsHoldingAnObject, &probe);
    printf("measured: a frame left by an escaping C++ exception %s its destructor\n",
           destructorsRun == 1 ? "runs" : "does not run");
  }
  printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
