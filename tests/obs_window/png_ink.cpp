// Counts the pixels of a PNG image that are ink of one colour: within a
// tolerance of the colour in every channel, with the image laid over black.
// So a picture with transparency (a source's screenshot) and the same
// picture drawn on a black canvas count alike, edges included.
//
//   png-ink FILE RRGGBB [TOLERANCE]      (default tolerance 40)
//
// Prints "size W H ink N box LEFT TOP RIGHT BOTTOM" (the box holds every ink
// pixel, right and bottom exclusive; 0 0 0 0 when there is none). Exit
// status 2 when the file cannot be read as PNG.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || std::strlen(argv[2]) != 6) {
    std::fprintf(stderr, "usage: png-ink FILE RRGGBB [TOLERANCE]\n");
    return 2;
  }
  unsigned long colour = std::strtoul(argv[2], nullptr, 16);
  int want[3] = {int(colour >> 16) & 255, int(colour >> 8) & 255, int(colour) & 255};
  int tolerance = argc == 4 ? std::atoi(argv[3]) : 40;

  cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "png-ink: %s: %s\n", argv[1],
                 cairo_status_to_string(cairo_surface_status(image)));
    cairo_surface_destroy(image);
    return 2;
  }
  cairo_surface_flush(image);
  int width = cairo_image_surface_get_width(image);
  int height = cairo_image_surface_get_height(image);
  int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);

  long ink = 0;
  int left = width, top = height, right = 0, bottom = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = row[x];
      // Cairo keeps colour premultiplied by alpha: exactly the image over
      // black.
      int got[3] = {int(pixel >> 16) & 255, int(pixel >> 8) & 255, int(pixel) & 255};
      bool close = true;
      for (int c = 0; c < 3 && close; ++c) close = std::abs(got[c] - want[c]) <= tolerance;
      if (!close) continue;
      ++ink;
      if (x < left) left = x;
      if (y < top) top = y;
      if (x + 1 > right) right = x + 1;
      if (y + 1 > bottom) bottom = y + 1;
    }
  }
  if (ink == 0) left = top = right = bottom = 0;
  std::printf("size %d %d ink %ld box %d %d %d %d\n", width, height, ink, left, top, right, bottom);
  cairo_surface_destroy(image);
  return 0;
}
