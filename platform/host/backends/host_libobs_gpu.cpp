#include "host_libobs_gpu.h"

#include <math.h>

#include <obs-module.h>

namespace miravo_obs {

void GpuPicture::Draw(const Picture& picture) {
  if (slots.size() < picture.size()) slots.resize(picture.size());
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_eparam_t* image = gs_effect_get_param_by_name(effect, "image");
  for (size_t i = 0; i < picture.size(); ++i) {
    const SpriteDraw& draw = picture[i];
    Slot& slot = slots[i];
    const PixelBuffer& buffer = *draw.image;
    if (slot.serial != buffer.serial) {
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
    }
    if (!slot.texture) continue;
    const float left = fminf(draw.x, draw.x2), top = fminf(draw.y, draw.y2);
    const float width = fabsf(draw.x2 - draw.x), height = fabsf(draw.y2 - draw.y);
    if (width < 0.5f || height < 0.5f) continue;
    uint32_t flip = 0;
    if (draw.x2 < draw.x) flip |= GS_FLIP_U;
    if (draw.y2 < draw.y) flip |= GS_FLIP_V;
    gs_matrix_push();
    gs_matrix_translate3f(left, top, 0.0f);
    gs_effect_set_texture(image, slot.texture);
    while (gs_effect_loop(effect, "Draw"))
      gs_draw_sprite(slot.texture, flip, static_cast<uint32_t>(lroundf(width)),
                     static_cast<uint32_t>(lroundf(height)));
    gs_matrix_pop();
  }
}

void GpuPicture::Release() {
  for (Slot& slot : slots)
    if (slot.texture) gs_texture_destroy(slot.texture);
  slots.clear();
}

}  // namespace miravo_obs
