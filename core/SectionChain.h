#pragma once

#include "core/BandFilter.h"

// Runs a series of second-order sections over a block without waiting on each
// section's feedback loop: the sections are laid out in SIMD lanes and run as a
// wavefront (section j works on sample t - j while section j + 1 works on
// sample t - j - 1), and a pair of chains runs the two channel slots side by
// side. The lanes are eight wide (AVX) where the processor has them and four
// wide (SSE2) elsewhere. Every lane does exactly the per-sample arithmetic of
// BiquadSection::processSample (the delta form), without fused multiply-adds, so
// each channel's output is bit-identical to running the sections one after
// another, on either path.

// One section of a chain. Its coefficients and states live in `section`; when
// the chain interpolates and `from` is set, the coefficients move from `from`
// (sample 0 of the block sees 1/n of the way) to `section`'s own (the last
// sample), as BandFilter::processInterpolated does. Sections without `from`
// keep their coefficients.
struct ChainSection
{
    BiquadSection* section = nullptr;
    const BiquadSection* from = nullptr;
};

// Longest block an interpolating chain runs in SIMD lanes; longer ones run sample by sample.
constexpr int kMaxInterpolatedChainBlock = 64;

// A chain can run a block as if it were run in pieces of this many samples (the engine's
// sub-blocks), its states flushed after each piece; blocks of up to kMaxChainPieces
// pieces run best.
constexpr int kChainPiece = 32;
constexpr int kMaxChainPieces = 16;

// Runs sections[0..count) in series over `samples`, in place, then flushes their states.
// With `inPieces` (and fixed coefficients) the states are also flushed after every
// kChainPiece samples: the result is bit for bit that of running the pieces one by one.
void runSectionChain (const ChainSection* sections, int count,
                      float* samples, int numSamples, bool interpolate, bool inPieces = false) noexcept;

// Runs two chains of the same length: `first` over samples0 and `second` over samples1.
void runSectionChainPair (const ChainSection* first, const ChainSection* second, int count,
                          float* samples0, float* samples1, int numSamples, bool interpolate,
                          bool inPieces = false) noexcept;

// The chains run in eight lanes (AVX) where the processor has them, else in four (SSE2);
// the processor is asked once, at start-up. Both give the same samples bit for bit.
bool sectionChainsRunWide() noexcept;

// Lets the chains use eight lanes where the processor has them (the default), or keeps
// them on four lanes so that tests can check that path on any machine. Returns whether
// chains now run wide.
bool allowWideSectionChains (bool allowed) noexcept;

// The coefficients of a sweep, piece by piece, as the chains compute them: for each
// section its start values and the change to its end values (a section with fixed
// coefficients: its values, and zeros with their signs, so that it stays exactly put).
// The table holds, for each piece and channel, blocks of kSweepBlock sections: in each
// block, field by field, the field's value for the block's sections side by side (one
// eight-lane vector). The fields, in order: p2, p1, p0, q1, q0, then the changes dp2,
// dp1, dp0, dq1, dq0. Lanes past the last section are zero.
constexpr int kSweepFields = 10;
constexpr int kSweepBlock = 8;

// Blocks per piece and channel for chains of `count` sections.
constexpr int sweepBlocks (int count) noexcept { return (count + kSweepBlock - 1) / kSweepBlock; }

// Floats in a table for chains of up to `count` sections.
constexpr int sweepTableSize (int count) noexcept
{
    return kMaxChainPieces * 2 * sweepBlocks (count) * kSweepFields * kSweepBlock;
}

// Where field `field` of section `index` of `channel` in `piece` lies, in a table of
// `blocks` blocks per piece and channel.
constexpr int sweepOffset (int blocks, int piece, int channel, int index, int field) noexcept
{
    return (((piece * 2 + channel) * blocks + index / kSweepBlock) * kSweepFields + field) * kSweepBlock
           + index % kSweepBlock;
}

// Enters section `index` of `channel` for `piece`: sweeping from `from` to `section`'s
// coefficients, or staying put when `from` is null.
inline void setSweepCoefficients (float* table, int blocks, int piece, int channel, int index,
                                  const BiquadSection& section, const BiquadSection* from) noexcept
{
    float* lane = table + sweepOffset (blocks, piece, channel, index, 0);
    const float to[5] = { section.p2, section.p1, section.p0, section.q1, section.q0 };

    if (from != nullptr)
    {
        const float start[5] = { from->p2, from->p1, from->p0, from->q1, from->q0 };
        for (int f = 0; f < 5; ++f)
        {
            lane[f * kSweepBlock] = start[f];
            lane[(f + 5) * kSweepBlock] = to[f] - start[f];
        }
    }
    else
    {
        for (int f = 0; f < 5; ++f)
        {
            lane[f * kSweepBlock] = to[f];
            lane[(f + 5) * kSweepBlock] = std::copysign (0.0f, to[f]);
        }
    }
}

// Zeros the lanes past the last of `count` sections in a piece's blocks, for both channels.
void clearSweepPadding (float* table, int blocks, int count, int piece) noexcept;

// Runs sweeping chains over a stretch of up to kMaxChainPieces pieces of kChainPiece
// samples (the last may be shorter), in place, as if each piece were run on its own with
// runSectionChain(Pair) and `interpolate` set: the same samples and states bit for bit.
// chains[c][0..count) are channel c's sections (their states; `from` is not read), and
// `table` (32-byte aligned, sweepBlocks (count) blocks per piece and channel) their
// coefficients piece by piece. Both channels have `count` sections.
void runSweepingChains (const ChainSection* const* chains, int numChannels, int count,
                        const float* table, float* const* channels, int numSamples) noexcept;
