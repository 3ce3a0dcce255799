// Source-over blending of straight-alpha BGRA pixels, the compositor's inner
// loop. Results are exact to rounding and do not depend on the path taken:
// the vector path serves pixels over an opaque destination (the usual
// frame) and skips transparent and copies opaque source pixels; anything
// else takes the per-pixel formula.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace obs_host {
namespace detail {

// Blends one source pixel (channels b, g, r, a) onto `d`.
void BlendPixel(uint8_t* d, uint32_t sb, uint32_t sg, uint32_t sr, uint32_t sa);

// Blends `count` source pixels onto as many destination pixels.
void BlendRow(uint8_t* destination, const uint8_t* source, size_t count);

}  // namespace detail
}  // namespace obs_host
