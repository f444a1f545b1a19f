#include "core/SectionChain.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORLIX_CHAIN_SSE 1
#else
 #define ORLIX_CHAIN_SSE 0
#endif

namespace
{
    // Sample-by-sample reference path; also used for chains too short to gain from lanes.
    void runChainScalar (const ChainSection* const* chains, int numChains, int count,
                         float* const* channels, int numSamples, bool interpolate) noexcept
    {
        for (int c = 0; c < numChains; ++c)
        {
            float* samples = channels[c];

            for (int j = 0; j < count; ++j)
            {
                auto& s = *chains[c][j].section;

                if (interpolate && chains[c][j].from != nullptr)
                {
                    const auto& p = *chains[c][j].from;
                    const float db0 = s.b0 - p.b0, db1 = s.b1 - p.b1, db2 = s.b2 - p.b2;
                    const float da1 = s.a1 - p.a1, da2 = s.a2 - p.a2;
                    float s1 = s.s1, s2 = s.s2;

                    for (int i = 0; i < numSamples; ++i)
                    {
                        const float t = (float) (i + 1) / (float) numSamples;
                        const float b0 = p.b0 + db0 * t, b1 = p.b1 + db1 * t, b2 = p.b2 + db2 * t;
                        const float a1 = p.a1 + da1 * t, a2 = p.a2 + da2 * t;
                        const float x = samples[i];
                        const float y = b0 * x + s1;
                        s1 = b1 * x - a1 * y + s2;
                        s2 = b2 * x - a2 * y;
                        samples[i] = y;
                    }

                    s.s1 = s1;
                    s.s2 = s2;
                }
                else
                {
                    BiquadSection local = s;
                    for (int i = 0; i < numSamples; ++i)
                        samples[i] = local.processSample (samples[i]);
                    s.s1 = local.s1;
                    s.s2 = local.s2;
                }

                s.flushState();
            }
        }
    }

#if ORLIX_CHAIN_SSE
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    // Lanes of the previous vector's last section(s) followed by this vector's first ones.
    template <int C>
    inline __m128 shiftIn (__m128 previous, __m128 current) noexcept
    {
        if constexpr (C == 2)
            return _mm_shuffle_ps (previous, current, _MM_SHUFFLE (1, 0, 3, 2));
        else
        {
            const __m128 t = _mm_shuffle_ps (previous, current, _MM_SHUFFLE (0, 0, 3, 3));
            return _mm_shuffle_ps (t, current, _MM_SHUFFLE (2, 1, 2, 0));
        }
    }

    // Blocks up to this long run through a copy on the stack (see runGroup).
    constexpr int kStagedBlock = 64;

    // Up to G vectors of sections run as one wavefront over the block, their states held
    // in registers. C channels side by side and P = 4 / C consecutive sections per
    // vector: lane l of vector k holds section k*P + l/C of channel l%C, which works on
    // sample t - (k*P + l/C) at step t.
    template <int C, int G, bool Interpolate>
    void runGroup (const ChainSection* const* chains, int first, int count,
                   float* const* blockChannels, int n) noexcept
    {
        constexpr int P = 4 / C;

        // The wavefront loop reads its coefficients from the stack while it writes the
        // block. When a block address and a coefficient address lie a multiple of 4 KiB
        // apart, the processor takes the loads as depending on the stores and stalls
        // (how often depends on where the buffers happen to be allocated). Short blocks,
        // which is what the engine runs, are therefore staged next to the coefficients.
        alignas (16) float staged[C][kStagedBlock];
        float* channels[C];
        const bool stage = n <= kStagedBlock;

        for (int c = 0; c < C; ++c)
        {
            channels[c] = stage ? staged[c] : blockChannels[c];
            if (stage)
                std::copy (blockChannels[c], blockChannels[c] + n, staged[c]);
        }

        enum { fB0, fB1, fB2, fA1, fA2, fDB0, fDB1, fDB2, fDA1, fDA2, numCoefficients };
        alignas (16) float coefficients[G][numCoefficients][4] = {};
        alignas (16) float states[2][G][4] = {};
        alignas (16) float delays[G][4];

        for (int k = 0; k < G; ++k)
            for (int l = 0; l < 4; ++l)
            {
                const int j = k * P + l / C;
                delays[k][l] = (float) j;

                if (j >= count)
                    continue;

                const auto& s = *chains[l % C][first + j].section;
                auto& c = coefficients[k];
                states[0][k][l] = s.s1;
                states[1][k][l] = s.s2;

                const auto* p = chains[l % C][first + j].from;

                if (Interpolate && p != nullptr)
                {
                    c[fB0][l] = p->b0;  c[fDB0][l] = s.b0 - p->b0;
                    c[fB1][l] = p->b1;  c[fDB1][l] = s.b1 - p->b1;
                    c[fB2][l] = p->b2;  c[fDB2][l] = s.b2 - p->b2;
                    c[fA1][l] = p->a1;  c[fDA1][l] = s.a1 - p->a1;
                    c[fA2][l] = p->a2;  c[fDA2][l] = s.a2 - p->a2;
                }
                else
                {
                    // A fixed section in a sweeping chain: c + (+-0 x position) is exactly c
                    // when the zero carries c's sign.
                    c[fB0][l] = s.b0; c[fDB0][l] = std::copysign (0.0f, s.b0);
                    c[fB1][l] = s.b1; c[fDB1][l] = std::copysign (0.0f, s.b1);
                    c[fB2][l] = s.b2; c[fDB2][l] = std::copysign (0.0f, s.b2);
                    c[fA1][l] = s.a1; c[fDA1][l] = std::copysign (0.0f, s.a1);
                    c[fA2][l] = s.a2; c[fDA2][l] = std::copysign (0.0f, s.a2);
                }
            }

        // Interpolation position of every lane, by the sample index of the vector's first lane.
        alignas (16) float positions[Interpolate ? kMaxInterpolatedChainBlock + P : 1][4];
        if constexpr (Interpolate)
        {
            for (int base = 0; base < n + P - 1; ++base)
                for (int l = 0; l < 4; ++l)
                {
                    const int i = base - l / C;
                    positions[base][l] = (i >= 0 && i < n) ? (float) (i + 1) / (float) n : 0.0f;
                }
        }

        __m128 s1[G], s2[G], out[G];
        for (int k = 0; k < G; ++k)
        {
            s1[k] = _mm_load_ps (states[0][k]);
            s2[k] = _mm_load_ps (states[1][k]);
            out[k] = _mm_setzero_ps();
        }

        const int last = count - 1;
        const int lastLane = (last % P) * C;
        const __m128 lastIndex = _mm_set1_ps ((float) (n - 1));
        const __m128 zero = _mm_setzero_ps();

        alignas (16) float output[4];

        const int numSteps = n + last;

        for (int t = 0; t < numSteps; ++t)
        {
            // The block's next input sample(s) enter the top lanes (built in registers: a
            // narrow store read back as a whole vector would stall).
            __m128 source;
            if constexpr (C == 2)
                source = t < n ? _mm_set_ps (channels[1][t], channels[0][t], 0.0f, 0.0f) : zero;
            else
                source = t < n ? _mm_set_ps (channels[0][t], 0.0f, 0.0f, 0.0f) : zero;

            // Every lane has a sample to work on, except while the wavefront fills and drains.
            const bool allValid = t >= G * P - 1 && t <= n - 1;
            const __m128 step = _mm_set1_ps ((float) t);

           #if defined(__GNUC__) && ! defined(__clang__)
            #pragma GCC unroll 4
           #endif
            for (int k = G - 1; k >= 0; --k)
            {
                const __m128 x = shiftIn<C> (k == 0 ? source : out[k - 1], out[k]);
                const auto& c = coefficients[k];

                __m128 b0 = _mm_load_ps (c[fB0]), b1 = _mm_load_ps (c[fB1]), b2 = _mm_load_ps (c[fB2]);
                __m128 a1 = _mm_load_ps (c[fA1]), a2 = _mm_load_ps (c[fA2]);

                if constexpr (Interpolate)
                {
                    const int base = t - k * P;
                    const __m128 pos = _mm_load_ps (positions[base < 0 ? 0 : (base > n + P - 2 ? n + P - 2 : base)]);
                    b0 = _mm_add_ps (b0, _mm_mul_ps (_mm_load_ps (c[fDB0]), pos));
                    b1 = _mm_add_ps (b1, _mm_mul_ps (_mm_load_ps (c[fDB1]), pos));
                    b2 = _mm_add_ps (b2, _mm_mul_ps (_mm_load_ps (c[fDB2]), pos));
                    a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_load_ps (c[fDA1]), pos));
                    a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_load_ps (c[fDA2]), pos));
                }

                const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1[k]);
                const __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2[k]);
                const __m128 n2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));

                if (allValid)
                {
                    s1[k] = n1;
                    s2[k] = n2;
                }
                else
                {
                    const __m128 index = _mm_sub_ps (step, _mm_load_ps (delays[k]));
                    const __m128 valid = _mm_and_ps (_mm_cmpge_ps (index, zero), _mm_cmple_ps (index, lastIndex));
                    s1[k] = select (valid, n1, s1[k]);
                    s2[k] = select (valid, n2, s2[k]);
                }

                out[k] = y;
            }

            const int i = t - last;
            if (i >= 0)
            {
                _mm_store_ps (output, out[G - 1]);
                for (int c = 0; c < C; ++c)
                    channels[c][i] = output[lastLane + c];
            }
        }

        if (stage)
            for (int c = 0; c < C; ++c)
                std::copy (staged[c], staged[c] + n, blockChannels[c]);

        for (int k = 0; k < G; ++k)
        {
            _mm_store_ps (states[0][k], s1[k]);
            _mm_store_ps (states[1][k], s2[k]);

            for (int l = 0; l < 4; ++l)
            {
                const int j = k * P + l / C;
                if (j >= count)
                    continue;

                auto& s = *chains[l % C][first + j].section;
                s.s1 = flushFilterState (states[0][k][l]);
                s.s2 = flushFilterState (states[1][k][l]);
            }
        }
    }

    template <int C, bool Interpolate>
    void runChain (const ChainSection* const* chains, int count, float* const* channels, int n) noexcept
    {
        constexpr int P = 4 / C;
        constexpr int perGroup = 4 * P;

        for (int first = 0; first < count; first += perGroup)
        {
            const int groupCount = std::min (perGroup, count - first);

            switch ((groupCount + P - 1) / P)
            {
                case 1:  runGroup<C, 1, Interpolate> (chains, first, groupCount, channels, n); break;
                case 2:  runGroup<C, 2, Interpolate> (chains, first, groupCount, channels, n); break;
                case 3:  runGroup<C, 3, Interpolate> (chains, first, groupCount, channels, n); break;
                default: runGroup<C, 4, Interpolate> (chains, first, groupCount, channels, n); break;
            }
        }
    }

    template <int C>
    void runChain (const ChainSection* const* chains, int count, float* const* channels,
                   int n, bool interpolate) noexcept
    {
        if (interpolate)
            runChain<C, true> (chains, count, channels, n);
        else
            runChain<C, false> (chains, count, channels, n);
    }
#endif
}

void runSectionChain (const ChainSection* sections, int count,
                      float* samples, int numSamples, bool interpolate) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

    const ChainSection* chains[1] = { sections };
    float* channels[1] = { samples };

#if ORLIX_CHAIN_SSE
    if (count > 1 && ! (interpolate && numSamples > kMaxInterpolatedChainBlock))
    {
        runChain<1> (chains, count, channels, numSamples, interpolate);
        return;
    }
#endif

    runChainScalar (chains, 1, count, channels, numSamples, interpolate);
}

void runSectionChainPair (const ChainSection* first, const ChainSection* second, int count,
                          float* samples0, float* samples1, int numSamples, bool interpolate) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

    const ChainSection* chains[2] = { first, second };
    float* channels[2] = { samples0, samples1 };

#if ORLIX_CHAIN_SSE
    if (! (interpolate && numSamples > kMaxInterpolatedChainBlock))
    {
        runChain<2> (chains, count, channels, numSamples, interpolate);
        return;
    }
#endif

    runChainScalar (chains, 2, count, channels, numSamples, interpolate);
}
