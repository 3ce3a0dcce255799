/*
 * Turns text answers into engine settings, taking them from a JSON file or from a terminal
 * dialogue. Both routes work on a copy of the current settings and pass each answer through
 * SetFromText, or SetUsingAscii for the encoding entry, which return an empty string on success
 * and the reason otherwise. A bad answer ends the file route as Failed, while the terminal asks
 * again. Use the returned settings only when the outcome is Applied, as the copy may be partly
 * changed otherwise.
 */
#include "settings_form.h"

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "utf_text.h"

namespace quendo {

namespace {

constexpr size_t kMaxFormFileBytes = 1024 * 1024;
constexpr size_t kMaxSettingTextLength = 4096;

// The cast gives the raw 32 bits, so -65536 prints as "#FFFF0000"; ParseColor reads that
// eight-digit form back to the same value.
std::string ColorText(int32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%08X", static_cast<uint32_t>(value));
  return buffer;
}

// Leaves target alone on a bad text, so an entry that was not answered stays nullopt.
std::string SetUsingAscii(std::optional<int32_t>& target, std::u16string_view text) {
  auto value = ParseInt32(text);
  if (!value || (*value != 0 && *value != 1)) return "usingASCII takes 0 or 1";
  target = *value;
  return std::string();
}

// A form value as text: strings as they are, whole numbers in decimal.
std::optional<std::u16string> ValueText(const nlohmann::json& value) {
  if (value.is_string()) return Utf8ToUtf16(value.get_ref<const std::string&>());
  if (value.is_number_integer()) {
    // Values above INT64_MAX are capped first, since the cast would make them negative. 3000000000
    // passes here as text; an integer setting then refuses it, a colour setting takes it.
    if (value.is_number_unsigned()) return DecimalText(static_cast<int64_t>(
        std::min<uint64_t>(value.get<uint64_t>(), static_cast<uint64_t>(INT64_MAX))));
    return DecimalText(value.get<int64_t>());
  }
  return std::nullopt;
}

}  // namespace

// Writes the one member that field points to, and only after the text has passed, so a refused
// text leaves settings as they were.
std::string SetFromText(EngineSettings& settings, const SettingField& field,
                        std::u16string_view text) {
  const std::string name = Utf16ToUtf8(field.key);
  // field.text and field.integer are member pointers; kind tells which one applies, and colours
  // share the integer one.
  switch (field.kind) {
    case SettingKind::Text:
      // The settings command separates its fields with "{|}": such a text
      // would shift every field after it.
      if (text.find(u"{|}") != std::u16string_view::npos)
        return name + " may not hold \"{|}\"";
      if (text.size() > kMaxSettingTextLength)
        return name + " is longer than " + std::to_string(kMaxSettingTextLength) + " characters";
      settings.*field.text = std::u16string(text);
      return std::string();
    case SettingKind::Integer: {
      auto value = ParseInt32(text);
      if (!value) return name + " takes a whole number, not \"" + Utf16ToUtf8(text) + "\"";
      settings.*field.integer = *value;
      return std::string();
    }
    case SettingKind::Color: {
      auto value = ParseColor(text);
      if (!value)
        return name + " takes a colour (#RRGGBB, #AARRGGBB, 0x... or a number), not \"" +
               Utf16ToUtf8(text) + "\"";
      settings.*field.integer = *value;
      return std::string();
    }
  }
  return name + " has an unknown kind";
}

// Colours come out in hexadecimal and integers in decimal, both in forms SetFromText accepts
// again.
std::u16string SettingText(const EngineSettings& settings, const SettingField& field) {
  switch (field.kind) {
    case SettingKind::Text: return settings.*field.text;
    case SettingKind::Integer: return DecimalText(settings.*field.integer);
    case SettingKind::Color: return Utf8ToUtf16(ColorText(settings.*field.integer));
  }
  return std::u16string();
}

FormResult ApplyFormFile(const std::string& path, const EngineSettings& current,
                         std::string* notes) {
  FormResult result;
  auto fail = [&](std::string why) {
    result.outcome = FormResult::Outcome::Failed;
    result.problem = std::move(why);
    return result;
  };
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot read the form file \"" + path + "\"");
  std::string content;
  // One byte more than the limit is requested, so a file of exactly 1 MiB passes and a larger one
  // is detected without reading it all.
  content.resize(kMaxFormFileBytes + 1);
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  // A short file sets eof and fail but not bad, so only a real read error ends here; gcount then
  // gives the true length.
  if (file.bad()) return fail("cannot read the form file \"" + path + "\"");
  content.resize(static_cast<size_t>(file.gcount()));
  if (content.size() > kMaxFormFileBytes)
    return fail("the form file \"" + path + "\" is larger than 1 MiB");

  // The false turns exceptions off: malformed input yields a discarded value instead.
  nlohmann::json answers = nlohmann::json::parse(content, nullptr, false);
  if (answers.is_discarded()) return fail("the form file \"" + path + "\" is not JSON");
  if (!answers.is_object())
    return fail("the form file \"" + path + "\" is not a JSON object of settings");

  // Looked up before the settings, so a cancelled form is not failed by some other bad value.
  auto cancel = answers.find("cancel");
  if (cancel != answers.end()) {
    if (!cancel->is_boolean()) return fail("\"cancel\" in the form file takes true or false");
    if (cancel->get<bool>()) {
      result.outcome = FormResult::Outcome::Cancelled;
      return result;
    }
  }
  result.settings = current;
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    if (it.key() == "cancel") continue;
    std::u16string key = Utf8ToUtf16(it.key());
    std::optional<std::u16string> text = ValueText(it.value());
    if (!text) return fail("the value of \"" + it.key() + "\" in the form file is not text");
    std::string problem;
    if (key == kUsingAsciiKey) {
      problem = SetUsingAscii(result.usingAscii, *text);
    } else if (const SettingField* field = FindSettingField(key)) {
      problem = SetFromText(result.settings, *field, *text);
    } else {
      if (notes) *notes += "the form has no setting \"" + it.key() + "\"; skipped\n";
      continue;
    }
    if (!problem.empty()) return fail("in the form file: " + problem);
  }
  result.outcome = FormResult::Outcome::Applied;
  return result;
}

FormResult AskInTerminal(std::istream& in, std::ostream& out, const EngineSettings& current,
                         int32_t currentUsingAscii) {
  FormResult result;
  result.settings = current;
  out << "Danmu settings: Enter keeps a value, q cancels.\n";
  // Returns false when the form is cancelled.
  auto ask = [&](const std::string& name, const std::u16string& shown,
                 const std::function<std::string(std::u16string_view)>& apply) {
    while (true) {
      out << name << " [" << Utf16ToUtf8(shown) << "]: " << std::flush;
      std::string line;
      // End of input cancels like "q"; otherwise the loop would ask forever.
      if (!std::getline(in, line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "q") return false;
      if (line.empty()) return true;
      std::string problem = apply(Utf8ToUtf16(line));
      if (problem.empty()) return true;
      out << "  " << problem << "\n";
    }
  };
  const SettingField* fields = SettingFields();
  for (int i = 0; i < kSettingFieldCount; ++i) {
    const SettingField& field = fields[i];
    bool go = ask(Utf16ToUtf8(field.key), SettingText(result.settings, field),
                  [&](std::u16string_view text) {
                    return SetFromText(result.settings, field, text);
                  });
    if (!go) {
      result.outcome = FormResult::Outcome::Cancelled;
      return result;
    }
  }
  // Enter here leaves usingAscii unset rather than copying the current value, so the caller can
  // tell that nothing was chosen.
  bool go = ask(Utf16ToUtf8(kUsingAsciiKey), DecimalText(currentUsingAscii),
                [&](std::u16string_view text) { return SetUsingAscii(result.usingAscii, text); });
  if (!go) {
    result.outcome = FormResult::Outcome::Cancelled;
    return result;
  }
  result.outcome = FormResult::Outcome::Applied;
  return result;
}

}  // namespace quendo
