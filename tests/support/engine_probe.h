// What the recording engine saw, and how it answers.
//
// The recording engine (a module named Quendo.dll that TempInstallTree puts
// where the plug-in looks for its engine) forwards every command it is given
// to this library, which both the test executable and the module link, so
// the test reads and scripts the very engine the runtime layer loaded:
//
//   engine_probe::Clear();
//   engine_probe::SetHandler([](const std::u16string& command) {
//     if (command.rfind(u"ShowForm:", 0) == 0) return 1;   // scripted answer
//     if (command == u"boom") throw std::runtime_error("x"); // a throwing engine
//     return 0;
//   });
//   ... drive the plug-in ...
//   EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("setPlatform:1", ...));
//
// A command is recorded before the handler runs, so a handler that throws
// or sends window messages still leaves its command in the record. The
// handler runs on the thread that sent the command, without any lock held.
#pragma once

#include <functional>
#include <string>
#include <vector>

#define ENGINE_PROBE_API __attribute__((visibility("default")))

namespace engine_probe {

using Handler = std::function<int(const std::u16string& command)>;

// Every command since the last Clear(), in the order they arrived.
ENGINE_PROBE_API std::vector<std::u16string> Commands();
// The same as UTF-8, for readable expectations.
ENGINE_PROBE_API std::vector<std::string> CommandsUtf8();
ENGINE_PROBE_API size_t CommandCount();
// Forgets the recorded commands (the handler stays).
ENGINE_PROBE_API void Clear();

// The handler answers every later command; an empty one answers 0.
ENGINE_PROBE_API void SetHandler(Handler handler);

// Called by the recording engine for each command: records it, then answers
// through the handler. A null argument is recorded as an empty command.
ENGINE_PROBE_API int Receive(const char16_t* command);

ENGINE_PROBE_API std::string ToUtf8(const std::u16string& text);

}  // namespace engine_probe
