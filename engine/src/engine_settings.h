// The settings the engine keeps for one source, the table of their names
// and kinds, and the parser of the "Set:" payload.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace quendo {

// Defaults are those the plug-in sends for a source with no settings.
struct EngineSettings {
  std::u16string font = u"宋体";
  int32_t color = -28672;  // 0xFFFF9000
  int32_t fontSize = 56;
  int32_t textOpacity = 100;
  int32_t backgroundColor = -16777216;  // 0xFF000000
  int32_t backgroundOpacity = 0;
  int32_t randomColor = 0;
  int32_t randomModeType = 0;
  int32_t bold = 0;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t outline = 0;
  int32_t outlineOpacity = 100;
  int32_t outlineColor = -8355712;  // 0xFF808080
  int32_t outlineSize = 2;
  std::u16string roomName;
  std::u16string thanksString = u"$user$:$content$";
  std::u16string noThanksString = u"缘分弹幕随机上电视啦";
  int32_t showSecond = 10;
  int32_t showSize = 3;
  int32_t isNoThanks = 1;
  int32_t isUseToolbox = 0;
  int32_t isSaveRecord = 0;
  std::u16string saveFolder;
  int32_t keepDanmu = 0;
  int32_t isBackupServer = 0;
};

// How a setting travels back to the plug-in's settings element: as an
// integer (copy-data code 101), a text (102) or a colour (103).
enum class SettingKind { Integer, Text, Color };

struct SettingField {
  const char16_t* key;  // the name in the source's settings element
  SettingKind kind;
  int32_t EngineSettings::*integer;       // set for Integer and Color
  std::u16string EngineSettings::*text;   // set for Text
};

// The settings in payload order (payload fields 2 to 27).
constexpr int kSettingFieldCount = 26;
const SettingField* SettingFields();
const SettingField* FindSettingField(std::u16string_view key);

// The number of "{|}"-separated fields a "Set:" payload must have.
constexpr int kPayloadFieldCount = 27;

struct SettingsPayload {
  int32_t id = 0;
  EngineSettings settings;
};

// Parses the text after "Set:": the source id, then the 26 settings, all
// "{|}"-separated. On failure returns nullopt and says why in `error`.
std::optional<SettingsPayload> ParseSettingsPayload(std::u16string_view payload,
                                                    std::string* error);

}  // namespace quendo
