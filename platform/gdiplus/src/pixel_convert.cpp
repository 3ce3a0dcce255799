#include "pixel_convert.h"

#include <array>

#if defined(__SSE2__)
#include <immintrin.h>

#include <cpu_features.h>
#endif

#include "layer_state.h"

namespace gdiplus_layer {
namespace {

// Exact per-(alpha, channel) results in both directions: 2 x 64 KiB, filled
// once with integer arithmetic (a reciprocal multiply gets some pairs wrong).
struct Tables {
  uint8_t premultiply[256][256];    // [alpha][straight channel]
  uint8_t unpremultiply[256][256];  // [alpha][premultiplied channel]
  Tables() {
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned c = 0; c < 256; ++c) {
        premultiply[a][c] = static_cast<uint8_t>((c * a + 127) / 255);
        unsigned straight = a == 0 ? 0 : (c * 255 * 2 + a) / (2 * a);
        unpremultiply[a][c] = static_cast<uint8_t>(straight > 255 ? 255 : straight);
      }
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

inline uint32_t Premultiply(const Tables& t, uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  const uint8_t* row = t.premultiply[a];
  return (a << 24) | (uint32_t(row[(p >> 16) & 0xFF]) << 16) |
         (uint32_t(row[(p >> 8) & 0xFF]) << 8) | row[p & 0xFF];
}

inline uint32_t Unpremultiply(const Tables& t, uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  const uint8_t* row = t.unpremultiply[a];
  return (a << 24) | (uint32_t(row[(p >> 16) & 0xFF]) << 16) |
         (uint32_t(row[(p >> 8) & 0xFF]) << 8) | row[p & 0xFF];
}

}  // namespace

uint32_t PremultiplyPixel(uint32_t straight) { return Premultiply(T(), straight); }

void PremultiplyRow(const uint32_t* source, uint32_t* destination, size_t count) {
  const Tables& t = T();
  for (size_t i = 0; i < count; ++i) destination[i] = Premultiply(t, source[i]);
}

void UnpremultiplyRow(const uint32_t* source, uint32_t* destination, size_t count) {
  UnpremultiplyRowExact(source, destination, count, ExactColours());
}

void ExactColours::Note(uint32_t straightColour) {
  uint32_t pre = PremultiplyPixel(straightColour);
  for (int i = 0; i < count; ++i) {
    if (premultiplied[i] == pre) {
      straight[i] = straightColour;
      return;
    }
  }
  if (count == kMax) {
    for (int i = 1; i < kMax; ++i) {
      straight[i - 1] = straight[i];
      premultiplied[i - 1] = premultiplied[i];
    }
    --count;
  }
  straight[count] = straightColour;
  premultiplied[count] = pre;
  ++count;
}

namespace {

#if defined(__SSE2__)
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// round(c * 255 / a) for one channel of four pixels. c * 255 is exact in
// single precision and IEEE division rounds correctly, so q + 0.5 truncates
// to the exactly rounded quotient: a quotient's distance from a half is
// either 0 (a true tie, which rounds up as it should) or at least 1/510,
// far above the float's resolution below 256.
inline __m128i UnpremultiplyChannel(__m128i pixels, int shift, __m128 alpha) {
  __m128i c = _mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xFF));
  __m128 q = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(c), _mm_set1_ps(255.0f)), alpha);
  __m128i r = _mm_cvttps_epi32(_mm_add_ps(q, _mm_set1_ps(0.5f)));
  // Channels above alpha (not valid premultiplied data) saturate.
  r = Select(_mm_cmpgt_epi32(r, _mm_set1_epi32(255)), _mm_set1_epi32(255), r);
  return _mm_slli_epi32(r, shift);
}

// round(c * 255 / a) for the channel at `shift` of eight pixels, from one
// reciprocal per pixel: 255 / a and c * (255 / a) are each rounded to
// single precision, so the product is within 3.1e-5 of the true quotient,
// while a quotient that is not a whole number plus a half lies at least
// 1/510 from one. Adding 0.5 + 1e-4 before truncating therefore rounds
// every quotient as the exact division does, ties up.
__attribute__((target("avx2"))) inline __m256i UnpremultiplyChannel8(__m256i pixels, int shift,
                                                                     __m256 reciprocal) {
  __m256i c = _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF));
  __m256 q = _mm256_mul_ps(_mm256_cvtepi32_ps(c), reciprocal);
  __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(q, _mm256_set1_ps(0.5001f)));
  // Channels above alpha (not valid premultiplied data) saturate.
  r = _mm256_min_epi32(r, _mm256_set1_epi32(255));
  return _mm256_slli_epi32(r, shift);
}

// Eight pixels at a time; returns how many pixels it converted.
__attribute__((target("avx2"))) size_t UnpremultiplyRowAvx2(const uint32_t* source,
                                                           uint32_t* destination, size_t count,
                                                           const uint32_t* pre,
                                                           const uint32_t* straight, int known,
                                                           uint32_t transparent) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i transparentOut = _mm256_set1_epi32(static_cast<int>(transparent));
  __m256i preK[ExactColours::kMax], straightK[ExactColours::kMax];
  for (int k = 0; k < known; ++k) {
    preK[k] = _mm256_set1_epi32(static_cast<int>(pre[k]));
    straightK[k] = _mm256_set1_epi32(static_cast<int>(straight[k]));
  }
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    __m256i a = _mm256_and_si256(v, alphaMask);
    __m256i out;
    if (_mm256_testz_si256(v, v)) {
      // All transparent (the background of text): a noted colour with
      // premultiplied form 0 is `transparent` already.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), transparentOut);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alphaMask)) == -1) {
      // Opaque: both forms agree, also for the noted colours.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), v);
      continue;
    }
    {
      __m256i alpha = _mm256_srli_epi32(v, 24);
      __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(255.0f), _mm256_cvtepi32_ps(alpha));
      out = _mm256_or_si256(
          a, _mm256_or_si256(UnpremultiplyChannel8(v, 16, reciprocal),
                             _mm256_or_si256(UnpremultiplyChannel8(v, 8, reciprocal),
                                             UnpremultiplyChannel8(v, 0, reciprocal))));
      out = _mm256_blendv_epi8(out, transparentOut, _mm256_cmpeq_epi32(a, zero));
    }
    for (int k = 0; k < known; ++k)
      out = _mm256_blendv_epi8(out, straightK[k], _mm256_cmpeq_epi32(v, preK[k]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), out);
  }
  return i;
}
#endif

}  // namespace

void UnpremultiplyRowExact(const uint32_t* source, uint32_t* destination, size_t count,
                           const ExactColours& colours) {
  const Tables& t = T();
  // Local copies: the rows are uint32_t too, so the compiler would otherwise
  // reload the colours after every store.
  uint32_t pre[ExactColours::kMax], straight[ExactColours::kMax];
  const int known = colours.count;
  uint32_t transparent = 0;
  for (int k = 0; k < known; ++k) {
    pre[k] = colours.premultiplied[k];
    straight[k] = colours.straight[k];
    if (pre[k] == 0) transparent = straight[k];
  }
  size_t i = 0;
  // The plain path converts pixel by pixel from the tables.
  const bool fast = FastPathsEnabled();
#if defined(__SSE2__)
  if (fast && cpu_features::HasAvx2())
    i = UnpremultiplyRowAvx2(source, destination, count, pre, straight, known, transparent);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i transparentOut = _mm_set1_epi32(static_cast<int>(transparent));
  // Runs of one value are common (backgrounds, glyph interiors).
  uint32_t lastIn = 0, lastOut = transparent;
  for (; fast && i + 4 <= count; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    __m128i a = _mm_srli_epi32(v, 24);
    __m128i out;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(lastIn)))) ==
        0xFFFF) {
      out = _mm_set1_epi32(static_cast<int>(lastOut));
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(255))) == 0xFFFF) {
      out = v;  // opaque: both forms agree
    } else {
      __m128 alpha = _mm_cvtepi32_ps(a);
      out = _mm_or_si128(_mm_and_si128(v, alphaMask),
                         _mm_or_si128(UnpremultiplyChannel(v, 16, alpha),
                                      _mm_or_si128(UnpremultiplyChannel(v, 8, alpha),
                                                   UnpremultiplyChannel(v, 0, alpha))));
      out = Select(_mm_cmpeq_epi32(a, zero), transparentOut, out);
      for (int k = 0; k < known; ++k) {
        __m128i hit = _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(pre[k])));
        out = Select(hit, _mm_set1_epi32(static_cast<int>(straight[k])), out);
      }
      lastIn = source[i + 3];
      lastOut = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0xFF)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), out);
  }
#endif
  for (; i < count; ++i) {
    uint32_t p = source[i];
    uint32_t a = p >> 24;
    uint32_t out = a == 0 ? transparent : Unpremultiply(t, p);
    for (int k = 0; k < known; ++k) out = p == pre[k] ? straight[k] : out;
    destination[i] = out;
  }
}

}  // namespace gdiplus_layer
