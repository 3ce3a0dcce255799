/*
 * Ties each setting's name and kind to the member that holds it, and parses a "Set:" payload with
 * that table. The payload is split at its separators, the field count is checked, and then the
 * rows and the fields are walked in step. Because the match is by position, the order of the rows
 * is part of the message format.
 */
#include "engine_settings.h"

#include <vector>

#include "utf_text.h"

namespace quendo {

namespace {

using S = EngineSettings;

// Row i describes payload field i + 2, counting from 1: "font" is field 2 and "is_backup_server"
// field 27. The kind decides which member pointer is used, and the other is null. Swapping two
// rows of the same kind would still compile and parse, but put the values in the wrong members.
constexpr SettingField kFields[kSettingFieldCount] = {
    {u"font", SettingKind::Text, nullptr, &S::font},
    {u"color", SettingKind::Color, &S::color, nullptr},
    {u"fontSize", SettingKind::Integer, &S::fontSize, nullptr},
    {u"textOpacity", SettingKind::Integer, &S::textOpacity, nullptr},
    {u"backgroundColor", SettingKind::Color, &S::backgroundColor, nullptr},
    {u"backgroundOpacity", SettingKind::Integer, &S::backgroundOpacity, nullptr},
    {u"RandomColor", SettingKind::Integer, &S::randomColor, nullptr},
    {u"RandomModeType", SettingKind::Integer, &S::randomModeType, nullptr},
    {u"bold", SettingKind::Integer, &S::bold, nullptr},
    {u"italic", SettingKind::Integer, &S::italic, nullptr},
    {u"underline", SettingKind::Integer, &S::underline, nullptr},
    {u"outline", SettingKind::Integer, &S::outline, nullptr},
    {u"outlineOpacity", SettingKind::Integer, &S::outlineOpacity, nullptr},
    {u"outlineColor", SettingKind::Color, &S::outlineColor, nullptr},
    {u"outlineSize", SettingKind::Integer, &S::outlineSize, nullptr},
    {u"room_name", SettingKind::Text, nullptr, &S::roomName},
    {u"thanks_string", SettingKind::Text, nullptr, &S::thanksString},
    {u"no_thanks_string", SettingKind::Text, nullptr, &S::noThanksString},
    {u"show_second", SettingKind::Integer, &S::showSecond, nullptr},
    {u"show_size", SettingKind::Integer, &S::showSize, nullptr},
    {u"is_no_thanks", SettingKind::Integer, &S::isNoThanks, nullptr},
    {u"is_use_toolbox", SettingKind::Integer, &S::isUseToolbox, nullptr},
    {u"is_save_record", SettingKind::Integer, &S::isSaveRecord, nullptr},
    {u"save_folder", SettingKind::Text, nullptr, &S::saveFolder},
    {u"keep_danmu", SettingKind::Integer, &S::keepDanmu, nullptr},
    {u"is_backup_server", SettingKind::Integer, &S::isBackupServer, nullptr},
};

// Returns one field more than there are separators, keeping empty ones: "7{|}a{|}" gives "7", "a"
// and "", and an empty payload gives one empty field. The views point into the payload, so it must
// outlive them.
std::vector<std::u16string_view> SplitFields(std::u16string_view payload) {
  static constexpr std::u16string_view kSeparator = u"{|}";
  std::vector<std::u16string_view> fields;
  size_t pos = 0;
  while (true) {
    size_t hit = payload.find(kSeparator, pos);
    if (hit == std::u16string_view::npos) {
      fields.push_back(payload.substr(pos));
      return fields;
    }
    fields.push_back(payload.substr(pos, hit - pos));
    pos = hit + kSeparator.size();
  }
}

}  // namespace

const SettingField* SettingFields() { return kFields; }

// Compares exactly, case included: "RandomColor" is found, "randomColor" is not. An unknown key
// gives null.
const SettingField* FindSettingField(std::u16string_view key) {
  for (const SettingField& field : kFields)
    if (key == field.key) return &field;
  return nullptr;
}

std::optional<SettingsPayload> ParseSettingsPayload(std::u16string_view payload,
                                                    std::string* error) {
  auto fail = [&](std::string why) -> std::optional<SettingsPayload> {
    // Callers may pass null when they don't need the reason.
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::vector<std::u16string_view> fields = SplitFields(payload);
  // Checked before any field is read; the indexing below, up to fields[26], relies on it.
  if (fields.size() != static_cast<size_t>(kPayloadFieldCount))
    return fail("payload has " + std::to_string(fields.size()) + " fields, expected " +
                std::to_string(kPayloadFieldCount) +
                " (a text holding \"{|}\" shifts the fields)");
  SettingsPayload result;
  auto id = ParseInt32(fields[0]);
  if (!id) return fail("field 1 (source id) \"" + Utf16ToUtf8(fields[0]) + "\" is not a number");
  result.id = *id;
  for (int i = 0; i < kSettingFieldCount; ++i) {
    const SettingField& field = kFields[i];
    // Field 0 is the id, so settings start at 1. For fontSize i is 2: the value is fields[3], and
    // an error calls it field 4, counting from 1.
    std::u16string_view value = fields[static_cast<size_t>(i) + 1];
    if (field.kind == SettingKind::Text) {
      // Any text is accepted, including an empty one, which replaces the default.
      result.settings.*field.text = std::u16string(value);
      continue;
    }
    auto number = ParseInt32(value);
    if (!number)
      return fail("field " + std::to_string(i + 2) + " (" + Utf16ToUtf8(field.key) + ") \"" +
                  Utf16ToUtf8(value) + "\" is not a number");
    // Colours take this path too, as signed decimals such as -28672 for 0xFFFF9000.
    result.settings.*field.integer = *number;
  }
  return result;
}

}  // namespace quendo
