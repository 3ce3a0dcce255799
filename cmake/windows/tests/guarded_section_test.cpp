// Checks RunGuardedSection's Windows implementation where it can run: on
// Windows (this machine cannot run it). Built as guarded_section_test.exe;
// prints one line per case and exits non-zero when any case fails.
#include <windows.h>

#include <stdio.h>

#include <stdexcept>

#include <clr_guard.h>

namespace {

int failures = 0;

void Expect(bool condition, const char* what) {
  printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

struct Probe {
  int reachedEnd = 0;
  volatile int* target = nullptr;
  volatile int divisor = 0;
};

void Finishes(void* context) { static_cast<Probe*>(context)->reachedEnd = 1; }

void WritesThroughNull(void* context) {
  Probe& probe = *static_cast<Probe*>(context);
  *probe.target = 1;
  probe.reachedEnd = 1;
}

void DividesByZero(void* context) {
  Probe& probe = *static_cast<Probe*>(context);
  volatile int quotient = 7 / probe.divisor;
  (void)quotient;
  probe.reachedEnd = 1;
}

void ThrowsAndCatches(void* context) {
  try {
    throw std::runtime_error("inside the section");
  } catch (const std::exception&) {
    static_cast<Probe*>(context)->reachedEnd = 1;
  }
}

struct Nested {
  bool innerResult = true;
  int reachedEnd = 0;
};

void FaultsInANestedSection(void* context) {
  Nested& nested = *static_cast<Nested*>(context);
  Probe inner;
  nested.innerResult = RunGuardedSection(WritesThroughNull, &inner);
  nested.reachedEnd = 1;
}

// Deep enough to overflow any thread's stack long before the limit.
__attribute__((noinline)) int Recurse(int depth) {
  if (depth > (1 << 24)) return 0;
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + page[0];
}

void OverflowsTheStack(void* context) {
  Recurse(0);
  static_cast<Probe*>(context)->reachedEnd = 1;
}

}  // namespace

int main() {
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
  for (int round = 1; round <= 2; ++round) {
    Probe probe;
    bool result = RunGuardedSection(OverflowsTheStack, &probe);
    Expect(!result && !probe.reachedEnd,
           round == 1 ? "a stack overflow ends the section with false"
                      : "so does a second one (the guard page is back)");
  }
  printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
