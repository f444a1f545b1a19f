#include "core/SectionChain.h"

#include <algorithm>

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

                if (interpolate)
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
    constexpr int kMaxVectors = 16;

    struct alignas (16) LaneVector
    {
        __m128 b0, b1, b2, a1, a2;      // coefficients (interpolating: the start point)
        __m128 db0, db1, db2, da1, da2; // interpolating: end minus start
        __m128 s1, s2;
        __m128 out;                     // output of the previous step
        __m128 delay;                   // per-lane sample delay, as float
    };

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

    // One pass over at most kMaxVectors vectors. C channels side by side, P = 4 / C
    // consecutive sections per vector; lane l holds section k*P + l/C of channel l%C.
    template <int C, bool Interpolate>
    void runPass (const ChainSection* const* chains, int first, int count,
                  float* const* channels, int n) noexcept
    {
        constexpr int P = 4 / C;
        const int numVectors = (count + P - 1) / P;

        LaneVector v[kMaxVectors];

        enum { fB0, fB1, fB2, fA1, fA2, fDB0, fDB1, fDB2, fDA1, fDA2, fS1, fS2, fDelay, numFields };
        alignas (16) float lanes[numFields][4];

        for (int k = 0; k < numVectors; ++k)
        {
            for (int l = 0; l < 4; ++l)
            {
                const int j = k * P + l / C;

                for (auto& field : lanes)
                    field[l] = 0.0f;

                lanes[fDelay][l] = (float) j;

                if (j >= count)
                    continue;

                const auto& s = *chains[l % C][first + j].section;
                lanes[fS1][l] = s.s1;
                lanes[fS2][l] = s.s2;

                if (Interpolate)
                {
                    const auto& p = *chains[l % C][first + j].from;
                    lanes[fB0][l] = p.b0;  lanes[fDB0][l] = s.b0 - p.b0;
                    lanes[fB1][l] = p.b1;  lanes[fDB1][l] = s.b1 - p.b1;
                    lanes[fB2][l] = p.b2;  lanes[fDB2][l] = s.b2 - p.b2;
                    lanes[fA1][l] = p.a1;  lanes[fDA1][l] = s.a1 - p.a1;
                    lanes[fA2][l] = p.a2;  lanes[fDA2][l] = s.a2 - p.a2;
                }
                else
                {
                    lanes[fB0][l] = s.b0; lanes[fB1][l] = s.b1; lanes[fB2][l] = s.b2;
                    lanes[fA1][l] = s.a1; lanes[fA2][l] = s.a2;
                }
            }

            auto& vec = v[k];
            vec.b0 = _mm_load_ps (lanes[fB0]);   vec.db0 = _mm_load_ps (lanes[fDB0]);
            vec.b1 = _mm_load_ps (lanes[fB1]);   vec.db1 = _mm_load_ps (lanes[fDB1]);
            vec.b2 = _mm_load_ps (lanes[fB2]);   vec.db2 = _mm_load_ps (lanes[fDB2]);
            vec.a1 = _mm_load_ps (lanes[fA1]);   vec.da1 = _mm_load_ps (lanes[fDA1]);
            vec.a2 = _mm_load_ps (lanes[fA2]);   vec.da2 = _mm_load_ps (lanes[fDA2]);
            vec.s1 = _mm_load_ps (lanes[fS1]);
            vec.s2 = _mm_load_ps (lanes[fS2]);
            vec.out = _mm_setzero_ps();
            vec.delay = _mm_load_ps (lanes[fDelay]);
        }

        // Interpolation position of every lane, by the sample index of the vector's first lane.
        alignas (16) float positions[kMaxInterpolatedChainBlock + P][4];
        if (Interpolate)
        {
            for (int base = 0; base < n + P - 1; ++base)
                for (int l = 0; l < 4; ++l)
                {
                    const int i = base - l / C;
                    positions[base][l] = (i >= 0 && i < n) ? (float) (i + 1) / (float) n : 0.0f;
                }
        }

        const int last = count - 1;
        const int lastVector = last / P;
        const int lastLane = (last % P) * C;
        const __m128 lastIndex = _mm_set1_ps ((float) (n - 1));
        const __m128 zero = _mm_setzero_ps();

        alignas (16) float input[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        alignas (16) float output[4];

        const int numSteps = n + last;

        for (int t = 0; t < numSteps; ++t)
        {
            for (int c = 0; c < C; ++c)
                input[4 - C + c] = t < n ? channels[c][t] : 0.0f;

            const __m128 source = _mm_load_ps (input);

            const int kHigh = std::min (numVectors - 1, t / P);
            const int lowFirst = t - n - P + 2;
            const int kLow = lowFirst <= 0 ? 0 : (lowFirst + P - 1) / P;

            for (int k = kHigh; k >= kLow; --k)
            {
                auto& vec = v[k];
                const __m128 x = shiftIn<C> (k == 0 ? source : v[k - 1].out, vec.out);

                __m128 b0 = vec.b0, b1 = vec.b1, b2 = vec.b2, a1 = vec.a1, a2 = vec.a2;

                if (Interpolate)
                {
                    const __m128 pos = _mm_load_ps (positions[t - k * P]);
                    b0 = _mm_add_ps (b0, _mm_mul_ps (vec.db0, pos));
                    b1 = _mm_add_ps (b1, _mm_mul_ps (vec.db1, pos));
                    b2 = _mm_add_ps (b2, _mm_mul_ps (vec.db2, pos));
                    a1 = _mm_add_ps (a1, _mm_mul_ps (vec.da1, pos));
                    a2 = _mm_add_ps (a2, _mm_mul_ps (vec.da2, pos));
                }

                const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), vec.s1);
                const __m128 s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), vec.s2);
                const __m128 s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));

                const bool full = t >= k * P + P - 1 && t - k * P <= n - 1;

                if (full)
                {
                    vec.s1 = s1;
                    vec.s2 = s2;
                }
                else
                {
                    const __m128 index = _mm_sub_ps (_mm_set1_ps ((float) t), vec.delay);
                    const __m128 valid = _mm_and_ps (_mm_cmpge_ps (index, zero), _mm_cmple_ps (index, lastIndex));
                    vec.s1 = select (valid, s1, vec.s1);
                    vec.s2 = select (valid, s2, vec.s2);
                }

                vec.out = y;

                if (k == lastVector)
                {
                    const int i = t - last;
                    if (i >= 0 && i < n)
                    {
                        _mm_store_ps (output, y);
                        for (int c = 0; c < C; ++c)
                            channels[c][i] = output[lastLane + c];
                    }
                }
            }
        }

        for (int k = 0; k < numVectors; ++k)
        {
            _mm_store_ps (lanes[fS1], v[k].s1);
            _mm_store_ps (lanes[fS2], v[k].s2);

            for (int l = 0; l < 4; ++l)
            {
                const int j = k * P + l / C;
                if (j >= count)
                    continue;

                auto& s = *chains[l % C][first + j].section;
                s.s1 = flushFilterState (lanes[fS1][l]);
                s.s2 = flushFilterState (lanes[fS2][l]);
            }
        }
    }

    template <int C>
    void runChain (const ChainSection* const* chains, int count, float* const* channels,
                   int n, bool interpolate) noexcept
    {
        constexpr int perPass = kMaxVectors * (4 / C);

        for (int first = 0; first < count; first += perPass)
        {
            const int passCount = std::min (perPass, count - first);

            if (interpolate)
                runPass<C, true> (chains, first, passCount, channels, n);
            else
                runPass<C, false> (chains, first, passCount, channels, n);
        }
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
