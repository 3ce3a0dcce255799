#include "source_defaults.h"

#include <obs_host.h>

#include "config/settings_schema.h"

namespace miravo_obs {

void SetSourceDefaults(obs_data_t* settings) {
  for (const SettingsPayloadField& field : kSettingsPayloadFields) {
    const std::string key = obs_host::ToUtf8(field.key);
    if (field.kind == SettingsPayloadField::kInteger)
      obs_data_set_default_int(settings, key.c_str(), field.integerDefault);
    else
      obs_data_set_default_string(settings, key.c_str(), obs_host::ToUtf8(field.textDefault).c_str());
  }
}

obs_data_t* WholeSettings(obs_data_t* settings) {
  obs_data_t* whole = obs_data_get_defaults(settings);
  obs_data_apply(whole, settings);
  return whole;
}

}  // namespace miravo_obs
