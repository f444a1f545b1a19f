#pragma once

// Premultiplied ARGB pixels blended four at a time with the software
// renderer's own arithmetic (PixelARGB::blend), for the toolkit's own
// rasterisers and blits.  Per component:
//     scaled = (source * level) >> 8          (level = 256: the source whole)
//     result = min (255, scaled + ((dest * (256 - scaled alpha)) >> 8))
// which is exactly what PixelARGB::blend (source, level) and
// PixelARGB::blend (source) give.  Header only; any thread.

#include <juce_graphics/juce_graphics.h>

#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace loom3::ui::detail
{
    inline int read32 (const void* p) noexcept        { int v; std::memcpy (&v, p, 4); return v; }
    inline void write32 (void* p, int v) noexcept     { std::memcpy (p, &v, 4); }

   #if defined (__SSE2__)
    struct Blend4
    {
        // Each pixel's alpha lane copied over its four lanes.
        static __m128i alphaLanes (__m128i v) noexcept
        {
            return _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (v, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
        }

        // Two pixels (16-bit lanes) under two scaled colours.
        static __m128i over (__m128i dest16, __m128i scaled) noexcept
        {
            const auto inverseAlpha = _mm_sub_epi16 (_mm_set1_epi16 (256), alphaLanes (scaled));
            return _mm_add_epi16 (scaled, _mm_srli_epi16 (_mm_mullo_epi16 (dest16, inverseAlpha), 8));
        }

        // Four colours as 16-bit lanes, with 256 - each one's alpha.
        struct Colours
        {
            __m128i first, second, firstInverse, secondInverse;

            explicit Colours (__m128i four) noexcept
                : first (_mm_unpacklo_epi8 (four, _mm_setzero_si128())),
                  second (_mm_unpackhi_epi8 (four, _mm_setzero_si128())),
                  firstInverse (_mm_sub_epi16 (_mm_set1_epi16 (256), alphaLanes (first))),
                  secondInverse (_mm_sub_epi16 (_mm_set1_epi16 (256), alphaLanes (second)))
            {
            }
        };

        // Four pixels blended with four colours whole.
        static __m128i full (__m128i dest, const Colours& c) noexcept
        {
            const auto zero = _mm_setzero_si128();
            const auto half = [] (__m128i d16, __m128i colour16, __m128i inverseAlpha)
            {
                return _mm_add_epi16 (colour16, _mm_srli_epi16 (_mm_mullo_epi16 (d16, inverseAlpha), 8));
            };

            return _mm_packus_epi16 (half (_mm_unpacklo_epi8 (dest, zero), c.first, c.firstInverse),
                                     half (_mm_unpackhi_epi8 (dest, zero), c.second, c.secondInverse));
        }

        static __m128i full (__m128i dest, __m128i colours) noexcept   { return full (dest, Colours (colours)); }

        // Four pixels blended with four colours at four levels (bytes, the first pixel's lowest).
        static __m128i atLevels (__m128i dest, const Colours& c, int fourLevels) noexcept
        {
            return atLevels (dest, c.first, c.second, fourLevels);
        }

        static __m128i atLevels (__m128i dest, __m128i colours, int fourLevels) noexcept
        {
            const auto zero = _mm_setzero_si128();
            return atLevels (dest, _mm_unpacklo_epi8 (colours, zero), _mm_unpackhi_epi8 (colours, zero), fourLevels);
        }

        static __m128i atLevels (__m128i dest, __m128i first16, __m128i second16, int fourLevels) noexcept
        {
            const auto zero = _mm_setzero_si128();
            auto l = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (fourLevels), zero);
            l = _mm_sub_epi16 (l, _mm_cmpeq_epi16 (l, _mm_set1_epi16 (255)));   // a full pixel takes its colour whole
            const auto pairs = _mm_unpacklo_epi16 (l, l);

            const auto half = [] (__m128i d16, __m128i colour16, __m128i level16)
            {
                return over (d16, _mm_srli_epi16 (_mm_mullo_epi16 (colour16, level16), 8));
            };

            return _mm_packus_epi16 (half (_mm_unpacklo_epi8 (dest, zero), first16, _mm_unpacklo_epi32 (pairs, pairs)),
                                     half (_mm_unpackhi_epi8 (dest, zero), second16, _mm_unpackhi_epi32 (pairs, pairs)));
        }
    };
   #endif
}
