// The keys of a source's settings, and the default each reader uses.
//
// Several operations read the same key with different defaults (the engine's
// form starts from its own values, the source object from the host's usual
// text look), so every reader gets its own table here rather than sharing a
// single default per key.
#pragma once

#include "host/OBSApi.h"

#include <stddef.h>

namespace settings_key {
// On the source's element.
constexpr CTSTR kData = TEXT("data");
constexpr CTSTR kCx = TEXT("cx");
constexpr CTSTR kCy = TEXT("cy");

// Display keys, in the "data" element.
constexpr CTSTR kFont = TEXT("font");
constexpr CTSTR kColor = TEXT("color");
constexpr CTSTR kFontSize = TEXT("fontSize");
constexpr CTSTR kTextOpacity = TEXT("textOpacity");
constexpr CTSTR kOutline = TEXT("outline");
constexpr CTSTR kOutlineColor = TEXT("outlineColor");
constexpr CTSTR kOutlineSize = TEXT("outlineSize");
constexpr CTSTR kOutlineOpacity = TEXT("outlineOpacity");
constexpr CTSTR kBackgroundColor = TEXT("backgroundColor");
constexpr CTSTR kBackgroundOpacity = TEXT("backgroundOpacity");
constexpr CTSTR kBold = TEXT("bold");
constexpr CTSTR kItalic = TEXT("italic");
constexpr CTSTR kUnderline = TEXT("underline");

// Random colour and encoding.
constexpr CTSTR kRandomColor = TEXT("RandomColor");
constexpr CTSTR kRandomForeColor = TEXT("RandomForeColor");
constexpr CTSTR kRandomModeType = TEXT("RandomModeType");
constexpr CTSTR kUsingAscii = TEXT("usingASCII");

// Engine keys: passed on, never interpreted here.
constexpr CTSTR kRoomName = TEXT("room_name");
constexpr CTSTR kThanksString = TEXT("thanks_string");
constexpr CTSTR kNoThanksString = TEXT("no_thanks_string");
constexpr CTSTR kShowSecond = TEXT("show_second");
constexpr CTSTR kShowSize = TEXT("show_size");
constexpr CTSTR kIsNoThanks = TEXT("is_no_thanks");
constexpr CTSTR kIsUseToolbox = TEXT("is_use_toolbox");
constexpr CTSTR kIsSaveRecord = TEXT("is_save_record");
constexpr CTSTR kSaveFolder = TEXT("save_folder");
constexpr CTSTR kKeepDanmu = TEXT("keep_danmu");
constexpr CTSTR kIsBackupServer = TEXT("is_backup_server");

// Bookkeeping.
constexpr CTSTR kInnerId = TEXT("innerId");
constexpr CTSTR kBaseSizeCX = TEXT("baseSizeCX");
constexpr CTSTR kBaseSizeCY = TEXT("baseSizeCY");
}  // namespace settings_key

// The source object's defaults (ReloadSettings).
namespace source_default {
constexpr CTSTR kFont = TEXT("Arial");
constexpr int kColor = -1;  // 0xFFFFFFFF, opaque white
constexpr int kFontSize = 48;
constexpr int kTextOpacity = 100;
constexpr int kOutline = 0;
constexpr int kOutlineColor = -16777216;  // 0xFF000000, opaque black
constexpr float kOutlineSize = 2.0f;
constexpr int kOutlineOpacity = 100;
constexpr int kBackgroundColor = -16777216;  // 0xFF000000
constexpr int kBackgroundOpacity = 0;
constexpr int kBold = 0;
constexpr int kItalic = 0;
constexpr int kUnderline = 0;
constexpr float kBaseSize = 32.0f;
}  // namespace source_default

// The per-frame reads (PrepareFrame).
namespace frame_default {
constexpr int kRandomColor = 0;
constexpr int kRandomForeColor = -1;  // 0xFFFFFFFF
}  // namespace frame_default

// The configure flow's reads of the measured size.
namespace configure_default {
constexpr float kBaseSize = 0.0f;
}  // namespace configure_default

// One field of the "Set:" payload after the source id: the key, how it is
// read, and the settings command's own default.
struct SettingsPayloadField {
  enum Kind { kInteger, kText };
  CTSTR key;
  Kind kind;
  int integerDefault;
  CTSTR textDefault;
};

// Fields 2 to 27 of the payload, in the order the engine reads them.
// "outlineSize" is read as an integer here, though the source object reads it
// as a float.
constexpr SettingsPayloadField kSettingsPayloadFields[] = {
    {settings_key::kFont, SettingsPayloadField::kText, 0, TEXT("宋体")},
    {settings_key::kColor, SettingsPayloadField::kInteger, -28672, nullptr},  // 0xFFFF9000
    {settings_key::kFontSize, SettingsPayloadField::kInteger, 56, nullptr},
    {settings_key::kTextOpacity, SettingsPayloadField::kInteger, 100, nullptr},
    {settings_key::kBackgroundColor, SettingsPayloadField::kInteger, -16777216, nullptr},
    {settings_key::kBackgroundOpacity, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kRandomColor, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kRandomModeType, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kBold, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kItalic, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kUnderline, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kOutline, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kOutlineOpacity, SettingsPayloadField::kInteger, 100, nullptr},
    {settings_key::kOutlineColor, SettingsPayloadField::kInteger, -8355712, nullptr},  // 0xFF808080
    {settings_key::kOutlineSize, SettingsPayloadField::kInteger, 2, nullptr},
    {settings_key::kRoomName, SettingsPayloadField::kText, 0, TEXT("")},
    {settings_key::kThanksString, SettingsPayloadField::kText, 0, TEXT("$user$:$content$")},
    {settings_key::kNoThanksString, SettingsPayloadField::kText, 0, TEXT("缘分弹幕随机上电视啦")},
    {settings_key::kShowSecond, SettingsPayloadField::kInteger, 10, nullptr},
    {settings_key::kShowSize, SettingsPayloadField::kInteger, 3, nullptr},
    {settings_key::kIsNoThanks, SettingsPayloadField::kInteger, 1, nullptr},
    {settings_key::kIsUseToolbox, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kIsSaveRecord, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kSaveFolder, SettingsPayloadField::kText, 0, TEXT("")},
    {settings_key::kKeepDanmu, SettingsPayloadField::kInteger, 0, nullptr},
    {settings_key::kIsBackupServer, SettingsPayloadField::kInteger, 0, nullptr},
};

// The settings command's default of "usingASCII".
constexpr int kUsingAsciiDefault = 0;

// Between the payload's fields.
constexpr CTSTR kSettingsSeparator = TEXT("{|}");
