#include "canvas_png.h"

#include <cairo.h>

#include <vector>

namespace scene_host {

std::string WriteCanvasPng(const uint8_t* pixels, int width, int height,
                           const std::string& path) {
  if (!pixels || width <= 0 || height <= 0) return "the canvas is empty";
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return "the canvas is too wide";
  // Cairo keeps premultiplied native-endian ARGB words.
  std::vector<uint8_t> copy(static_cast<size_t>(stride) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    uint32_t* out = reinterpret_cast<uint32_t*>(copy.data() + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x, in += 4) {
      const uint32_t a = in[3];
      auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = (a << 24) | (premultiply(in[2]) << 16) | (premultiply(in[1]) << 8) |
               premultiply(in[0]);
    }
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      copy.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return why;
  }
  cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return std::string("cannot write \"") + path + "\": " + cairo_status_to_string(status);
  return std::string();
}

}  // namespace scene_host
