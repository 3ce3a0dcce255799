// Saves what an X window shows (the root window when no id is given: the
// whole screen) as a PNG file, on the display named by DISPLAY.
//
//   x-window-png FILE [WINDOW_ID]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: x-window-png FILE [WINDOW_ID]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x-window-png: cannot open the display\n");
    return 2;
  }
  Window window = argc == 3 ? std::strtoul(argv[2], nullptr, 0) : DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "x-window-png: no window %s\n", argv[2]);
    XCloseDisplay(display);
    return 2;
  }
  cairo_surface_t* source = cairo_xlib_surface_create(display, window, attributes.visual,
                                                      attributes.width, attributes.height);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(image, argv[1]);
  cairo_surface_destroy(image);
  cairo_surface_destroy(source);
  XCloseDisplay(display);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "x-window-png: %s: %s\n", argv[1], cairo_status_to_string(status));
    return 2;
  }
  return 0;
}
