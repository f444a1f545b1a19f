#pragma once

// The per-sample arithmetic of CurveRaster (toolkit/CurveRaster.h): where a
// column's samples lie, a stroke's envelope along a piece and around a
// joint, and the covered part of a row under a steep edge.
//
// Each has a plain version and, where the machine has SSE2, a four-lane one
// for the hot loops.  A four-lane version does in every lane exactly the
// operations the plain one does for that sample, in the same order, and picks
// between the plain version's cases instead of branching: it gives the same
// bits, so a picture never depends on which of them ran.  Branches that go
// either way from one row or sample to the next cost more than the work they
// skip here (a jagged spectrum trace is steep in most columns).
//
// Header only; any thread.

#include "toolkit/CurveRaster.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace loom3::ui::detail::raster
{
    // Samples across each pixel column.
    constexpr int samplesPerColumn = CurveRaster::samplesPerPixel;

    // Floor and ceiling of values well within the range of int (the
    // library's own are calls on a plain x86-64 build).
    inline int floorToInt (float v) noexcept { const auto i = (int) v; return i - (v < (float) i ? 1 : 0); }
    inline int ceilToInt (float v) noexcept  { const auto i = (int) v; return i + (v > (float) i ? 1 : 0); }

    // The samples x0 + (j + 0.5) / S that lie within [from, to], as j.
    struct SampleRange { int first, last; };

    inline SampleRange samplesWithin (float from, float to, float x0, int count) noexcept
    {
        constexpr auto S = samplesPerColumn;

        // Limited before rounding, so that points far outside stay in range.
        const auto limit = [count] (float j) { return juce::jlimit (-1.0f, (float) count, j); };
        const auto first = ceilToInt (limit ((from - x0) * (float) S - 0.5f));
        const auto last = floorToInt (limit ((to - x0) * (float) S - 0.5f));
        return { std::max (first, 0), std::min (last, count - 1) };
    }

    inline float sampleX (int j, float x0) noexcept
    {
        return x0 + ((float) j + 0.5f) / (float) samplesPerColumn;
    }

    //==========================================================================
    // A stroke's envelope: `edge` holds, per sample, the highest point so far
    // (upper: the least y) or the lowest (the greatest y).  Along a straight
    // offset edge through (atX, atY) with `slope`, and around a disc's arc
    // (r2 the radius squared), over the samples of `range`.

    inline void envelopeLine (float* edge, SampleRange range, float x0, float atX, float atY, float slope, bool upper) noexcept
    {
        for (auto j = range.first; j <= range.last; ++j)
        {
            const auto y = atY + slope * (sampleX (j, x0) - atX);
            edge[j] = upper ? std::min (edge[j], y) : std::max (edge[j], y);
        }
    }

    inline void envelopeArc (float* edge, SampleRange range, float x0, juce::Point<float> centre, float r2, bool upper) noexcept
    {
        for (auto j = range.first; j <= range.last; ++j)
        {
            const auto dx = sampleX (j, x0) - centre.x;
            const auto h = std::sqrt (std::max (0.0f, r2 - dx * dx));
            edge[j] = upper ? std::min (edge[j], centre.y - h) : std::max (edge[j], centre.y + h);
        }
    }

   #if defined (__SSE2__)
    // Four samples at a time.  `edge` must hold three more floats after the
    // range's last sample: they are read and written back unchanged.
    namespace four
    {
        // sampleX for samples j to j + 3.
        inline __m128 sampleXs (int j, float x0) noexcept
        {
            const auto index = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (j), _mm_setr_epi32 (0, 1, 2, 3)));
            return _mm_add_ps (_mm_set1_ps (x0), _mm_div_ps (_mm_add_ps (index, _mm_set1_ps (0.5f)),
                                                             _mm_set1_ps ((float) samplesPerColumn)));
        }

        // Merges y into edge[j..j+3] where j + lane <= last.
        inline void merge (float* edge, int j, int last, __m128 y, bool upper) noexcept
        {
            const auto inRange = _mm_castsi128_ps (_mm_cmplt_epi32 (_mm_add_epi32 (_mm_set1_epi32 (j), _mm_setr_epi32 (0, 1, 2, 3)),
                                                                    _mm_set1_epi32 (last + 1)));
            const auto old = _mm_loadu_ps (edge + j);

            // As std::min (old, y) and std::max (old, y): old unless y is beyond it.
            const auto merged = upper ? _mm_min_ps (y, old) : _mm_max_ps (y, old);
            _mm_storeu_ps (edge + j, _mm_or_ps (_mm_and_ps (inRange, merged), _mm_andnot_ps (inRange, old)));
        }

        inline void envelopeLine (float* edge, SampleRange range, float x0, float atX, float atY, float slope, bool upper) noexcept
        {
            const auto x = _mm_set1_ps (atX), y = _mm_set1_ps (atY), m = _mm_set1_ps (slope);

            for (auto j = range.first; j <= range.last; j += 4)
                merge (edge, j, range.last, _mm_add_ps (y, _mm_mul_ps (m, _mm_sub_ps (sampleXs (j, x0), x))), upper);
        }

        inline void envelopeArc (float* edge, SampleRange range, float x0, juce::Point<float> centre, float r2, bool upper) noexcept
        {
            const auto cx = _mm_set1_ps (centre.x), cy = _mm_set1_ps (centre.y), radius2 = _mm_set1_ps (r2);

            for (auto j = range.first; j <= range.last; j += 4)
            {
                const auto dx = _mm_sub_ps (sampleXs (j, x0), cx);

                // max (v, 0) as std::max (0, v) gives it, also for -0.
                const auto h = _mm_sqrt_ps (_mm_max_ps (_mm_sub_ps (radius2, _mm_mul_ps (dx, dx)), _mm_setzero_ps()));
                merge (edge, j, range.last, upper ? _mm_sub_ps (cy, h) : _mm_add_ps (cy, h), upper);
            }
        }
    }
   #endif

    //==========================================================================
    // The integral over a column (x from 0 to 1) of clamp (v, 0, 1), where
    // v = offset + sign * e (x) and e runs straight between the column's
    // samples e[0..S-1] at x = (s + 0.5) / S, carried on to its sides: the
    // column's pieces are the half step from its left side to the first
    // sample, the steps between samples, and the half step to its right side.

    // One piece, from value va to vb over `width`.
    inline float clampedPiece (float va, float vb, float width) noexcept
    {
        // The antiderivative of clamp (v, 0, 1).
        const auto G = [] (float v) { return v <= 0.0f ? 0.0f : v >= 1.0f ? v - 0.5f : 0.5f * v * v; };

        // A steep edge crosses a row within one or two pieces: the others
        // lie wholly outside or wholly inside it.
        if (va <= 0.0f && vb <= 0.0f)
            return 0.0f;

        if (va >= 1.0f && vb >= 1.0f)
            return width;

        const auto dv = vb - va;

        if (std::abs (dv) < 1.0e-6f)
            return width * juce::jlimit (0.0f, 1.0f, va);

        return width * (G (vb) - G (va)) / dv;
    }

    inline float integrateClamped (const float* e, float offset, float sign) noexcept
    {
        constexpr auto S = samplesPerColumn;
        constexpr auto step = 1.0f / (float) S;
        const auto value = [&] (int s) { return offset + sign * e[s]; };
        const auto left = value (0) - 0.5f * (value (1) - value (0));
        const auto right = value (S - 1) + 0.5f * (value (S - 1) - value (S - 2));

        auto sum = clampedPiece (left, value (0), 0.5f * step);

        for (int s = 0; s + 1 < S; ++s)
            sum += clampedPiece (value (s), value (s + 1), step);

        return sum + clampedPiece (value (S - 1), right, 0.5f * step);
    }

   #if defined (__SSE2__)
    namespace four
    {
        // integrateClamped with its first four pieces side by side.
        inline float integrateClamped (const float* e, float offset, float sign) noexcept
        {
            static_assert (samplesPerColumn == 4, "a column's first four pieces fill one register");
            constexpr auto step = 1.0f / (float) samplesPerColumn;

            const auto v = _mm_add_ps (_mm_set1_ps (offset), _mm_mul_ps (_mm_set1_ps (sign), _mm_loadu_ps (e)));
            alignas (16) float values[4];
            _mm_store_ps (values, v);
            const auto left = values[0] - 0.5f * (values[1] - values[0]);
            const auto right = values[3] + 0.5f * (values[3] - values[2]);

            const auto zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f);
            const auto pick = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
            const auto G = [&] (__m128 x)
            {
                const auto inside = pick (_mm_cmpge_ps (x, one), _mm_sub_ps (x, half), _mm_mul_ps (_mm_mul_ps (half, x), x));
                return _mm_andnot_ps (_mm_cmple_ps (x, zero), inside);
            };

            // Pieces from va to vb: the left half step and the three steps.
            const auto va = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4)), _mm_set_ss (left));
            const auto vb = v;
            const auto width = _mm_setr_ps (0.5f * step, step, step, step);

            const auto dv = _mm_sub_ps (vb, va);
            auto piece = _mm_div_ps (_mm_mul_ps (width, _mm_sub_ps (G (vb), G (va))), dv);
            const auto flat = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), dv), _mm_set1_ps (1.0e-6f));
            const auto atLeastZero = pick (_mm_cmplt_ps (va, zero), zero, va);   // as juce::jlimit (0, 1, va)
            const auto limited = pick (_mm_cmplt_ps (one, atLeastZero), one, atLeastZero);
            piece = pick (flat, _mm_mul_ps (width, limited), piece);
            piece = pick (_mm_and_ps (_mm_cmpge_ps (va, one), _mm_cmpge_ps (vb, one)), width, piece);
            piece = _mm_andnot_ps (_mm_and_ps (_mm_cmple_ps (va, zero), _mm_cmple_ps (vb, zero)), piece);

            alignas (16) float pieces[4];
            _mm_store_ps (pieces, piece);
            auto sum = pieces[0];
            sum += pieces[1];
            sum += pieces[2];
            sum += pieces[3];
            return sum + clampedPiece (values[3], right, 0.5f * step);
        }
    }
   #endif
}
