#pragma once

#include <array>
#include <cmath>
#include <limits>

// Second-order filter sections of one EQ band: the pure design function shared
// by the audio engine and the EQ graph, the running sections in transposed
// direct form II, and BandFilter, one band's filter on one channel slot with
// its switch crossfade, coefficient interpolation and wet/dry ramp.

// A design as made: b0, b1, b2, a0, a1, a2 (not normalised).
using SectionDesign = std::array<float, 6>;

constexpr int kMaxSectionsPerBand = 8;

// Sets a filter state to 0 when it is tiny (|s| <= 1e-15) or not finite, so a
// decaying filter reaches exactly 0 and a non-finite input cannot leave the
// filter stuck on NaN or infinity.
inline float flushFilterState (float s) noexcept
{
    return (s * s > 1.0e-30f && std::abs (s) <= std::numeric_limits<float>::max()) ? s : 0.0f;
}

// (3 - 2x) x^2 with x clamped to 0..1.
inline float smoothstep (float x) noexcept
{
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return (3.0f - 2.0f * x) * x * x;
}

// One normalised second-order section (a0 = 1) and its two states.
struct BiquadSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float processSample (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clearState() noexcept          { s1 = 0.0f; s2 = 0.0f; }
    void flushState() noexcept          { s1 = flushFilterState (s1); s2 = flushFilterState (s2); }
    void setIdentity() noexcept         { *this = BiquadSection(); }

    void copyCoefficientsFrom (const BiquadSection& other) noexcept
    {
        b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
    }

    // Normalises a design by its a0 (a0 of exactly 0 gives all-zero coefficients); states stay.
    void setCoefficients (const SectionDesign& design) noexcept;
};

// Up to eight sections run in series; sections beyond `count` keep their values but are not run.
struct SectionCascade
{
    std::array<BiquadSection, kMaxSectionsPerBand> sections {};
    int count = 1;

    float processSample (float x) noexcept
    {
        for (int i = 0; i < count; ++i)
            x = sections[(size_t) i].processSample (x);
        return x;
    }

    void clearStates() noexcept          { for (auto& s : sections) s.clearState(); }
    void flushStates() noexcept          { for (auto& s : sections) s.flushState(); }
    void setIdentity() noexcept          { for (auto& s : sections) s.setIdentity(); count = 1; }
};

// Number of sections of a band: n = dB/oct / 12 for the pass shapes (4 and 5), else 1.
int bandSectionCount (int type, int slopeIndex) noexcept;

// Designs section `sectionIndex` of a band. Pure and allocation-free: safe on any thread.
// Frequency is limited to 10 Hz .. 0.475 x rate, Q to 0.1 .. 40, slope and section
// index to their ranges; gain shapes never go below the gain factor of -100 dB, so
// every design is finite.
SectionDesign designBandSection (int type, double frequencyHz, float gainDb, float q,
                                 int slopeIndex, int sectionIndex, double sampleRate) noexcept;

// A second-order high-pass or low-pass section at `frequencyHz` with damping 1/Q, in
// single precision; `frequencyHz` must lie between 0 and half the rate. The one design
// behind the bands' pass shapes, the mono maker, the detectors and the listen filter.
SectionDesign designPassSection (bool highPass, float frequencyHz, float sampleRate, float damping) noexcept;

struct BandFilter;

// Designs all sections of a band into `cascade` at the filter's sample rate; states stay.
void designBandCascade (const BandFilter& filter, SectionCascade& cascade, int type,
                        double frequencyHz, float gainDb, float q, int slopeIndex) noexcept;

// One band's filter on one channel slot.
struct BandFilter
{
    std::array<SectionCascade, 2> cascades {};
    std::array<BiquadSection, kMaxSectionsPerBand> previous {};
    bool interpolationPending = false;
    int activeCascade = 0;
    float switchFade = 1.0f;
    float switchFadeStep = 1.0f;
    double sampleRate = 44100.0;
    bool bypassed = true;
    bool designed = false;
    int designedType = 0;
    double designedFrequency = 1000.0;
    float designedGainDb = 0.0f;
    float designedQ = 0.707f;
    int designedSlope = 0;

    SectionCascade& active() noexcept               { return cascades[(size_t) activeCascade]; }
    const SectionCascade& active() const noexcept   { return cascades[(size_t) activeCascade]; }
    SectionCascade& inactive() noexcept             { return cascades[(size_t) (1 - activeCascade)]; }

    // Filters the block in place; the output is dry + (filtered - dry) x mix with mix
    // ramping from mixStart to mixEnd. Does nothing while bypassed.
    void process (float* samples, int numSamples, float mixStart, float mixEnd) noexcept;

    // Like process, while sweeping every coefficient from `previous` to the active cascade.
    void processInterpolated (float* samples, int numSamples, float mixStart, float mixEnd) noexcept;

    // Back to the construction values at a new rate (the engine's prepare).
    void prepare (double newSampleRate, float newSwitchFadeStep) noexcept;

    // Clears the signal memory of both cascades and any crossfade or pending sweep.
    void resetState() noexcept;
};

// Mix weight of sample i of an n-sample ramp from mixStart to mixEnd (reaches mixEnd on the last sample).
inline float rampWeight (float mixStart, float mixEnd, int n, int i) noexcept
{
    return mixStart + (mixEnd - mixStart) / (float) n * (float) (i + 1);
}
