#include "source_driver.h"

namespace obs_host {

void SourceDriver::BeginScene() {
  if (begun) return;
  begun = true;
  source.SceneBegin();
  source.ReloadSettings();
}

void SourceDriver::EndScene() {
  if (!begun) return;
  begun = false;
  source.SceneEnd();
}

}  // namespace obs_host
