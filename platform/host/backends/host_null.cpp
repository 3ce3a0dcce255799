#include "host_null.h"

#include <new>

namespace obs_host {
namespace {

constexpr unsigned kMaxTextureSide = 16384;

class NullTexture final : public Texture {
 public:
  NullTexture(unsigned w, unsigned h) : width(w), height(h) {}
  DWORD Width() const override { return width; }
  DWORD Height() const override { return height; }
  void SetImage(void*, GSImageFormat, UINT) override {}

 private:
  const unsigned width, height;
};

class NullGraphics final : public GraphicsSystem {
 public:
  constexpr NullGraphics() = default;
  Texture* CreateTexture(unsigned int width, unsigned int height, GSColorFormat colorFormat,
                         void*, BOOL, BOOL) override {
    if (colorFormat != GS_BGRA || width == 0 || height == 0 || width > kMaxTextureSide ||
        height > kMaxTextureSide)
      return nullptr;
    return new (std::nothrow) NullTexture(width, height);
  }
  void DrawSprite(Texture*, DWORD, float, float, float, float) override {}
};

// Never destroyed: a plug-in may still draw while the process exits.
union GraphicsHolder {
  NullGraphics graphics;
  constexpr GraphicsHolder() : graphics() {}
  ~GraphicsHolder() {}
} holder;

}  // namespace

Backend NullBackend() {
  Backend backend;
  backend.name = "null";
  backend.graphics = &holder.graphics;
  return backend;
}

}  // namespace obs_host
