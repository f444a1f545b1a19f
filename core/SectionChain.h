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
