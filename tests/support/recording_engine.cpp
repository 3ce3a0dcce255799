// A managed engine for tests: the runtime layer loads this module as
// Quendo.dll and calls its Quendo.Quendo.Command. It keeps nothing itself:
// every command goes to engine_probe, which records it and answers with the
// test's handler. Exceptions the handler throws leave Command, as an
// exception thrown inside a managed method would.
#include <stdint.h>

#include "engine_probe.h"

extern "C" __attribute__((visibility("default"))) int32_t Quendo_Quendo__Command(
    const char16_t* argument) {
  return engine_probe::Receive(argument);
}
