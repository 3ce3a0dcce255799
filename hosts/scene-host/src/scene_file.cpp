#include "scene_file.h"

#include <obs_host.h>

#include <cmath>

#include "host_log.h"

namespace scene_host {

namespace {

constexpr float kMaxCoordinate = 100000.0f;

bool ReadCoordinate(XElement* element, CTSTR key, float* value, const std::string& owner) {
  if (!element->HasItem(key)) return false;
  float read = element->GetFloat(key, NAN);
  if (!std::isfinite(read) || std::fabs(read) > kMaxCoordinate) {
    HostLog("scene-host: " + owner + ": \"" + obs_host::ToUtf8(key) +
            "\" is not a usable number; ignored");
    return false;
  }
  *value = read;
  return true;
}

int ReadCanvasSide(XElement* canvas, CTSTR key, int fallback) {
  if (!canvas || !canvas->HasItem(key)) return fallback;
  int value = canvas->GetInt(key, 0);
  if (value < 1 || value > kMaxCanvasSide) {
    HostLog("scene-host: canvas \"" + obs_host::ToUtf8(key) + "\" must be 1 to " +
            std::to_string(kMaxCanvasSide) + "; using " + std::to_string(fallback));
    return fallback;
  }
  return value;
}

}  // namespace

void ReadSourceSize(SceneSource& source) {
  float cx = 0.0f, cy = 0.0f;
  const std::string owner = "source \"" + source.name + "\"";
  bool hasCx = ReadCoordinate(source.element, TEXT("cx"), &cx, owner);
  bool hasCy = ReadCoordinate(source.element, TEXT("cy"), &cy, owner);
  source.hasSize = hasCx && hasCy && cx > 0.0f && cy > 0.0f;
  if (source.hasSize) {
    source.cx = cx;
    source.cy = cy;
  }
}

SceneLayout ReadSceneLayout(XElement* root) {
  SceneLayout layout;
  if (!root) return layout;
  XElement* canvas = root->GetElement(TEXT("canvas"));
  layout.width = ReadCanvasSide(canvas, TEXT("width"), kDefaultCanvasWidth);
  layout.height = ReadCanvasSide(canvas, TEXT("height"), kDefaultCanvasHeight);

  XElement* sources = root->GetElement(TEXT("sources"));
  if (!sources) {
    HostLog("scene-host: the scene has no \"sources\" element");
    return layout;
  }
  for (DWORD i = 0; i < sources->NumElements(); ++i) {
    XElement* element = sources->GetElementByID(i);
    if (!element) continue;
    SceneSource source;
    source.element = element;
    source.name = obs_host::ToUtf8(element->GetName() ? element->GetName() : TEXT(""));
    CTSTR className = element->GetString(TEXT("class"), TEXT(""));
    source.className = className ? className : TEXT("");
    const std::string owner = "source \"" + source.name + "\"";
    ReadCoordinate(element, TEXT("x"), &source.x, owner);
    ReadCoordinate(element, TEXT("y"), &source.y, owner);
    ReadSourceSize(source);
    layout.sources.push_back(std::move(source));
  }
  return layout;
}

}  // namespace scene_host
