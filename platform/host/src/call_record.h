// What the host layer records about the plug-in's calls (see Record in
// obs_host.h). Every function takes the record's own lock; callers may hold
// the graphics or log lock, never the other way round.
#pragma once

#include <string>

#include "obs_host.h"

namespace obs_host {
namespace detail {

void RecordTextureCreated(const TextureCreated& event);
void RecordTextureDestroyed(const Texture* texture);
void RecordImageSet(const ImageSet& event);
void RecordSpriteDrawn(const SpriteDrawn& event);
void RecordMessageBox(MessageBoxShown event);
void RecordWarning(const obs_host::WideString& line);
void RecordLogLine(const obs_host::WideString& line);
void RecordInitColorControl(HINSTANCE instance);

}  // namespace detail
}  // namespace obs_host
