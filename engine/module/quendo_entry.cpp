// The engine module's one export: the static method Quendo.Quendo.Command,
// as the runtime layer finds it (Type_Name__Method).
#include <windows.h>

#include <stdint.h>

#include <exception>
#include <string>

#include "engine.h"

extern "C" __declspec(dllexport) int32_t Quendo_Quendo__Command(const char16_t* argument) {
  // Nothing may leave the method as an exception: the runtime would turn it
  // into a failed call and the plug-in would read 0 for every command.
  try {
    quendo::Engine& engine = quendo::Engine::Instance();
    if (!argument) {
      engine.Channel().LogUtf8("Quendo Command: no command text; ignored");
      return 0;
    }
    return engine.Command(std::u16string_view(argument));
  } catch (const std::exception& e) {
    try {
      quendo::Engine::Instance().Channel().LogUtf8(std::string("Quendo Command: failed: ") +
                                                   e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      quendo::Engine::Instance().Channel().LogUtf8("Quendo Command: failed");
    } catch (...) {
    }
  }
  return 0;
}
