// Writes the host's canvas (straight-alpha BGRA) as a PNG file.
#pragma once

#include <stdint.h>

#include <string>

namespace scene_host {

// `pixels`: height rows of width * 4 bytes, B G R A, straight alpha.
// Returns why it failed, or empty.
std::string WriteCanvasPng(const uint8_t* pixels, int width, int height, const std::string& path);

}  // namespace scene_host
