// The scene a host runs: a canvas size and the scene's sources, read from
// a scene file's root element.
//
//   "canvas":  { "width", "height" }
//   "sources": { "<name>": { "class", "x", "y", "cx", "cy", "data": {...} } }
//
// "class" is either name the source class was registered under; a source
// without "cx"/"cy" is drawn at its own size (GetSize).
#pragma once

#include <string>
#include <vector>

#include "host/OBSApi.h"

namespace scene_host {

constexpr int kDefaultCanvasWidth = 1280;
constexpr int kDefaultCanvasHeight = 720;
constexpr int kMaxCanvasSide = 4096;

struct SceneSource {
  std::string name;
  XElement* element = nullptr;  // the source's element in the scene
  std::basic_string<WCHAR> className;
  float x = 0.0f, y = 0.0f;
  bool hasSize = false;
  float cx = 0.0f, cy = 0.0f;
};

struct SceneLayout {
  int width = kDefaultCanvasWidth;
  int height = kDefaultCanvasHeight;
  std::vector<SceneSource> sources;
};

// Reads the layout; a value that makes no sense is replaced by its default
// with a line in the host log.
SceneLayout ReadSceneLayout(XElement* root);

// Reads "cx"/"cy" of the source's element again (after a configure).
void ReadSourceSize(SceneSource& source);

}  // namespace scene_host
