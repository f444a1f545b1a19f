#pragma once

#include <array>
#include <cmath>
#include <limits>

// Second-order filter sections of one EQ band: the pure design function shared
// by the audio engine and the EQ graph, the running sections, and BandFilter,
// one band's filter on one channel slot with its switch crossfade, coefficient
// interpolation and wet/dry ramp.
//
// Every section is designed in double precision and runs in single precision in
// the delta form: the section written in delta = z - 1 instead of z, run as a
// transposed direct form II whose two delays are accumulators. A band whose
// frequency is low against the rate has its poles and zeros near z = 1, where the
// usual direct-form coefficients (about -2 and 1) cannot hold them in single
// precision: the response moves, the rounding of the states is amplified many
// thousand times, and at high internal rates the section turns unstable. In the
// delta form the coefficients are the small distances from z = 1 themselves and
// keep full relative precision, and the states grow by small steps: the section
// follows its exact design to within 0.002 dB at every frequency from 10 Hz up to
// the limit, at every rate, and its rounding noise stays some 90 dB or more below
// the signal for every setting but narrow bands boosting or cutting by tens of
// decibels within a tenth of half the rate (there the usual form did better).
//
// One thing single precision cannot hold even so: a pole whose signal decays by
// less than 1e-5 per sample (a narrow band boosted hard at 10 Hz, or any band at a
// few tens of hertz at 768 kHz and above). Its state moves by only a few units of
// its last place per sample, the rounding no longer averages out, and the band's
// response drifts (a bell of Q 40 at +30 dB and 10 Hz by 1 dB at 768 kHz). Such a
// band runs its sections in double precision (PreciseSection), sample by sample:
// rare, and never in the usual settings (designNeedsDoublePrecision says when).

// A design as made: b0, b1, b2, a0, a1, a2 (not normalised).
using SectionDesign = std::array<float, 6>;
using ExactSectionDesign = std::array<double, 6>;

constexpr int kMaxSectionsPerBand = 8;

// Flushes the two states of a section: both become 0 once both are tiny (|w| <= 1e-15),
// so that a decaying filter reaches exactly 0; and a state that is not finite becomes 0,
// so that a non-finite input cannot leave the filter stuck on NaN or infinity. The two
// go together: setting one tiny state to 0 while the other rings on moves the section
// off its decay (a resonant section could then keep itself ringing about the threshold).
template <typename T>
inline void flushFilterStates (T& w1, T& w2) noexcept
{
    constexpr T tiny = (T) 1.0e-30;
    const bool finite1 = std::abs (w1) <= std::numeric_limits<T>::max();
    const bool finite2 = std::abs (w2) <= std::numeric_limits<T>::max();
    const bool ringing = (w1 * w1 > tiny && finite1) || (w2 * w2 > tiny && finite2);

    w1 = (ringing && finite1) ? w1 : T (0);
    w2 = (ringing && finite2) ? w2 : T (0);
}

// (3 - 2x) x^2 with x clamped to 0..1.
inline float smoothstep (float x) noexcept
{
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return (3.0f - 2.0f * x) * x * x;
}

// A normalised section's z-domain coefficients (a0 = 1), in double precision.
struct DirectCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// One normalised second-order section in the delta form and its two states. With
// delta = z - 1 the section is
//
//     H = (p2 delta^2 + p1 delta + p0) / (delta^2 + q1 delta + q0),
//
// so p2 = b0, p1 = 2 b0 + b1, p0 = b0 + b1 + b2, q1 = 2 + a1, q0 = 1 + a1 + a2 of
// the z-domain section (worked out in double precision, then rounded). Per sample,
// in single precision and in this order:
//
//     y  = p2 x + w1
//     w1 = (w1 + (p1 x + w2)) - q1 y
//     w2 = (w2 + p0 x) - q0 y
//
// A fresh section is the identity (p2 1, p1 2, p0 1, q1 2, q0 1, states 0).
struct BiquadSection
{
    float p2 = 1.0f, p1 = 2.0f, p0 = 1.0f, q1 = 2.0f, q0 = 1.0f;
    float w1 = 0.0f, w2 = 0.0f;

    float processSample (float x) noexcept
    {
        const float y = p2 * x + w1;
        const float next1 = (w1 + (p1 * x + w2)) - q1 * y;
        w2 = (w2 + p0 * x) - q0 * y;
        w1 = next1;
        return y;
    }

    void clearState() noexcept          { w1 = 0.0f; w2 = 0.0f; }
    void flushState() noexcept          { flushFilterStates (w1, w2); }
    void setIdentity() noexcept         { *this = BiquadSection(); }

    void copyCoefficientsFrom (const BiquadSection& other) noexcept
    {
        p2 = other.p2; p1 = other.p1; p0 = other.p0; q1 = other.q1; q0 = other.q0;
    }

    // Normalises a design by its a0 in double precision and keeps it in the delta form,
    // rounded to single precision (a0 of exactly 0 gives a section whose z-domain
    // coefficients are all 0: it outputs only its state). States stay.
    void setCoefficients (const ExactSectionDesign& design) noexcept;
    void setCoefficients (const SectionDesign& design) noexcept;

    // The coefficients of a section in double precision, rounded.
    void setCoefficients (const struct PreciseSection& exact) noexcept;

    // The z-domain coefficients the section runs with, worked out exactly from its own
    // (rounded) delta-form coefficients: what the EQ graph evaluates.
    DirectCoefficients directCoefficients() const noexcept;
};

// The same section in double precision: the same arithmetic on doubles, each sample
// coming in and going out in single precision (the input is exact in double, the
// output is rounded once; the states keep the unrounded output).
struct PreciseSection
{
    double p2 = 1.0, p1 = 2.0, p0 = 1.0, q1 = 2.0, q0 = 1.0;
    double w1 = 0.0, w2 = 0.0;

    float processSample (float x) noexcept
    {
        const double in = x;
        const double y = p2 * in + w1;
        const double next1 = (w1 + (p1 * in + w2)) - q1 * y;
        w2 = (w2 + p0 * in) - q0 * y;
        w1 = next1;
        return (float) y;
    }

    void clearState() noexcept          { w1 = 0.0; w2 = 0.0; }
    void flushState() noexcept          { flushFilterStates (w1, w2); }

    void copyCoefficientsFrom (const PreciseSection& other) noexcept
    {
        p2 = other.p2; p1 = other.p1; p0 = other.p0; q1 = other.q1; q0 = other.q0;
    }

    // Normalises a design by its a0 and keeps it in the delta form, in double precision.
    void setCoefficients (const ExactSectionDesign& design) noexcept;

    DirectCoefficients directCoefficients() const noexcept;
};

// Whether a designed section needs double precision: its slowest pole lies within
// 1e-5 of the unit circle (its signal decays by less than 1e-5 per sample).
bool designNeedsDoublePrecision (const ExactSectionDesign& design) noexcept;

// The same for a section's delta-form coefficients.
bool sectionNeedsDoublePrecision (const PreciseSection& section) noexcept;

// Up to eight sections run in series; sections beyond `count` keep their values but are
// not run. Each section holds its design twice: in single precision in `sections` and in
// double precision in `preciseSections`; `precise` says which of the two runs (and holds
// the states).
struct SectionCascade
{
    std::array<BiquadSection, kMaxSectionsPerBand> sections {};
    int count = 1;
    bool precise = false;
    std::array<PreciseSection, kMaxSectionsPerBand> preciseSections {};

    float processSample (float x) noexcept
    {
        if (precise)
        {
            for (int i = 0; i < count; ++i)
                x = preciseSections[(size_t) i].processSample (x);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                x = sections[(size_t) i].processSample (x);
        }
        return x;
    }

    void clearStates() noexcept
    {
        for (auto& s : sections) s.clearState();
        for (auto& s : preciseSections) s.clearState();
    }

    void flushStates() noexcept
    {
        for (auto& s : sections) s.flushState();
        for (auto& s : preciseSections) s.flushState();
    }

    void setIdentity() noexcept
    {
        for (auto& s : sections) s.setIdentity();
        for (auto& s : preciseSections) s = PreciseSection();
        count = 1;
        precise = false;
    }

    // Runs the sections in double (true) or single precision from now on. The states of
    // all eight sections move to the other kind as they are (rounded where they go to
    // single precision), so that the signal runs on without a break.
    void setPrecise (bool shouldBePrecise) noexcept;

    // Copies the count, the precision and both coefficient sets of `other`; the states
    // stay (handed over as by setPrecise when the precision changes).
    void copyDesignFrom (const SectionCascade& other) noexcept;

    // Takes a band's design: its count, its precision (handing the states over when it
    // changes; otherwise they stay) and its sections in both precisions.
    void setDesign (const struct BandDesign& design) noexcept;
};

// A band's sections as designed, in the delta form in double precision, before they go
// into a cascade (the first `count` of them).
struct BandDesign
{
    struct Section
    {
        double p2, p1, p0, q1, q0;
        bool withoutA0;         // a0 came out 0 (all coefficients 0)
    };

    int count = 1;
    bool precise = false;       // some section needs double precision
    Section sections[kMaxSectionsPerBand];   // left uninitialised past `count`
};

// Number of sections of a band: n = dB/oct / 12 for the pass shapes (4 and 5), else 1.
int bandSectionCount (int type, int slopeIndex) noexcept;

// Designs section `sectionIndex` of a band, every step in double precision. Pure and
// allocation-free: safe on any thread. Frequency is limited to 10 Hz .. 0.475 x rate,
// Q to 0.1 .. 40, slope and section index to their ranges; gain shapes never go below
// the gain factor of -100 dB, so every design is finite.
ExactSectionDesign designBandSectionExact (int type, double frequencyHz, float gainDb, float q,
                                           int slopeIndex, int sectionIndex, double sampleRate) noexcept;

// The same design with each of its six values rounded to single precision.
SectionDesign designBandSection (int type, double frequencyHz, float gainDb, float q,
                                 int slopeIndex, int sectionIndex, double sampleRate) noexcept;

// A second-order high-pass or low-pass section at `frequencyHz` with damping 1/Q, in
// double precision; `frequencyHz` must lie between 0 and half the rate. The one design
// behind the bands' pass shapes, the mono maker, the detectors and the listen filter.
ExactSectionDesign designPassSection (bool highPass, double frequencyHz, double sampleRate, double damping) noexcept;

// The trigonometry of a design's frequency against its rate (sin and cos of 2 pi f / rate,
// tan of pi f / rate), kept for as long as both stay: a band whose gain or Q moves every
// sub-block (a dynamic band) works it out once.
struct SectionTrigonometry
{
    double frequency = -1.0, rate = -1.0;
    double sinW = 0.0, cosW = 1.0, tanHalfW = 0.0;
};

struct BandFilter;

// Designs all sections of a band at `sampleRate`; the band needs double precision when
// one of its sections does (designNeedsDoublePrecision). `trigonometry`, when given,
// keeps the frequency's trigonometry from one design to the next (the result is the
// same either way).
BandDesign designBand (int type, double frequencyHz, float gainDb, float q, int slopeIndex, double sampleRate,
                       SectionTrigonometry* trigonometry = nullptr) noexcept;

// designBand into `cascade` (SectionCascade::setDesign).
void designBandCascade (SectionCascade& cascade, int type, double frequencyHz, float gainDb, float q,
                        int slopeIndex, double sampleRate) noexcept;

// The same at the filter's sample rate.
void designBandCascade (const BandFilter& filter, SectionCascade& cascade, int type,
                        double frequencyHz, float gainDb, float q, int slopeIndex) noexcept;

// One band's filter on one channel slot.
struct BandFilter
{
    std::array<SectionCascade, 2> cascades {};
    std::array<BiquadSection, kMaxSectionsPerBand> previous {};
    std::array<PreciseSection, kMaxSectionsPerBand> previousPrecise {};   // the same, for a sweep in double precision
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

    // Whether the band can run in the engine's shared chains of sections: its
    // coefficients fixed or sweeping (not crossfading between two cascades),
    // in single precision.
    bool runsInChains() const noexcept { return (interpolationPending || switchFade >= 1.0f) && ! active().precise; }
    SectionCascade& inactive() noexcept             { return cascades[(size_t) (1 - activeCascade)]; }

    // Filters the block in place; the output is dry + (filtered - dry) x mix with mix
    // ramping from mixStart to mixEnd. Does nothing while bypassed.
    void process (float* samples, int numSamples, float mixStart, float mixEnd) noexcept;

    // Like process, while sweeping every coefficient from `previous` (`previousPrecise` for
    // a cascade in double precision) to the active cascade (each delta-form coefficient
    // moves in a straight line: so do the z-domain ones).
    void processInterpolated (float* samples, int numSamples, float mixStart, float mixEnd) noexcept;

    // Whether this filter and `other` (a band's two channel slots) can run together
    // through processPreciseTogether: both fully in double precision, neither
    // crossfading, both sweeping or neither, with as many sections.
    bool canRunPreciseWith (const BandFilter& other) const noexcept;

    // Runs two channels' filters fully wet in double precision, one sample of each in
    // turn: the two channels' sums are independent, so the processor works on both at
    // once. Exactly what process does for each on its own.
    static void processPreciseTogether (BandFilter& first, float* firstSamples,
                                        BandFilter& second, float* secondSamples, int numSamples) noexcept;

    // Keeps the active cascade's first `count` coefficient sets, both precisions, as the
    // start of the next sweep.
    void rememberPrevious() noexcept;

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
