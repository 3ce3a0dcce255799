#include "host_libobs_gpu.h"

#include <math.h>

#include <obs-module.h>

namespace miravo_obs {

void GpuPicture::Draw(const PublishedPicture& published) {
  if (!held || published.Version() != version) {
    uint64_t taken = 0;
    const Picture picture = published.Take(&taken);
    TakePicture(picture);
    version = taken;
    held = true;
  }
  if (shown == 0) return;
  gs_effect_t* base = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  if (base != effect) {
    effect = base;
    image = gs_effect_get_param_by_name(effect, "image");
  }
  for (size_t i = 0; i < shown; ++i) {
    const Slot& slot = slots[i];
    if (!slot.visible) continue;
    gs_load_vertexbuffer(slot.vertices);
    gs_load_indexbuffer(nullptr);
    gs_effect_set_texture(image, slot.texture);
    while (gs_effect_loop(effect, "Draw")) gs_draw(GS_TRISTRIP, 0, 0);
  }
}

void GpuPicture::TakePicture(const Picture& picture) {
  ++takes;
  if (slots.size() < picture.size()) slots.resize(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) {
    Slot& slot = slots[i];
    if (slot.serial != picture[i].image->serial) Upload(slot, *picture[i].image);
    PlaceSprite(slot, picture[i]);
  }
  shown = picture.size();
}

void GpuPicture::Upload(Slot& slot, const PixelBuffer& buffer) {
  const uint8_t* bits = buffer.pixels.data();
  if (slot.texture && slot.width == buffer.width && slot.height == buffer.height) {
    gs_texture_set_image(slot.texture, bits, buffer.width * 4, false);
  } else {
    if (slot.texture) gs_texture_destroy(slot.texture);
    slot.texture = gs_texture_create(buffer.width, buffer.height, GS_BGRA, 1, &bits, GS_DYNAMIC);
    slot.width = buffer.width;
    slot.height = buffer.height;
  }
  slot.serial = slot.texture ? buffer.serial : 0;
  ++uploads;
}

// The sprite's quad in the source's coordinates, as gs_draw_sprite lays
// one out (a triangle strip: top left, top right, bottom left, bottom
// right), at whole-pixel sizes; mirrored corners flip the texture.
void GpuPicture::PlaceSprite(Slot& slot, const SpriteDraw& draw) {
  const float left = fminf(draw.x, draw.x2), top = fminf(draw.y, draw.y2);
  const float width = roundf(fabsf(draw.x2 - draw.x)), height = roundf(fabsf(draw.y2 - draw.y));
  uint32_t flip = 0;
  if (draw.x2 < draw.x) flip |= GS_FLIP_U;
  if (draw.y2 < draw.y) flip |= GS_FLIP_V;
  slot.visible = slot.texture && width >= 0.5f && height >= 0.5f;
  if (!slot.visible) return;
  const float right = left + width, bottom = top + height;
  if (slot.vertices && slot.left == left && slot.top == top && slot.right == right &&
      slot.bottom == bottom && slot.flip == flip)
    return;
  if (!slot.vertices) {
    gs_vb_data* data = gs_vbdata_create();
    data->num = 4;
    data->points = static_cast<vec3*>(bzalloc(sizeof(vec3) * 4));
    data->num_tex = 1;
    data->tvarray = static_cast<gs_tvertarray*>(bzalloc(sizeof(gs_tvertarray)));
    data->tvarray[0].width = 2;
    data->tvarray[0].array = bzalloc(sizeof(vec2) * 4);
    slot.vertices = gs_vertexbuffer_create(data, GS_DYNAMIC);
    if (!slot.vertices) {
      slot.visible = false;
      return;
    }
  }
  gs_vb_data* data = gs_vertexbuffer_get_data(slot.vertices);
  vec3_set(data->points, left, top, 0.0f);
  vec3_set(data->points + 1, right, top, 0.0f);
  vec3_set(data->points + 2, left, bottom, 0.0f);
  vec3_set(data->points + 3, right, bottom, 0.0f);
  const float u0 = (flip & GS_FLIP_U) ? 1.0f : 0.0f, v0 = (flip & GS_FLIP_V) ? 1.0f : 0.0f;
  vec2* uv = static_cast<vec2*>(data->tvarray[0].array);
  vec2_set(uv, u0, v0);
  vec2_set(uv + 1, 1.0f - u0, v0);
  vec2_set(uv + 2, u0, 1.0f - v0);
  vec2_set(uv + 3, 1.0f - u0, 1.0f - v0);
  gs_vertexbuffer_flush(slot.vertices);
  slot.left = left;
  slot.top = top;
  slot.right = right;
  slot.bottom = bottom;
  slot.flip = flip;
}

void GpuPicture::Release() {
  for (Slot& slot : slots) {
    if (slot.texture) gs_texture_destroy(slot.texture);
    if (slot.vertices) gs_vertexbuffer_destroy(slot.vertices);
  }
  slots.clear();
  shown = 0;
  held = false;
  effect = nullptr;
  image = nullptr;
}

}  // namespace miravo_obs
