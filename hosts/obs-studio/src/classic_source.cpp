#include "classic_source.h"

#include <math.h>

#include <obs_host.h>
#include <source_driver.h>

#include "settings_mirror.h"
#include "host_libobs.h"

namespace miravo_obs {
namespace {

constexpr float kMaxSide = 16384.0f;

// The class's callbacks as registered (the layer's table keeps entries in
// order); a copy, so nothing here points into the table.
obs_host::SourceClass ClassAt(size_t index) {
  const std::vector<obs_host::SourceClass> classes = obs_host::RegisteredClasses();
  return index < classes.size() ? classes[index] : obs_host::SourceClass{};
}

}  // namespace

std::vector<ClassicClass> ClassicClasses() {
  std::vector<ClassicClass> out;
  const std::vector<obs_host::SourceClass> classes = obs_host::RegisteredClasses();
  for (size_t i = 0; i < classes.size(); ++i)
    out.push_back(ClassicClass{obs_host::ToUtf8(classes[i].displayName), i});
  return out;
}

ClassicSource::ClassicSource(size_t index, obs_data_t* settings, std::string logName)
    : mirror(std::make_unique<SettingsMirror>(settings, std::move(logName))) {
  const obs_host::SourceClass cls = ClassAt(index);
  create = cls.create;
  configure = cls.configure;
}

ClassicSource::~ClassicSource() {
  if (!object) return;
  scene->EndScene();
  scene.reset();
  delete object;
}

bool ClassicSource::Create() {
  if (!create) return false;
  object = create(mirror->Data());
  if (object) scene = std::make_unique<obs_host::SourceDriver>(*object);
  return object != nullptr;
}

void ClassicSource::SceneBegin() {
  if (scene) scene->BeginScene();
}

void ClassicSource::SceneEnd() {
  if (scene) scene->EndScene();
}

void ClassicSource::Frame(Picture& picture) {
  if (!object) return;
  object->PrepareFrame();
  float width, height;
  DrawSize(width, height);
  PictureRecorder recorder(picture);
  object->Render(Vect2(0, 0), Vect2(width, height));
}

bool ClassicSource::HasConfigure() const { return configure != nullptr; }

bool ClassicSource::Configure() {
  if (!object || !configure) return false;
  const bool applied = configure(mirror->Element(), false);
  if (applied) object->ReloadSettings();
  return applied;
}

void ClassicSource::TakeFromObs(obs_data_t* settings) {
  if (mirror->TakeFromObs(settings) && object) object->ReloadSettings();
}

obs_data_t* ClassicSource::ChangesForObs() { return mirror->ChangesForObs(); }

void ClassicSource::DrawSize(float& width, float& height) {
  if (mirror->DrawSize(width, height)) return;
  width = height = 0;
  if (!object) return;
  const Vect2 size = object->GetSize();
  if (std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 0 && size.y >= 0 &&
      size.x <= kMaxSide && size.y <= kMaxSide) {
    width = size.x;
    height = size.y;
  }
}

}  // namespace miravo_obs
