#include "host_compositor_blend.h"

#include <string.h>

#if defined(__SSE2__)
#include <immintrin.h>

#include <cpu_features.h>
#endif

namespace obs_host {
namespace detail {

// Weights are kept scaled by 255 so the result is exact to rounding.
void BlendPixel(uint8_t* d, uint32_t sb, uint32_t sg, uint32_t sr, uint32_t sa) {
  if (sa == 0) return;
  if (sa == 255) {
    d[0] = static_cast<uint8_t>(sb);
    d[1] = static_cast<uint8_t>(sg);
    d[2] = static_cast<uint8_t>(sr);
    d[3] = 255;
    return;
  }
  if (d[3] == 255) {
    // Over an opaque pixel the output weight is constant.
    uint32_t inv = 255 - sa;
    d[0] = static_cast<uint8_t>((sb * sa + d[0] * inv + 127) / 255);
    d[1] = static_cast<uint8_t>((sg * sa + d[1] * inv + 127) / 255);
    d[2] = static_cast<uint8_t>((sr * sa + d[2] * inv + 127) / 255);
    return;
  }
  uint32_t ws = sa * 255;
  uint32_t wd = d[3] * (255 - sa);
  uint32_t wa = ws + wd;  // output alpha * 255, never 0 here
  uint32_t half = wa / 2;
  d[0] = static_cast<uint8_t>((sb * ws + d[0] * wd + half) / wa);
  d[1] = static_cast<uint8_t>((sg * ws + d[1] * wd + half) / wa);
  d[2] = static_cast<uint8_t>((sr * ws + d[2] * wd + half) / wa);
  d[3] = static_cast<uint8_t>((wa + 127) / 255);
}

namespace {

inline void BlendScalar(uint8_t* d, const uint8_t* s, size_t count) {
  for (size_t i = 0; i < count; ++i, s += 4, d += 4) BlendPixel(d, s[0], s[1], s[2], s[3]);
}

#if defined(__SSE2__)
// (s * a + d * (255 - a) + 127) / 255 for the eight 16-bit channels of two
// pixels; t / 255 == (t + 1 + (t >> 8)) >> 8 for every t below 65280, and t
// stays below 65153 here. Exact for every source alpha, 0 and 255 included.
inline __m128i BlendTwo(__m128i s, __m128i d) {
  // Each pixel's alpha in all four of its lanes.
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
  __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inv)),
                            _mm_set1_epi16(127));
  t = _mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), _mm_set1_epi16(1)));
  return _mm_srli_epi16(t, 8);
}

__attribute__((target("avx2"))) inline __m256i BlendFour(__m256i s, __m256i d) {
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  __m256i t = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inv)),
      _mm256_set1_epi16(127));
  t = _mm256_add_epi16(t, _mm256_add_epi16(_mm256_srli_epi16(t, 8), _mm256_set1_epi16(1)));
  return _mm256_srli_epi16(t, 8);
}

// The same for eight pixels at a time; returns how many pixels it did.
__attribute__((target("avx2"))) size_t BlendRowAvx2(uint8_t* destination,
                                                    const uint8_t* source, size_t count) {
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint8_t* d = destination + i * 4;
    const uint8_t* s = source + i * 4;
    __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    __m256i sa = _mm256_and_si256(sv, alphaBits);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1) continue;
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(dv, alphaBits), alphaBits)) !=
        -1) {
      BlendScalar(d, s, 8);
      continue;
    }
    // Unpacking and packing work within each 128-bit half, so the pixel
    // order comes back as it was.
    __m256i lo = BlendFour(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero));
    __m256i hi = BlendFour(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero));
    // Over an opaque pixel the output stays opaque.
    __m256i blended = _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaBits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), blended);
  }
  return i;
}
#endif

}  // namespace

void BlendRow(uint8_t* destination, const uint8_t* source, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  if (cpu_features::HasAvx2()) i = BlendRowAvx2(destination, source, count);
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    uint8_t* d = destination + i * 4;
    const uint8_t* s = source + i * 4;
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i sa = _mm_and_si128(sv, alphaBits);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(dv, alphaBits), alphaBits)) != 0xFFFF) {
      BlendScalar(d, s, 4);
      continue;
    }
    __m128i lo = BlendTwo(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    __m128i hi = BlendTwo(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    // Over an opaque pixel the output stays opaque.
    __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), alphaBits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blended);
  }
#endif
  BlendScalar(destination + i * 4, source + i * 4, count - i);
}

}  // namespace detail
}  // namespace obs_host
