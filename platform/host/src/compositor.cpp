// The host's graphics system for a headless host: textures live in memory
// and DrawSprite composites them into a CPU frame buffer (the canvas) with
// source-over blending of straight alpha, nearest-pixel scaling and a
// multiplicative tint. No shaders, no mip maps, no GPU: only what drawing
// this plug-in's sprites needs.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "call_record.h"
#include "graphics_state.h"
#include "host_log.h"
#include "sprite_blend.h"

namespace obs_host {
namespace detail {

Texture* CreateHostTexture(unsigned width, unsigned height, GSColorFormat format, void* bits,
                           BOOL buildMipMaps, BOOL isStatic);

namespace {

constexpr int kDefaultCanvasWidth = 1280;
constexpr int kDefaultCanvasHeight = 720;
constexpr int kMaxCanvasSide = 16384;
// Sprite corners beyond this are refused: they cannot be meant and their
// pixel arithmetic must stay far from overflow.
constexpr double kMaxCoordinate = 16777216.0;

void Fill(GraphicsState& g, uint32_t argb) {
  uint8_t px[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                   static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
  for (size_t i = 0; i < g.canvas.size(); i += 4) memcpy(&g.canvas[i], px, 4);
}

inline uint32_t Tint(uint32_t channel, uint32_t factor) { return (channel * factor + 127) / 255; }

class HostGraphics final : public GraphicsSystem {
 public:
  constexpr HostGraphics() = default;
  Texture* CreateTexture(unsigned int width, unsigned int height, GSColorFormat colorFormat,
                         void* bits, BOOL buildMipMaps, BOOL isStatic) override {
    return CreateHostTexture(width, height, colorFormat, bits, buildMipMaps, isStatic);
  }
  void DrawSprite(Texture* texture, DWORD color, float x, float y, float x2,
                  float y2) override;
};

// Pixel centres inside [lo, hi) are covered: the span [first, end).
void CoveredSpan(double lo, double hi, int limit, long long& first, long long& end) {
  first = static_cast<long long>(ceil(lo - 0.5));
  end = static_cast<long long>(ceil(hi - 0.5));
  if (first < 0) first = 0;
  if (end > limit) end = limit;
}

void HostGraphics::DrawSprite(Texture* texture, DWORD color, float x, float y, float x2,
                              float y2) {
  RecordSpriteDrawn({texture, color, x, y, x2, y2});
  if (!texture) {
    HostComplaint("GraphicsSystem::DrawSprite: ignored: no texture");
    return;
  }
  const float corners[4] = {x, y, x2, y2};
  for (float c : corners) {
    if (!std::isfinite(c) || fabs(static_cast<double>(c)) > kMaxCoordinate) {
      HostComplaint("GraphicsSystem::DrawSprite: ignored: corner (%g, %g)-(%g, %g) is out of range",
                    x, y, x2, y2);
      return;
    }
  }
  GraphicsState& g = Graphics();
  std::unique_lock<std::mutex> lock(g.mutex);
  if (!g.live.count(texture)) {
    lock.unlock();
    HostComplaint("GraphicsSystem::DrawSprite: ignored: not a live texture of this host");
    return;
  }
  const HostTexture& tex = *static_cast<const HostTexture*>(texture);
  const double left = std::min<double>(x, x2), right = std::max<double>(x, x2);
  const double top = std::min<double>(y, y2), bottom = std::max<double>(y, y2);
  if (right - left <= 0 || bottom - top <= 0) return;
  const bool flipX = x2 < x, flipY = y2 < y;
  long long px0, px1, py0, py1;
  CoveredSpan(left, right, g.canvasWidth, px0, px1);
  CoveredSpan(top, bottom, g.canvasHeight, py0, py1);
  if (px0 >= px1 || py0 >= py1) return;

  const int texW = static_cast<int>(tex.width), texH = static_cast<int>(tex.height);
  const size_t canvasPitch = static_cast<size_t>(g.canvasWidth) * 4;
  const size_t texPitch = static_cast<size_t>(texW) * 4;
  const bool untinted = color == 0xFFFFFFFFu;
  const bool oneToOne = untinted && !flipX && !flipY && left == floor(left) &&
                        top == floor(top) && right - left == texW && bottom - top == texH;

  if (oneToOne) {
    // Texture pixel (i, j) lands on canvas pixel (left + i, top + j).
    const long long offX = static_cast<long long>(left), offY = static_cast<long long>(top);
    const size_t count = static_cast<size_t>(px1 - px0);
    for (long long py = py0; py < py1; ++py) {
      const uint8_t* s = tex.pixels.data() + static_cast<size_t>(py - offY) * texPitch +
                         static_cast<size_t>(px0 - offX) * 4;
      uint8_t* d = g.canvas.data() + static_cast<size_t>(py) * canvasPitch +
                   static_cast<size_t>(px0) * 4;
      BlendRow(d, s, count);
    }
    return;
  }

  // Nearest texture pixel to each covered pixel centre, per column and row.
  std::vector<int> columns(static_cast<size_t>(px1 - px0));
  const double scaleX = texW / (right - left), scaleY = texH / (bottom - top);
  for (long long px = px0; px < px1; ++px) {
    long long sx = static_cast<long long>(floor((px + 0.5 - left) * scaleX));
    sx = std::clamp<long long>(sx, 0, texW - 1);
    columns[static_cast<size_t>(px - px0)] = static_cast<int>(flipX ? texW - 1 - sx : sx);
  }
  std::vector<uint8_t> sampled(columns.size() * 4);
  const uint32_t ta = color >> 24, tr = (color >> 16) & 0xFF, tg = (color >> 8) & 0xFF,
                 tb = color & 0xFF;
  for (long long py = py0; py < py1; ++py) {
    long long sy = static_cast<long long>(floor((py + 0.5 - top) * scaleY));
    sy = std::clamp<long long>(sy, 0, texH - 1);
    if (flipY) sy = texH - 1 - sy;
    const uint8_t* row = tex.pixels.data() + static_cast<size_t>(sy) * texPitch;
    uint8_t* d = g.canvas.data() + static_cast<size_t>(py) * canvasPitch +
                 static_cast<size_t>(px0) * 4;
    // The row's source pixels, sampled and tinted, then blended as one.
    uint8_t* px = sampled.data();
    for (size_t i = 0; i < columns.size(); ++i, px += 4) {
      const uint8_t* s = row + static_cast<size_t>(columns[i]) * 4;
      if (untinted) {
        memcpy(px, s, 4);
      } else {
        px[0] = static_cast<uint8_t>(Tint(s[0], tb));
        px[1] = static_cast<uint8_t>(Tint(s[1], tg));
        px[2] = static_cast<uint8_t>(Tint(s[2], tr));
        px[3] = static_cast<uint8_t>(Tint(s[3], ta));
      }
    }
    BlendRow(d, sampled.data(), columns.size());
  }
}

union GraphicsHolder {
  HostGraphics graphics;
  constexpr GraphicsHolder() : graphics() {}
  ~GraphicsHolder() {}
} holder;

}  // namespace

GraphicsState& Graphics() {
  static GraphicsState* state = [] {
    GraphicsState* s = new GraphicsState;  // never destroyed: used at exit
    s->canvasWidth = kDefaultCanvasWidth;
    s->canvasHeight = kDefaultCanvasHeight;
    s->canvas.resize(static_cast<size_t>(s->canvasWidth) * s->canvasHeight * 4);
    Fill(*s, 0xFF000000u);
    return s;
  }();
  return *state;
}

}  // namespace detail

void SetCanvasSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > detail::kMaxCanvasSide ||
      height > detail::kMaxCanvasSide) {
    detail::HostComplaint("SetCanvasSize: ignored: %dx%d is outside 1..%d", width, height,
                          detail::kMaxCanvasSide);
    return;
  }
  detail::GraphicsState& g = detail::Graphics();
  std::unique_lock<std::mutex> lock(g.mutex);
  try {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    g.canvas.swap(pixels);
  } catch (const std::bad_alloc&) {
    lock.unlock();
    detail::HostComplaint("SetCanvasSize: ignored: no memory for %dx%d", width, height);
    return;
  }
  g.canvasWidth = width;
  g.canvasHeight = height;
  detail::Fill(g, 0xFF000000u);
}

int CanvasWidth() {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.canvasWidth;
}

int CanvasHeight() {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.canvasHeight;
}

void ClearCanvas(uint32_t argb) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  detail::Fill(g, argb);
}

const uint8_t* CanvasPixels() {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.canvas.data();
}

uint32_t CanvasPixel(int x, int y) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (x < 0 || y < 0 || x >= g.canvasWidth || y >= g.canvasHeight) return 0;
  const uint8_t* p = g.canvas.data() + (static_cast<size_t>(y) * g.canvasWidth + x) * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SetGraphicsBackend(GraphicsSystem* graphics) {
  GS = graphics ? graphics : &detail::holder.graphics;
}

}  // namespace obs_host

GraphicsSystem::~GraphicsSystem() {}

GraphicsSystem* GS = &obs_host::detail::holder.graphics;
