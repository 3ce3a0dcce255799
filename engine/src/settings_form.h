// The settings form of "ShowForm:". On this platform it has two faces: a
// form file (a JSON object of setting names to text values, or
// {"cancel": true}) that a host hands over in QUENDO_FORM, and questions
// asked in a terminal, one per setting, with its current value.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "engine_settings.h"

namespace quendo {

// The form's own entry beside the settings: the text encoding, sent to the
// plug-in as message 1029 (ANSI) or 1030 (UTF-16).
constexpr std::u16string_view kUsingAsciiKey = u"usingASCII";

struct FormResult {
  enum class Outcome { Applied, Cancelled, Failed };
  Outcome outcome = Outcome::Cancelled;
  EngineSettings settings;           // the chosen settings when Applied
  std::optional<int32_t> usingAscii; // 0 or 1 when the form chose one
  std::string problem;               // why, when Failed (or Cancelled for no form)
};

// Sets one setting from the text the user gave. Returns why the text does
// not fit the setting, or empty.
std::string SetFromText(EngineSettings& settings, const SettingField& field,
                        std::u16string_view text);

// The current value of a setting as the form shows it.
std::u16string SettingText(const EngineSettings& settings, const SettingField& field);

// Applies a form file's answers to `current`. Unreadable, not JSON, not an
// object, a value that is not text (or a whole number), or a value that
// does not fit its setting: Failed. A name the form does not know is
// skipped with a note in `notes` (one line each).
FormResult ApplyFormFile(const std::string& path, const EngineSettings& current,
                         std::string* notes);

// Asks for every setting on `out`, reading answers from `in`: Enter keeps
// the value, "q" (or the end of input) cancels, an answer that does not fit
// is asked again.
FormResult AskInTerminal(std::istream& in, std::ostream& out, const EngineSettings& current,
                         int32_t currentUsingAscii);

}  // namespace quendo
