#include "source_defaults.h"

#include "config/settings_schema.h"

namespace miravo_obs {

void SetSourceDefaults(obs_data_t* settings) {
  for (const SettingsPayloadField& field : kSettingsPayloadFields) {
    if (field.kind == SettingsPayloadField::kInteger)
      obs_data_set_default_int(settings, field.utf8Key, field.integerDefault);
    else
      obs_data_set_default_string(settings, field.utf8Key, field.utf8TextDefault);
  }
}

obs_data_t* WholeSettings(obs_data_t* settings) {
  obs_data_t* whole = obs_data_get_defaults(settings);
  obs_data_apply(whole, settings);
  return whole;
}

}  // namespace miravo_obs
