// A source's classic settings as OBS keeps them.
//
// OBS keeps a source's settings as one JSON object (obs_data) and saves it
// in the scene collection. The classic host kept them in the source's
// element: "cx"/"cy" on the element itself and everything else in its
// "data" child. The mirror holds that element and keeps the two in step:
//
// - OBS -> element (at create, and when OBS updates the settings): strings
//   as text, integers as SetInt, floats as SetFloat, booleans as 0/1;
//   "cx"/"cy" onto the element, every other key into "data". An integer
//   outside 32 bits goes in as its decimal text, an object or array stays
//   in OBS only: each with a log line.
// - element -> OBS (after every frame and task on the bridge): only the
//   items whose text or kind changed since the last exchange, each as the
//   kind it was written with (SetInt: JSON integer, SetFloat: JSON number,
//   text: JSON string). Keys nobody changed keep OBS's value and type as
//   they are, so a value of an unexpected type is never rewritten or lost.
// - OBS's settings are the whole truth each time they come (OBS hands its
//   whole object to every update, and its Defaults button, undo and
//   remote controls replace it): a key OBS no longer holds leaves the
//   element, and OBS's defaults count as its values. The endpoint's keys
//   ("innerId", "baseSizeCX"/"baseSizeCY", "cx"/"cy") are the plug-in's
//   once it has them: OBS's value is taken only while the element has
//   none, and one OBS drops or changes is written back.
// - "RandomForeColor", the engine's colour of the moment, stays in the
//   element: it changes with every comment and is no setting to save.
//
// Bridge thread only, after construction.
#pragma once

#include <map>
#include <string>

#include <obs_host.h>
#include <obs-data.h>

namespace miravo_obs {

class SettingsMirror {
 public:
  // Reads `settings` (OBS's) into a fresh element; `logName` names the
  // source in log lines.
  SettingsMirror(obs_data_t* settings, std::string logName);
  ~SettingsMirror();

  XElement* Element() { return element; }
  XElement* Data() { return data; }

  // OBS's settings changed (`whole`: OBS's whole object with its
  // defaults, as WholeSettings gives it): takes the keys whose value differs from the last exchange and
  // drops the keys OBS no longer holds. True when the element changed.
  bool TakeFromObs(obs_data_t* whole);
  // The items written since the last exchange, as a delta for
  // obs_source_update; null when nothing changed.
  obs_data_t* ChangesForObs();

  // The "cx"/"cy" the source is drawn at when both are set and in
  // 1..16384; false otherwise (a value outside gets one log line).
  bool DrawSize(float& cx, float& cy);

 private:
  struct Seen {
    obs_host::ValueKind kind;
    obs_host::WideString value;
    bool operator==(const Seen& o) const { return kind == o.kind && value == o.value; }
  };
  using SeenMap = std::map<std::string, Seen>;
  bool TakeItem(obs_data_item_t* item);
  bool DropKey(const std::string& key);
  void Collect(XElement* from, bool sizeOnly, SeenMap& into);

  XConfig config;
  XElement* element = nullptr;
  XElement* data = nullptr;
  SeenMap exchanged;  // "cx"/"cy" and the data keys, as last exchanged
  std::string logName;
  std::string lastBadSize;
};

}  // namespace miravo_obs
