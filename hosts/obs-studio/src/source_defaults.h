// The defaults a source type gives OBS.
#pragma once

#include <obs-data.h>

namespace miravo_obs {

// The settings command's defaults, which the engine's settings dialog
// starts from: so OBS's properties, its "Defaults" button, a new source and
// the dialog agree on every value the engine reads.
void SetSourceDefaults(obs_data_t* settings);

// A new copy of `settings` that holds their defaults as values: what a
// source's settings are, whether OBS keeps a value or only the default.
obs_data_t* WholeSettings(obs_data_t* settings);

}  // namespace miravo_obs
