#include "core/SectionChain.h"
#include "core/VectorLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
    // Sample-by-sample reference path; also used for chains too short to gain from lanes.
    void runChainScalar (const ChainSection* const* chains, int numChains, int count,
                         float* const* channels, int numSamples, bool interpolate, bool inPieces) noexcept
    {
        if (inPieces && ! interpolate && numSamples > kChainPiece)
        {
            for (int start = 0; start < numSamples; start += kChainPiece)
            {
                float* pieces[2] = { channels[0] + start, numChains > 1 ? channels[1] + start : nullptr };
                runChainScalar (chains, numChains, count, pieces, std::min (kChainPiece, numSamples - start), false, false);
            }
            return;
        }

        for (int c = 0; c < numChains; ++c)
        {
            float* samples = channels[c];

            for (int j = 0; j < count; ++j)
            {
                auto& s = *chains[c][j].section;

                if (interpolate && chains[c][j].from != nullptr)
                {
                    const auto& p = *chains[c][j].from;
                    const float dp2 = s.p2 - p.p2, dp1 = s.p1 - p.p1, dp0 = s.p0 - p.p0;
                    const float dq1 = s.q1 - p.q1, dq0 = s.q0 - p.q0;
                    BiquadSection local = s;

                    for (int i = 0; i < numSamples; ++i)
                    {
                        const float t = (float) (i + 1) / (float) numSamples;
                        local.p2 = p.p2 + dp2 * t; local.p1 = p.p1 + dp1 * t; local.p0 = p.p0 + dp0 * t;
                        local.q1 = p.q1 + dq1 * t; local.q0 = p.q0 + dq0 * t;
                        samples[i] = local.processSample (samples[i]);
                    }

                    s.w1 = local.w1;
                    s.w2 = local.w2;
                }
                else
                {
                    BiquadSection local = s;
                    for (int i = 0; i < numSamples; ++i)
                        samples[i] = local.processSample (samples[i]);
                    s.w1 = local.w1;
                    s.w2 = local.w2;
                }

                s.flushState();
            }
        }
    }

#if ORLIX_VECTOR_LANES
    // Blocks up to this long run through a copy on the stack (see runGroup).
    constexpr int kStagedBlock = kMaxChainPieces * kChainPiece;

    // Vectors in one sweeping wavefront.
    constexpr int kSweepMaxGroup = 3;

    // Eight clear, eight set, eight clear: an unaligned load from it gives a lane mask
    // whose set lanes start (or end) where the caller wants.
    alignas (32) const int laneMaskBits[24] = { 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1,
                                                0, 0, 0, 0, 0, 0, 0, 0 };
#endif
}

#if ORLIX_VECTOR_LANES
//==============================================================================
// Four lanes (SSE2): every x86-64 processor.
namespace
{
namespace narrow
{
    struct Ops : vectorlanes::Sse2
    {
        static constexpr int maxGroup = 4;

        // All bits set in lanes from .. to - 1 (0 <= from, to <= 4), clear elsewhere.
        static V lanesBetween (int from, int to) noexcept
        {
            const auto* bits = laneMaskBits + 8;
            return _mm_castsi128_ps (_mm_and_si128 (_mm_loadu_si128 ((const __m128i*) (bits - from)),
                                                    _mm_loadu_si128 ((const __m128i*) (bits + 8 - to))));
        }

        // flushFilterStates on the given lanes: a section's two states go to 0 when both
        // are tiny, and each non-finite one does.
        static void flushLanes (V& w1, V& w2, V lanes) noexcept
        {
            // w - w is 0 exactly for a finite w (NaN for infinity and NaN); one constant
            // only, so that the wavefront loop keeps its registers for the states.
            const V zero = _mm_setzero_ps(), tiny = _mm_set1_ps (1.0e-30f);
            const V finite1 = _mm_cmpeq_ps (_mm_sub_ps (w1, w1), zero);
            const V finite2 = _mm_cmpeq_ps (_mm_sub_ps (w2, w2), zero);
            const V ringing = _mm_or_ps (_mm_and_ps (_mm_cmpgt_ps (_mm_mul_ps (w1, w1), tiny), finite1),
                                         _mm_and_ps (_mm_cmpgt_ps (_mm_mul_ps (w2, w2), tiny), finite2));
            w1 = _mm_andnot_ps (_mm_andnot_ps (_mm_and_ps (ringing, finite1), lanes), w1);
            w2 = _mm_andnot_ps (_mm_andnot_ps (_mm_and_ps (ringing, finite2), lanes), w2);
        }

        // The new input sample of each channel (at `first` and `second`) in the top C
        // lanes; what the other lanes hold does not matter.
        template <int C>
        static V topLanes (const float* first, const float* second) noexcept
        {
            if constexpr (C == 2)
                return _mm_set_ps (*second, *first, 0.0f, 0.0f);
            else
                return _mm_set_ps (*first, 0.0f, 0.0f, 0.0f);
        }

        // The previous vector's top C lanes followed by this vector's lower ones.
        template <int C>
        static V shiftIn (V previous, V current) noexcept
        {
            if constexpr (C == 2)
                return _mm_shuffle_ps (previous, current, _MM_SHUFFLE (1, 0, 3, 2));
            else
            {
                const V t = _mm_shuffle_ps (previous, current, _MM_SHUFFLE (0, 0, 3, 3));
                return _mm_shuffle_ps (t, current, _MM_SHUFFLE (2, 1, 2, 0));
            }
        }
    };

   #include "core/SectionChainKernel.h"
}
}

//==============================================================================
// Eight lanes (AVX), compiled for AVX here only and run only where the processor
// has it. No fused multiply-adds: each lane keeps the exact per-sample arithmetic.
ORLIX_AVX_REGION_BEGIN

namespace
{
namespace wide
{
    struct Ops : vectorlanes::Avx
    {
        static constexpr int maxGroup = 4;

        static V lanesBetween (int from, int to) noexcept
        {
            const auto* bits = laneMaskBits + 8;
            return _mm256_and_ps (_mm256_loadu_ps ((const float*) (bits - from)),
                                  _mm256_loadu_ps ((const float*) (bits + 8 - to)));
        }

        static void flushLanes (V& w1, V& w2, V lanes) noexcept
        {
            const V zero = _mm256_setzero_ps(), tiny = _mm256_set1_ps (1.0e-30f);
            const V finite1 = _mm256_cmp_ps (_mm256_sub_ps (w1, w1), zero, _CMP_EQ_OQ);
            const V finite2 = _mm256_cmp_ps (_mm256_sub_ps (w2, w2), zero, _CMP_EQ_OQ);
            const V ringing = _mm256_or_ps (_mm256_and_ps (_mm256_cmp_ps (_mm256_mul_ps (w1, w1), tiny, _CMP_GT_OQ), finite1),
                                            _mm256_and_ps (_mm256_cmp_ps (_mm256_mul_ps (w2, w2), tiny, _CMP_GT_OQ), finite2));
            w1 = _mm256_andnot_ps (_mm256_andnot_ps (_mm256_and_ps (ringing, finite1), lanes), w1);
            w2 = _mm256_andnot_ps (_mm256_andnot_ps (_mm256_and_ps (ringing, finite2), lanes), w2);
        }

        template <int C>
        static V topLanes (const float* first, const float* second) noexcept
        {
            // Broadcast loads (one blend to put the two channels side by side): fewer
            // shuffles than building the vector lane by lane. The lower lanes get copies.
            if constexpr (C == 2)
                return _mm256_blend_ps (_mm256_broadcast_ss (first), _mm256_broadcast_ss (second), 0xaa);
            else
                return _mm256_broadcast_ss (first);
        }

        // As the narrow version, across the two 128-bit halves.
        template <int C>
        static V shiftIn (V previous, V current) noexcept
        {
            const V straddle = _mm256_permute2f128_ps (previous, current, 0x21); // previous' high half, current's low half

            if constexpr (C == 2)
                return _mm256_shuffle_ps (straddle, current, _MM_SHUFFLE (1, 0, 3, 2));
            else
            {
                const V t = _mm256_shuffle_ps (straddle, current, _MM_SHUFFLE (0, 0, 3, 3));
                return _mm256_shuffle_ps (t, current, _MM_SHUFFLE (2, 1, 2, 0));
            }
        }
    };

   #include "core/SectionChainKernel.h"
}
}

ORLIX_AVX_REGION_END

namespace
{
    bool processorHasAvx() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }

    // Asked once, when the program starts.
    const bool wideLanesAvailable = processorHasAvx();
    std::atomic<bool> wideLanesAllowed { true };

    void runChainLanes (int numChannels, const ChainSection* const* chains, int count, float* const* channels,
                        int n, bool interpolate, bool inPieces) noexcept
    {
        // A chain that fits in one four-lane vector gains nothing from eight lanes (its
        // shuffles only cost more).
        const bool fitsNarrow = count <= 4 / numChannels;

        if (! fitsNarrow && wideLanesAvailable && wideLanesAllowed.load (std::memory_order_relaxed))
            wide::runChain (numChannels, chains, count, channels, n, interpolate, inPieces);
        else
            narrow::runChain (numChannels, chains, count, channels, n, interpolate, inPieces);
    }
}
#endif

void clearSweepPadding (float* table, int blocks, int count, int piece) noexcept
{
    if (count == blocks * kSweepBlock)
        return;

    for (int c = 0; c < 2; ++c)
        for (int j = count; j < blocks * kSweepBlock; ++j)
            for (int f = 0; f < kSweepFields; ++f)
                table[sweepOffset (blocks, piece, c, j, f)] = 0.0f;
}

namespace
{
    // Whether both channels have the same coefficients, bit for bit, in every piece.
    bool channelsShareCoefficients (const float* table, int blocks, int numPieces) noexcept
    {
        const size_t bytes = sizeof (float) * (size_t) (blocks * kSweepFields * kSweepBlock);

        for (int piece = 0; piece < numPieces; ++piece)
            if (std::memcmp (table + sweepOffset (blocks, piece, 0, 0, 0), table + sweepOffset (blocks, piece, 1, 0, 0), bytes) != 0)
                return false;

        return true;
    }
}

void runSweepingChains (const ChainSection* const* chains, int numChannels, int count,
                        const float* table, float* const* channels, int numSamples) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

    numChannels = numChannels > 1 ? 2 : 1;
    const int blocks = sweepBlocks (count);

#if ORLIX_VECTOR_LANES
    if (numSamples <= kMaxChainPieces * kChainPiece)
    {
        const int numPieces = (numSamples + kChainPiece - 1) / kChainPiece;
        const bool shared = numChannels == 2 && channelsShareCoefficients (table, blocks, numPieces);
        const bool fitsNarrow = count <= 4 / numChannels;

        if (! fitsNarrow && wideLanesAvailable && wideLanesAllowed.load (std::memory_order_relaxed))
            wide::runSweep (numChannels, chains, count, table, channels, numSamples, shared);
        else
            narrow::runSweep (numChannels, chains, count, table, channels, numSamples, shared);
        return;
    }
#endif

    // Piece by piece, each as a sweeping chain of its own.
    for (int start = 0, piece = 0; start < numSamples; start += kChainPiece, ++piece)
    {
        const int n = std::min (kChainPiece, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = channels[c] + start;

            for (int j = 0; j < count; ++j)
            {
                auto& s = *chains[c][j].section;
                const float* k = table + sweepOffset (blocks, piece, c, j, 0);
                BiquadSection local = s;

                for (int i = 0; i < n; ++i)
                {
                    const float t = (float) (i + 1) / (float) n;
                    local.p2 = k[0] + k[5 * kSweepBlock] * t;
                    local.p1 = k[kSweepBlock] + k[6 * kSweepBlock] * t;
                    local.p0 = k[2 * kSweepBlock] + k[7 * kSweepBlock] * t;
                    local.q1 = k[3 * kSweepBlock] + k[8 * kSweepBlock] * t;
                    local.q0 = k[4 * kSweepBlock] + k[9 * kSweepBlock] * t;
                    samples[i] = local.processSample (samples[i]);
                }

                s.w1 = local.w1;
                s.w2 = local.w2;
                s.flushState();
            }
        }
    }
}

bool sectionChainsRunWide() noexcept
{
#if ORLIX_VECTOR_LANES
    return wideLanesAvailable && wideLanesAllowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

bool allowWideSectionChains (bool allowed) noexcept
{
#if ORLIX_VECTOR_LANES
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
    return wideLanesAvailable && allowed;
#else
    (void) allowed;
    return false;
#endif
}

void runSectionChain (const ChainSection* sections, int count,
                      float* samples, int numSamples, bool interpolate, bool inPieces) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

    inPieces = inPieces && ! interpolate;
    const ChainSection* chains[1] = { sections };
    float* channels[1] = { samples };

#if ORLIX_VECTOR_LANES
    if (count > 1 && ! (interpolate && numSamples > kMaxInterpolatedChainBlock))
    {
        runChainLanes (1, chains, count, channels, numSamples, interpolate, inPieces);
        return;
    }
#endif

    runChainScalar (chains, 1, count, channels, numSamples, interpolate, inPieces);
}

void runSectionChainPair (const ChainSection* first, const ChainSection* second, int count,
                          float* samples0, float* samples1, int numSamples, bool interpolate, bool inPieces) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

    inPieces = inPieces && ! interpolate;
    const ChainSection* chains[2] = { first, second };
    float* channels[2] = { samples0, samples1 };

#if ORLIX_VECTOR_LANES
    if (! (interpolate && numSamples > kMaxInterpolatedChainBlock))
    {
        runChainLanes (2, chains, count, channels, numSamples, interpolate, inPieces);
        return;
    }
#endif

    runChainScalar (chains, 2, count, channels, numSamples, interpolate, inPieces);
}
