#include "settings_mirror.h"

#include <math.h>
#include <stdint.h>

#include <charconv>
#include <set>
#include <vector>

#include <util/base.h>

#include "config/settings_schema.h"
#include "source_defaults.h"

namespace miravo_obs {
namespace {

constexpr float kMaxDrawSide = 16384.0f;

bool IsSizeKey(const std::string& key) { return key == "cx" || key == "cy"; }

// The schema's keys are converted to UTF-8 once: ChangesForObs asks about
// every item after every frame.

// The keys of the source's endpoint: its id and its measured sizes.
bool IsEndpointKey(const std::string& key) {
  static const std::string id = obs_host::ToUtf8(settings_key::kInnerId);
  static const std::string baseCX = obs_host::ToUtf8(settings_key::kBaseSizeCX);
  static const std::string baseCY = obs_host::ToUtf8(settings_key::kBaseSizeCY);
  return IsSizeKey(key) || key == id || key == baseCX || key == baseCY;
}

bool IsEngineStateKey(const std::string& key) {
  static const std::string randomForeColor = obs_host::ToUtf8(settings_key::kRandomForeColor);
  return key == randomForeColor;
}

}  // namespace

SettingsMirror::SettingsMirror(obs_data_t* settings, std::string name) : logName(std::move(name)) {
  element = config.GetRootElement()->CreateElement(TEXT("source"));
  data = element->CreateElement(TEXT("data"));
  if (settings) {
    obs_data_t* whole = WholeSettings(settings);
    TakeFromObs(whole);
    obs_data_release(whole);
  }
}

SettingsMirror::~SettingsMirror() = default;

bool SettingsMirror::TakeItem(obs_data_item_t* item) {
  const char* rawName = obs_data_item_get_name(item);
  if (!rawName || !*rawName) return false;
  const std::string key = rawName;
  if (IsEngineStateKey(key)) return false;
  const obs_host::WideString wideKey = obs_host::FromUtf8(key);
  XElement* target = IsSizeKey(key) ? element : data;
  Seen seen{obs_host::ValueKind::kText, {}};
  switch (obs_data_item_gettype(item)) {
    case OBS_DATA_STRING: {
      const char* text = obs_data_item_get_string(item);
      seen.value = obs_host::FromUtf8(text ? text : "");
      break;
    }
    case OBS_DATA_NUMBER:
      if (obs_data_item_numtype(item) == OBS_DATA_NUM_INT) {
        const long long value = obs_data_item_get_int(item);
        seen.value = obs_host::FromUtf8(std::to_string(value));
        if (value >= INT32_MIN && value <= INT32_MAX) {
          seen.kind = obs_host::ValueKind::kInteger;
        } else {
          blog(LOG_WARNING,
               "[miravo-danmu] source \"%s\": setting \"%s\" (%lld) is beyond 32 bits; the "
               "plug-in reads it as text",
               logName.c_str(), key.c_str(), value);
        }
      } else {
        const double value = obs_data_item_get_double(item);
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
        seen.value = obs_host::FromUtf8(std::string(buffer, result.ptr));
        seen.kind = obs_host::ValueKind::kFloat;
      }
      break;
    case OBS_DATA_BOOLEAN:
      seen.value = obs_data_item_get_bool(item) ? TEXT("1") : TEXT("0");
      seen.kind = obs_host::ValueKind::kInteger;
      break;
    default:
      blog(LOG_WARNING,
           "[miravo-danmu] source \"%s\": setting \"%s\" is not a text, number or boolean; "
           "kept in OBS's settings, not given to the plug-in",
           logName.c_str(), key.c_str());
      return false;
  }
  auto known = exchanged.find(key);
  if (known != exchanged.end() && known->second == seen) return false;
  if (IsEndpointKey(key) && target->HasItem(wideKey.c_str())) {
    // The plug-in's value stays; when OBS's differs, it goes back to OBS.
    const DWORD count = target->NumItems();
    for (DWORD i = 0; i < count; ++i) {
      if (obs_host::ToUtf8(target->GetItemName(i)) != key) continue;
      const Seen own{obs_host::ItemKind(target, i), target->GetString(wideKey.c_str(), TEXT(""))};
      if (own == seen)
        exchanged[key] = seen;
      else
        exchanged.erase(key);
    }
    return false;
  }
  exchanged[key] = seen;
  // Integers and floats go in as their text, so the item holds exactly
  // what OBS holds, with the kind they came as.
  switch (seen.kind) {
    case obs_host::ValueKind::kInteger:
      target->SetInt(wideKey.c_str(), static_cast<int>(std::stoll(obs_host::ToUtf8(seen.value))));
      break;
    case obs_host::ValueKind::kFloat:
      target->SetFloat(wideKey.c_str(), static_cast<float>(obs_data_item_get_double(item)));
      break;
    default:
      target->SetString(wideKey.c_str(), seen.value.c_str());
      break;
  }
  return true;
}

bool SettingsMirror::DropKey(const std::string& key) {
  exchanged.erase(key);
  // The endpoint's keys go back to OBS from the element; the others go.
  if (IsEndpointKey(key)) return false;
  const obs_host::WideString wideKey = obs_host::FromUtf8(key);
  XElement* target = IsSizeKey(key) ? element : data;
  if (!target->HasItem(wideKey.c_str())) return false;
  target->RemoveItem(wideKey.c_str());
  return true;
}

bool SettingsMirror::TakeFromObs(obs_data_t* whole) {
  bool changed = false;
  std::set<std::string> present;
  for (obs_data_item_t* item = obs_data_first(whole); item; obs_data_item_next(&item)) {
    const char* name = obs_data_item_get_name(item);
    if (name) present.insert(name);
    changed = TakeItem(item) || changed;
  }
  std::vector<std::string> gone;
  for (const auto& [key, seen] : exchanged)
    if (present.count(key) == 0) gone.push_back(key);
  for (const std::string& key : gone) changed = DropKey(key) || changed;
  return changed;
}

void SettingsMirror::Collect(XElement* from, bool sizeOnly, SeenMap& into) {
  const DWORD count = from->NumItems();
  for (DWORD i = 0; i < count; ++i) {
    CTSTR name = from->GetItemName(i);
    if (!name) continue;
    std::string key = obs_host::ToUtf8(name);
    if (sizeOnly != IsSizeKey(key) || IsEngineStateKey(key)) continue;
    CTSTR value = from->GetString(name);
    into[key] = Seen{obs_host::ItemKind(from, i), value ? obs_host::WideString(value) : obs_host::WideString()};
  }
}

obs_data_t* SettingsMirror::ChangesForObs() {
  SeenMap now;
  Collect(element, true, now);
  Collect(data, false, now);
  obs_data_t* delta = nullptr;
  for (auto& [key, seen] : now) {
    auto known = exchanged.find(key);
    if (known != exchanged.end() && known->second == seen) continue;
    if (!delta) delta = obs_data_create();
    const std::string text = obs_host::ToUtf8(seen.value);
    bool written = false;
    if (seen.kind == obs_host::ValueKind::kInteger) {
      long long value = 0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        obs_data_set_int(delta, key.c_str(), value);
        written = true;
      }
    } else if (seen.kind == obs_host::ValueKind::kFloat) {
      float value = 0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      if (result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value)) {
        obs_data_set_double(delta, key.c_str(), value);
        written = true;
      }
    }
    // Text, and a number whose text is no plain number: a string, so
    // nothing of it is lost.
    if (!written) obs_data_set_string(delta, key.c_str(), text.c_str());
    exchanged[key] = seen;
  }
  return delta;
}

bool SettingsMirror::DrawSize(float& cx, float& cy) {
  if (!element->HasItem(TEXT("cx")) || !element->HasItem(TEXT("cy"))) return false;
  cx = element->GetFloat(TEXT("cx"), 0.0f);
  cy = element->GetFloat(TEXT("cy"), 0.0f);
  const bool fine = std::isfinite(cx) && std::isfinite(cy) && cx >= 1.0f && cy >= 1.0f &&
                    cx <= kMaxDrawSide && cy <= kMaxDrawSide;
  if (fine) {
    lastBadSize.clear();
    return true;
  }
  const std::string bad = obs_host::ToUtf8(element->GetString(TEXT("cx"), TEXT(""))) + "x" +
                          obs_host::ToUtf8(element->GetString(TEXT("cy"), TEXT("")));
  if (bad != lastBadSize) {
    lastBadSize = bad;
    blog(LOG_WARNING,
         "[miravo-danmu] source \"%s\": size cx/cy %s is outside 1..16384; drawn at its own size",
         logName.c_str(), bad.c_str());
  }
  return false;
}

}  // namespace miravo_obs
