// The classic side of one source: the plug-in's object on its settings
// element, and the classes the plug-in registered. Everything here runs on
// the bridge thread; the libobs side (obs_source_type.cpp) sees only this
// header, which names no classic type.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <obs-data.h>

#include "host_libobs_picture.h"

class ImageSource;
class XElement;

namespace obs_host {
class SourceDriver;
}

namespace miravo_obs {

class SettingsMirror;

struct ClassicClass {
  std::string displayName;  // UTF-8
  size_t index = 0;
};

// The classes registered so far, in order.
std::vector<ClassicClass> ClassicClasses();

class ClassicSource {
 public:
  // Takes OBS's settings into a fresh element (no classic call yet).
  ClassicSource(size_t classIndex, obs_data_t* settings, std::string logName);
  // SceneEnd when begun, then the plug-in's destructor.
  ~ClassicSource();
  ClassicSource(const ClassicSource&) = delete;
  ClassicSource& operator=(const ClassicSource&) = delete;

  // The class's create callback on the element's "data". False when it
  // made nothing.
  bool Create();
  bool Created() const { return object != nullptr; }
  // SceneBegin, then ReloadSettings (the classic host's order).
  void SceneBegin();
  void SceneEnd();
  // PrepareFrame, then Render at (0, 0) and DrawSize, into `picture`.
  void Frame(Picture& picture);
  // The class's configure callback on the element; when applied, the
  // object reloads its settings. True when applied.
  bool Configure();
  bool HasConfigure() const;
  // OBS's settings changed: takes them and reloads when any value did.
  void TakeFromObs(obs_data_t* settings);
  // What the plug-in and the engine wrote since the last call, for
  // obs_source_update (null: nothing).
  obs_data_t* ChangesForObs();
  // "cx"/"cy" when set and in range, else the object's own size (0x0
  // before Create).
  void DrawSize(float& width, float& height);

 private:
  ImageSource* (*create)(XElement*) = nullptr;
  bool (*configure)(XElement*, bool) = nullptr;
  std::unique_ptr<SettingsMirror> mirror;
  ImageSource* object = nullptr;
  std::unique_ptr<obs_host::SourceDriver> scene;  // once the object is made
};

}  // namespace miravo_obs
