// The compositor backend (host_compositor.h): CPU textures and a frame
// buffer. One lock guards the canvas, every texture's pixels and the set of
// live textures; log lines and the record are written outside it.
#include "host_compositor.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_set>

#include "call_record.h"
#include "host_compositor_blend.h"
#include "host_log.h"

namespace obs_host {
namespace detail {
namespace {

// At this limit a texture takes 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr unsigned kMaxTextureSide = 16384;
constexpr int kDefaultCanvasWidth = 1280;
constexpr int kDefaultCanvasHeight = 720;
constexpr int kMaxCanvasSide = 16384;
// Sprite corners beyond this are refused: they cannot be meant and their
// pixel arithmetic must stay far from overflow.
constexpr double kMaxCoordinate = 16777216.0;

// A CPU texture: width * height BGRA pixels, straight alpha, tightly packed.
class HostTexture final : public Texture {
 public:
  HostTexture(unsigned width, unsigned height);
  ~HostTexture() override;
  DWORD Width() const override { return width; }
  DWORD Height() const override { return height; }
  // Copies the caller's rows into `pixels`, so `bits` need not outlive the call. A refused image
  // leaves the old pixels as they were.
  void SetImage(void* bits, GSImageFormat format, UINT pitch) override;

  const unsigned width, height;
  std::vector<uint8_t> pixels;  // guarded by GraphicsState::mutex
};

// What the lock guards. `canvas` holds canvasWidth * canvasHeight * 4 bytes whenever the mutex is
// free, so a change of size must replace all three under one lock.
struct GraphicsState {
  std::mutex mutex;
  int canvasWidth = 0, canvasHeight = 0;
  std::vector<uint8_t> canvas;  // BGRA, straight alpha
  // Addresses only, not owned. A pointer from a caller is looked up here before it is cast to
  // HostTexture or read.
  std::unordered_set<const Texture*> live;
  // Creations still to be failed on purpose; see FailTextureCreation.
  int failTextures = 0;
};

// Splits 0xAARRGGBB into B, G, R, A bytes, so 0xFF000000 becomes 0, 0, 0, 255. Except while the
// state is first being made, the caller holds the mutex.
void Fill(GraphicsState& g, uint32_t argb) {
  uint8_t px[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                   static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
  for (size_t i = 0; i < g.canvas.size(); i += 4) memcpy(&g.canvas[i], px, 4);
}

// Scales a channel by factor / 255, rounded to nearest: 200 by 128 gives 25727 / 255 = 100. A
// factor of 255 leaves the channel unchanged.
inline uint32_t Tint(uint32_t channel, uint32_t factor) { return (channel * factor + 127) / 255; }

// Made on first use with the default canvas.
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

// Pixels start as zeros, which is transparent black. The cast widens the product before it is
// multiplied out.
HostTexture::HostTexture(unsigned w, unsigned h)
    : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}

HostTexture::~HostTexture() {
  {
    GraphicsState& g = Graphics();
    std::lock_guard<std::mutex> lock(g.mutex);
    // Taking the lock makes a draw in progress finish first. The pixels are freed only after this
    // body, when the address is no longer in the set and no new draw can find it.
    g.live.erase(this);
  }
  RecordTextureDestroyed(this);
}

void HostTexture::SetImage(void* bits, GSImageFormat format, UINT pitch) {
  // Recorded before the checks, so ignored calls show up in the record too.
  RecordImageSet({this, static_cast<int>(format), pitch});
  if (!bits) {
    HostComplaint("Texture::SetImage: ignored: no pixels");
    return;
  }
  if (format != GS_IMAGEFORMAT_BGRA) {
    HostComplaint("Texture::SetImage: ignored: image format %d is not BGRA (9)",
                  static_cast<int>(format));
    return;
  }
  size_t rowBytes = static_cast<size_t>(width) * 4;
  if (pitch < rowBytes) {
    HostComplaint("Texture::SetImage: ignored: pitch %u is below the row size %llu", pitch,
                  static_cast<unsigned long long>(rowBytes));
    return;
  }
  GraphicsState& g = Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  const uint8_t* source = static_cast<const uint8_t*>(bits);
  // Without padding the rows are contiguous and one copy does. Otherwise each row is copied alone:
  // at width 3 and pitch 16, 12 bytes are taken and 4 skipped. Padding after the last row is never
  // read.
  if (pitch == rowBytes) {
    memcpy(pixels.data(), source, rowBytes * height);
    return;
  }
  for (unsigned y = 0; y < height; ++y)
    memcpy(pixels.data() + rowBytes * y, source + static_cast<size_t>(pitch) * y, rowBytes);
}

// CreateTexture: bad arguments and injected faults give null, with a log
// line; the call is recorded either way.
Texture* CreateHostTexture(unsigned width, unsigned height, GSColorFormat format, void* bits,
                           BOOL buildMipMaps, BOOL isStatic) {
  // The texture is null here and filled in at the end, so that refused and failed calls are
  // recorded through the same path.
  TextureCreated event{nullptr,      width,          height, static_cast<int>(format),
                       bits != nullptr, buildMipMaps != 0, isStatic != 0};
  HostTexture* texture = nullptr;
  if (format != GS_BGRA) {
    HostComplaint("GraphicsSystem::CreateTexture: refused: colour format %d is not BGRA (6)",
                  static_cast<int>(format));
  } else if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    HostComplaint("GraphicsSystem::CreateTexture: refused: size %ux%u is outside 1..%u",
                  width, height, kMaxTextureSide);
  } else {
    GraphicsState& g = Graphics();
    bool fail = false;
    {
      std::lock_guard<std::mutex> lock(g.mutex);
      // Only a call whose arguments passed uses up an injected failure; a refused one returns null
      // without lowering the count.
      if (g.failTextures > 0) {
        --g.failTextures;
        fail = true;
      }
    }
    if (!fail) {
      try {
        // Allocating and clearing up to 1 GiB happens outside the lock, so other threads can go on
        // drawing.
        texture = new HostTexture(width, height);
      } catch (const std::bad_alloc&) {
        texture = nullptr;
      }
      if (!texture) {
        HostComplaint("GraphicsSystem::CreateTexture: out of memory for %ux%u", width, height);
      } else {
        // `bits` must hold width * height * 4 tightly packed bytes, as no pitch is given. No lock
        // is needed, since no other thread has the texture yet.
        if (bits) memcpy(texture->pixels.data(), bits, texture->pixels.size());
        std::lock_guard<std::mutex> lock(g.mutex);
        try {
          g.live.insert(texture);
        } catch (const std::bad_alloc&) {
          // Untracked it cannot be drawn, but it can still be deleted.
        }
      }
    }
  }
  event.texture = texture;
  RecordTextureCreated(event);
  return texture;
}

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
    // This must come before any conversion to an integer, which is undefined for NaN, infinity and
    // values out of range.
    if (!std::isfinite(c) || fabs(static_cast<double>(c)) > kMaxCoordinate) {
      HostComplaint("GraphicsSystem::DrawSprite: ignored: corner (%g, %g)-(%g, %g) is out of range",
                    x, y, x2, y2);
      return;
    }
  }
  GraphicsState& g = Graphics();
  // Held until the blending is done, so that neither the texture nor the canvas can be freed or
  // resized midway.
  std::unique_lock<std::mutex> lock(g.mutex);
  // The pointer is only compared by address here; it may be dangling, so nothing is read through
  // it until it is found.
  if (!g.live.count(texture)) {
    lock.unlock();
    HostComplaint("GraphicsSystem::DrawSprite: ignored: not a live texture of this host");
    return;
  }
  const HostTexture& tex = *static_cast<const HostTexture*>(texture);
  // Corners may come in either order. They are sorted for coverage, and the order is kept in flipX
  // and flipY to mirror the sampling.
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
  // Whole-pixel position, equal size, no mirroring and no tint: rows can then be blended straight
  // from the texture without sampling.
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
  // Texture pixels per canvas pixel. A 4-pixel texture drawn 2 wide has scale 2, so centres 0.5
  // and 1.5 pick columns 1 and 3, or 2 and 0 when mirrored.
  const double scaleX = texW / (right - left), scaleY = texH / (bottom - top);
  for (long long px = px0; px < px1; ++px) {
    long long sx = static_cast<long long>(floor((px + 0.5 - left) * scaleX));
    // Guards against floating-point rounding that would put an edge centre just outside the
    // texture.
    sx = std::clamp<long long>(sx, 0, texW - 1);
    columns[static_cast<size_t>(px - px0)] = static_cast<int>(flipX ? texW - 1 - sx : sx);
  }
  // One row of scratch, overwritten for each canvas row.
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
        // Alpha is tinted as well, so a colour with alpha below 255 fades the whole sprite.
        px[3] = static_cast<uint8_t>(Tint(s[3], ta));
      }
    }
    BlendRow(d, sampled.data(), columns.size());
  }
}

// The union's empty destructor keeps `graphics` from being destroyed at exit, so the pointer
// handed out stays usable then. The constexpr constructor lets it be initialised before any
// dynamic initialiser runs.
union GraphicsHolder {
  HostGraphics graphics;
  constexpr GraphicsHolder() : graphics() {}
  ~GraphicsHolder() {}
} holder;

}  // namespace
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
    // The new buffer is made before anything changes, so running out of memory leaves the old
    // canvas and its size intact. After the swap `pixels` holds the old buffer and frees it.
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

// The pointer is good until SetCanvasSize next succeeds. The lock covers only fetching it, so the
// caller must keep draws, clears and resizes from running while it reads.
const uint8_t* CanvasPixels() {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.canvas.data();
}

uint32_t CanvasPixel(int x, int y) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  // Outside the canvas the result is 0, the same as for a transparent black pixel.
  if (x < 0 || y < 0 || x >= g.canvasWidth || y >= g.canvasHeight) return 0;
  const uint8_t* p = g.canvas.data() + (static_cast<size_t>(y) * g.canvasWidth + x) * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Replaces any count still pending instead of adding to it; zero or less turns the failures off.
void FailTextureCreation(int count) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.failTextures = count > 0 ? count : 0;
}

// Returns a copy taken under the lock, so later changes to the texture do not show in it.
std::vector<uint8_t> TexturePixels(const Texture* texture) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!texture || !g.live.count(texture)) return {};
  return static_cast<const detail::HostTexture*>(texture)->pixels;
}

int64_t LiveTextureCount() {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  return static_cast<int64_t>(g.live.size());
}

GraphicsSystem* CompositorGraphics() { return &detail::holder.graphics; }

// Sets only the name and the graphics; the other members keep the defaults of Backend.
Backend CompositorBackend() {
  Backend backend;
  backend.name = "compositor";
  backend.graphics = CompositorGraphics();
  return backend;
}

}  // namespace obs_host
