#pragma once

#include "core/BandFilter.h"

// Runs a series of second-order sections over a block without waiting on each
// section's feedback loop: the sections are laid out in SIMD lanes and run as a
// wavefront (section j works on sample t - j while section j + 1 works on
// sample t - j - 1), and a pair of chains runs the two channel slots side by
// side. The lanes are eight wide (AVX) where the processor has them and four
// wide (SSE2) elsewhere. Every lane does exactly the per-sample arithmetic of
// BiquadSection::processSample, without fused multiply-adds, so each channel's
// output is bit-identical to running the sections one after another, on either
// path.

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
constexpr int kMaxChainPieces = 8;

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

// One section's coefficients for one piece of a sweep, as a sweeping chain computes
// them: the start values and the change to the end values (a section with fixed
// coefficients: its values, and zeros with their signs, so that it stays exactly put).
struct SweepCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float db0 = 0.0f, db1 = 0.0f, db2 = 0.0f, da1 = 0.0f, da2 = 0.0f;

    // The coefficients for a piece in which `section` sweeps from `from`, or stays put
    // when `from` is null.
    static SweepCoefficients of (const BiquadSection& section, const BiquadSection* from) noexcept
    {
        SweepCoefficients c;
        if (from != nullptr)
        {
            c.b0 = from->b0; c.db0 = section.b0 - from->b0;
            c.b1 = from->b1; c.db1 = section.b1 - from->b1;
            c.b2 = from->b2; c.db2 = section.b2 - from->b2;
            c.a1 = from->a1; c.da1 = section.a1 - from->a1;
            c.a2 = from->a2; c.da2 = section.a2 - from->a2;
        }
        else
        {
            c.b0 = section.b0; c.db0 = std::copysign (0.0f, section.b0);
            c.b1 = section.b1; c.db1 = std::copysign (0.0f, section.b1);
            c.b2 = section.b2; c.db2 = std::copysign (0.0f, section.b2);
            c.a1 = section.a1; c.da1 = std::copysign (0.0f, section.a1);
            c.a2 = section.a2; c.da2 = std::copysign (0.0f, section.a2);
        }
        return c;
    }
};

// Runs sweeping chains over a stretch of up to kMaxChainPieces pieces of kChainPiece
// samples (the last may be shorter), in place, as if each piece were run on its own with
// runSectionChain(Pair) and `interpolate` set: the same samples and states bit for bit.
// chains[c][0..count) are channel c's sections (their states; `from` is not read), and
// coefficients[(piece * numChannels + c) * count + j] the coefficients of section j of
// channel c in that piece. Both channels have `count` sections.
void runSweepingChains (const ChainSection* const* chains, int numChannels, int count,
                        const SweepCoefficients* coefficients, float* const* channels, int numSamples) noexcept;
