/*
 * Designs each band's second-order sections in double precision from limited inputs (rate,
 * frequency, Q, gain) and converts them to the delta form. It then decides whether any section
 * needs double precision and loads the result into a SectionCascade, keeping both a
 * single-precision and a double-precision copy. BandFilter::process picks one of several paths for
 * each block: a fully wet double-precision run section by section, a fully wet single-precision
 * run through runSectionChain, a sample-by-sample crossfade from the inactive to the active
 * cascade, or a wet/dry ramp. A pending sweep sends the block to processInterpolated instead,
 * which moves every coefficient in a straight line from `previous` to the active cascade within
 * that one block. For the sweep to start at the old coefficients, rememberPrevious has to run
 * before the new design enters the active cascade.
 */
#include "core/BandFilter.h"

#include "core/ParameterLayout.h"
#include "core/SectionChain.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
    // Keeps a slope index inside slopeDbPerOctave, so a negative index reads the first entry and
    // one past the end reads the last.
    int clampSlopeIndex (int slopeIndex) noexcept
    {
        return std::clamp (slopeIndex, 0, (int) slopeDbPerOctave.size() - 1);
    }

    // A = 10^(gainDb / 40), the square root of the gain factor, for gains limited to
    // -100 .. +100 dB: a factor of 0 (or an infinite one) would make the bell's
    // coefficients infinite or NaN. Not a number counts as -100 dB or below.
    double amplitudeForDb (float gainDb) noexcept
    {
        // Example: 6 dB gives exp (6 x 0.0576) = 10^0.15, about 1.413. NaN fails the comparison
        // and is treated as -100 dB.
        const double db = gainDb > -100.0f ? std::min ((double) gainDb, 100.0) : -100.0;
        return std::exp (db * 0.057564627324851145);   // ln (10) / 40
    }

    // The limits every design applies to its inputs.
    double designRate (double sampleRate) noexcept
    {
        // A zero, negative, NaN or infinite rate falls back to 44100 Hz.
        return (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 44100.0;
    }

    double designFrequency (double frequencyHz, double rate) noexcept
    {
        // NaN becomes 1000 Hz. Below 10 Hz, including negative infinity, becomes 10 Hz. The top is
        // 0.475 x rate, so at 48 kHz anything above 22800 Hz, including infinity, becomes 22800
        // Hz.
        if (std::isnan (frequencyHz))
            frequencyHz = 1000.0;

        return frequencyHz < 10.0 ? 10.0 : std::min (frequencyHz, rate * 0.5 * 0.95);
    }

    void prepareTrigonometry (SectionTrigonometry& trig, double f, double rate) noexcept
    {
        // The cache check: a fresh SectionTrigonometry holds -1 for both frequency and rate, so
        // the first call always computes.
        if (trig.frequency == f && trig.rate == rate)
            return;

        trig.frequency = f;
        trig.rate = rate;
        // tanHalfW is computed directly from pi f / rate, not derived from sinW and cosW.
        const double w = juce::MathConstants<double>::twoPi * f / rate;
        trig.sinW = std::sin (w);
        trig.cosW = std::cos (w);
        trig.tanHalfW = std::tan (juce::MathConstants<double>::pi * f / rate);
    }

    // A pass section from t = tan (pi x frequency / rate).
    ExactSectionDesign passSectionFromTan (bool highPass, double t, double damping) noexcept
    {
        // Both pass shapes come out already normalised (a0 = 1). The low-pass is the high-pass
        // form with u = 1/t in t's place and b1 = +2v instead of -2v.
        if (highPass)
        {
            const double v = 1.0 / (1.0 + t * damping + t * t);
            return { v, -2.0 * v, v, 1.0, 2.0 * v * (t * t - 1.0), v * (1.0 - t * damping + t * t) };
        }

        const double u = 1.0 / t;
        const double v = 1.0 / (1.0 + u * damping + u * u);
        return { v, 2.0 * v, v, 1.0, 2.0 * v * (1.0 - u * u), v * (1.0 - u * damping + u * u) };
    }

    // One section from the limited inputs and the trigonometry of the frequency: the
    // cookbook bell and shelves, a notch and the Butterworth pass sections.
    ExactSectionDesign designSection (int type, float gainDb, double q, int slopeIndex, int sectionIndex,
                                      const SectionTrigonometry& trig) noexcept
    {
        if (type == filterHighPass || type == filterLowPass)
        {
            // Pass shapes ignore q and gain. Each section's damping comes from its Butterworth
            // pole angle instead.
            const int n = bandSectionCount (type, slopeIndex);
            const int k = std::clamp (sectionIndex, 0, n - 1);
            // Damping is 2 cos ((2k + 1) pi / 4n). For n = 1 this gives 1.414 (Q 0.707); for n = 2
            // it gives 1.848 and 0.765. An index past n - 1 reuses the last section's damping.
            const double damping = 2.0 * std::cos ((2.0 * k + 1.0) * juce::MathConstants<double>::pi / (4.0 * n));
            return passSectionFromTan (type == filterHighPass, trig.tanHalfW, damping);
        }

        if (type == filterNotch)
        {
            // The notch is built with n = 1 / tan (pi f / rate) and is already normalised by c1.
            // Because b0 = b2 and the numerator is symmetric, its zeros sit on the unit circle at
            // the frequency.
            const double n = 1.0 / trig.tanHalfW, n2 = n * n, inverseQ = 1.0 / q;
            const double c1 = 1.0 / (1.0 + n * inverseQ + n2);
            const double b0 = c1 * (1.0 + n2), b1 = 2.0 * c1 * (1.0 - n2);
            return { b0, b1, b0, 1.0, b1, c1 * (1.0 - n * inverseQ + n2) };
        }

        // Only the shelves and the bell reach this point, so only they use the gain.
        const double A = amplitudeForDb (gainDb);

        if (type == filterLowShelf || type == filterHighShelf)
        {
            const double aMinus1 = A - 1.0, aPlus1 = A + 1.0;
            // beta is 2 sqrt (A) alpha, where alpha = sin w / 2q is the bell's value for the same
            // q. The shelf designs keep a0 un-normalised; PreciseSection::setCoefficients divides
            // by it later.
            const double beta = trig.sinW * std::sqrt (A) / q;
            const double aMinus1Cos = aMinus1 * trig.cosW;

            if (type == filterLowShelf)
                return { A * (aPlus1 - aMinus1Cos + beta), A * 2.0 * (aMinus1 - aPlus1 * trig.cosW),
                         A * (aPlus1 - aMinus1Cos - beta), aPlus1 + aMinus1Cos + beta,
                         -2.0 * (aMinus1 + aPlus1 * trig.cosW), aPlus1 + aMinus1Cos - beta };

            return { A * (aPlus1 + aMinus1Cos + beta), A * -2.0 * (aMinus1 + aPlus1 * trig.cosW),
                     A * (aPlus1 + aMinus1Cos - beta), aPlus1 - aMinus1Cos + beta,
                     2.0 * (aMinus1 - aPlus1 * trig.cosW), aPlus1 - aMinus1Cos - beta };
        }

        // Bell (and any other shape below the pass shapes).
        const double alpha = trig.sinW / (q * 2.0);
        // At 0 dB, A = 1, so the numerator equals the denominator and the bell is the identity.
        const double c2 = -2.0 * trig.cosW;
        const double alphaTimesA = alpha * A, alphaOverA = alpha / A;
        return { 1.0 + alphaTimesA, c2, 1.0 - alphaTimesA, 1.0 + alphaOverA, c2, 1.0 - alphaOverA };
    }

    double designQ (float q) noexcept
    {
        // NaN becomes 0.707, and everything else is clamped to 0.1 .. 40 (an infinite Q becomes
        // 40).
        return std::isnan (q) ? 0.707 : (double) std::clamp (q, 0.1f, 40.0f);
    }
}

int bandSectionCount (int type, int slopeIndex) noexcept
{
    if (type != filterHighPass && type != filterLowPass)
        return 1;

    // Integer division by 12, clamped to 1 .. 8: 48 dB/oct gives 4 sections, an entry below 12
    // still gives one, and one above 96 gives eight.
    return std::clamp (slopeDbPerOctave[(size_t) clampSlopeIndex (slopeIndex)] / 12, 1, kMaxSectionsPerBand);
}

void BiquadSection::setCoefficients (const ExactSectionDesign& design) noexcept
{
    // Worked out in double precision, then rounded once.
    PreciseSection exact;
    // The design is normalised and converted to delta form entirely in double precision, then
    // rounded to float in one step. The states are not touched.
    exact.setCoefficients (design);
    setCoefficients (exact);
}

void BiquadSection::setCoefficients (const SectionDesign& design) noexcept
{
    // The float design is widened to double before going down the same path.
    setCoefficients (ExactSectionDesign { design[0], design[1], design[2], design[3], design[4], design[5] });
}

void PreciseSection::setCoefficients (const ExactSectionDesign& design) noexcept
{
    // An a0 of exactly 0 makes m = 0, which zeroes b and a and leaves p2 = p1 = p0 = 0, q1 = 2, q0
    // = 1. Trace of the identity design {1, 0, 0, 1, 0, 0}: p2 1, p1 2, p0 1, q1 2, q0 1, the same
    // values as a fresh section.
    const double m = design[3] != 0.0 ? 1.0 / design[3] : 0.0;
    const double b0 = design[0] * m, b1 = design[1] * m, b2 = design[2] * m;
    const double a1 = design[4] * m, a2 = design[5] * m;

    p2 = b0;
    p1 = 2.0 * b0 + b1;
    p0 = b0 + b1 + b2;
    q1 = 2.0 + a1;
    q0 = 1.0 + a1 + a2;
}

DirectCoefficients PreciseSection::directCoefficients() const noexcept
{
    DirectCoefficients c;
    // These lines invert the mapping in setCoefficients: b1 = p1 - 2 p2, b2 = p0 - p1 + p2, a1 =
    // q1 - 2, a2 = q0 - q1 + 1.
    c.b0 = p2;
    c.b1 = p1 - 2.0 * p2;
    c.b2 = (p0 - p1) + p2;
    c.a1 = q1 - 2.0;
    c.a2 = (q0 - q1) + 1.0;
    return c;
}

bool sectionNeedsDoublePrecision (const PreciseSection& section) noexcept
{
    // The poles of delta^2 + q1 delta + q0 (z = 1 + delta): a complex pair lies at radius
    // sqrt (1 - (q1 - q0)); of two real ones the one nearer delta = 0 decays slowest.
    // How far from the unit circle, worked out without cancellation.
    constexpr double limit = 1.0e-5;
    const double q1 = section.q1, q0 = section.q0;
    // A negative discriminant means a complex pole pair; otherwise both poles are real.
    const double discriminant = q1 * q1 - 4.0 * q0;

    if (discriminant < 0.0)
    {
        const double x = q1 - q0;   // 1 - radius = x / (1 + sqrt (1 - x)), at least x / 2
        // Since 1 + sqrt (1 - x) is at most 2, any x >= 2e-5 already keeps the radius at least
        // 1e-5 inside the circle, and the square root is skipped. Example: x = 1e-5 gives 1 -
        // radius of about 5e-6, so the section needs double precision.
        if (x >= 2.0 * limit)
            return false;

        return x / (1.0 + std::sqrt (1.0 - x)) < limit;
    }

    if (q1 < 0.0)
        return false;   // a pole outside the unit circle: no design makes one

    // The root nearer 0 lies at least q0 / q1 from it.
    if (q0 >= limit * q1)
        return false;

    // This is the smaller root written as 2 q0 / (q1 + sqrt (disc)), which avoids subtracting two
    // nearly equal numbers. Example: q1 = 0.01, q0 = 1e-9 gives about 1e-7, so the section needs
    // double precision.
    return 2.0 * q0 / (q1 + std::sqrt (discriminant)) < limit;
}

bool designNeedsDoublePrecision (const ExactSectionDesign& design) noexcept
{
    // A design with a0 of 0 gives all-zero z-domain coefficients and is never reported as needing
    // double precision.
    if (design[3] == 0.0)
        return false;

    PreciseSection section;
    section.setCoefficients (design);
    return sectionNeedsDoublePrecision (section);
}

void BiquadSection::setCoefficients (const PreciseSection& exact) noexcept
{
    // Each double is rounded to float separately; w1 and w2 stay as they are.
    p2 = (float) exact.p2;
    p1 = (float) exact.p1;
    p0 = (float) exact.p0;
    q1 = (float) exact.q1;
    q0 = (float) exact.q0;
}

void SectionCascade::setPrecise (bool shouldBePrecise) noexcept
{
    // Returns early when nothing changes, so calling it again never clears the running states.
    if (shouldBePrecise == precise)
        return;

    // All eight sections hand their states over, not only the first `count`. The set that stops
    // running is cleared, so only the running set holds a state.
    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& single = sections[i];
        auto& exact = preciseSections[i];

        if (shouldBePrecise)
        {
            exact.w1 = single.w1;
            exact.w2 = single.w2;
            single.clearState();
        }
        else
        {
            single.w1 = (float) exact.w1;
            single.w2 = (float) exact.w2;
            exact.clearState();
        }
    }

    precise = shouldBePrecise;
}

void SectionCascade::copyDesignFrom (const SectionCascade& other) noexcept
{
    // The precision is handed over first. Then both coefficient sets of the first `count` sections
    // are copied; sections past `count` keep their own coefficients.
    setPrecise (other.precise);
    count = other.count;

    for (int j = 0; j < count; ++j)
    {
        sections[(size_t) j].copyCoefficientsFrom (other.sections[(size_t) j]);
        preciseSections[(size_t) j].copyCoefficientsFrom (other.preciseSections[(size_t) j]);
    }
}

DirectCoefficients BiquadSection::directCoefficients() const noexcept
{
    // z = 1 + delta, worked out in double precision from the rounded coefficients.
    return PreciseSection { p2, p1, p0, q1, q0 }.directCoefficients();
}

ExactSectionDesign designBandSectionExact (int type, double frequencyHz, float gainDb, float q,
                                           int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    // The same limits as designBand apply, but the trigonometry is computed fresh on every call.
    const double rate = designRate (sampleRate);
    SectionTrigonometry trig;
    prepareTrigonometry (trig, designFrequency (frequencyHz, rate), rate);
    return designSection (type, gainDb, designQ (q), slopeIndex, sectionIndex, trig);
}

SectionDesign designBandSection (int type, double frequencyHz, float gainDb, float q,
                                 int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    const auto exact = designBandSectionExact (type, frequencyHz, gainDb, q, slopeIndex, sectionIndex, sampleRate);
    // Each un-normalised value is rounded on its own, unlike BiquadSection::setCoefficients, which
    // normalises in double precision before rounding.
    SectionDesign rounded {};
    for (size_t i = 0; i < exact.size(); ++i)
        rounded[i] = (float) exact[i];
    return rounded;
}

ExactSectionDesign designPassSection (bool highPass, double frequencyHz, double sampleRate, double damping) noexcept
{
    // Unlike the band designs, this applies none of the rate or frequency limits.
    return passSectionFromTan (highPass, std::tan (juce::MathConstants<double>::pi * frequencyHz / sampleRate), damping);
}

BandDesign designBand (int type, double frequencyHz, float gainDb, float q, int slopeIndex, double sampleRate,
                       SectionTrigonometry* trigonometry) noexcept
{
    const double rate = designRate (sampleRate);
    SectionTrigonometry fresh;
    // Uses the caller's cache when one is given. Otherwise a local fresh struct is used, so the
    // trigonometry is always computed.
    auto& trig = trigonometry != nullptr ? *trigonometry : fresh;
    prepareTrigonometry (trig, designFrequency (frequencyHz, rate), rate);
    const double bandQ = designQ (q);

    BandDesign design;
    // Sections past `count` are left uninitialised.
    design.count = bandSectionCount (type, slopeIndex);

    for (int i = 0; i < design.count; ++i)
    {
        const auto exact = designSection (type, gainDb, bandQ, slopeIndex, i, trig);
        PreciseSection section;
        section.setCoefficients (exact);
        design.sections[i] = { section.p2, section.p1, section.p0, section.q1, section.q0, exact[3] == 0.0 };
        // A single section that needs double precision makes the whole band run in double. A
        // section whose a0 is 0 never counts toward this.
        design.precise = design.precise || (exact[3] != 0.0 && sectionNeedsDoublePrecision (section));
    }

    return design;
}

void SectionCascade::setDesign (const BandDesign& design) noexcept
{
    count = design.count;
    setPrecise (design.precise);

    for (int i = 0; i < count; ++i)
    {
        const auto& d = design.sections[i];
        auto& exact = preciseSections[(size_t) i];
        // The double set receives the design as made, and the float set is rounded from it, so
        // both precisions hold the same design.
        exact.copyCoefficientsFrom (PreciseSection { d.p2, d.p1, d.p0, d.q1, d.q0 });
        sections[(size_t) i].setCoefficients (exact);
    }
}

void designBandCascade (SectionCascade& cascade, int type, double frequencyHz, float gainDb, float q,
                        int slopeIndex, double sampleRate) noexcept
{
    cascade.setDesign (designBand (type, frequencyHz, gainDb, q, slopeIndex, sampleRate));
}

void designBandCascade (const BandFilter& filter, SectionCascade& cascade, int type,
                        double frequencyHz, float gainDb, float q, int slopeIndex) noexcept
{
    // Uses the filter's own sampleRate for the design.
    designBandCascade (cascade, type, frequencyHz, gainDb, q, slopeIndex, filter.sampleRate);
}

void BandFilter::prepare (double newSampleRate, float newSwitchFadeStep) noexcept
{
    // The crossfade ends finished, with cascade 0 active and both cascades reset to the identity.
    // The bypassed flag is not touched.
    sampleRate = newSampleRate;
    switchFadeStep = newSwitchFadeStep;
    activeCascade = 0;
    switchFade = 1.0f;
    designed = false;
    interpolationPending = false;

    for (auto& cascade : cascades)
        cascade.setIdentity();
}

void BandFilter::resetState() noexcept
{
    for (auto& cascade : cascades)
        cascade.clearStates();

    // Coefficients remain. Any crossfade ends at once, and a pending sweep is dropped.
    switchFade = 1.0f;
    interpolationPending = false;
}

void BandFilter::process (float* samples, int numSamples, float mixStart, float mixEnd) noexcept
{
    // A bypassed filter or an empty block leaves the samples unchanged, and a pending sweep stays
    // pending.
    if (bypassed || numSamples <= 0)
        return;

    if (interpolationPending)
    {
        // The sweep takes the whole block; only the active cascade runs, so no crossfade happens
        // while it lasts.
        processInterpolated (samples, numSamples, mixStart, mixEnd);
        return;
    }

    auto& current = active();
    auto& old = inactive();

    // The fully wet path, taken when the mix stays at 1 for the whole block.
    if (mixStart >= 1.0f && mixEnd >= 1.0f)
    {
        // Double precision runs here only when no crossfade is running. During a crossfade, the
        // loop below calls SectionCascade::processSample, which picks the precision itself.
        if (switchFade >= 1.0f && current.precise)
        {
            // Section by section over the block, in double precision.
            for (int j = 0; j < current.count; ++j)
            {
                // Works on a local copy: each section runs the whole block before the next starts,
                // which gives the same output as running the cascade sample by sample. The copy is
                // flushed and written back.
                auto section = current.preciseSections[(size_t) j];
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = section.processSample (samples[i]);
                // This path returns before the flush at the end of the method, so it has to flush
                // here.
                section.flushState();
                current.preciseSections[(size_t) j] = section;
            }
            return;
        }

        if (switchFade >= 1.0f)
        {
            // Fully wet, settled and in single precision: the sections go to runSectionChain. Like
            // the double-precision path, this path returns before the final flush.
            ChainSection chain[kMaxSectionsPerBand];
            for (int j = 0; j < current.count; ++j)
                chain[j].section = &current.sections[(size_t) j];

            runSectionChain (chain, current.count, samples, numSamples, false);
            return;
        }

        // Both cascades run on every sample. The fade advances before mixing, so with a step of
        // 0.01 starting from 0, sample 0 already gets weight 0.01, and after 100 samples the fade
        // stays clamped at 1.
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float yOld = old.processSample (x);
            const float yNew = current.processSample (x);
            switchFade = std::min (switchFade + switchFadeStep, 1.0f);
            samples[i] = yOld + (yNew - yOld) * switchFade;
        }
    }
    else
    {
        // With a ramping mix, the old cascade runs only while the crossfade is unfinished.
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            float y = current.processSample (x);

            if (switchFade < 1.0f)
            {
                const float yOld = old.processSample (x);
                switchFade = std::min (switchFade + switchFadeStep, 1.0f);
                y = yOld + (y - yOld) * switchFade;
            }

            // Example: a ramp from 0 to 1 over 4 samples gives weights 0.25, 0.5, 0.75, 1.
            samples[i] = x + (y - x) * rampWeight (mixStart, mixEnd, numSamples, i);
        }
    }

    // Flushes both cascades in both precisions.
    current.flushStates();
    old.flushStates();
}

void BandFilter::rememberPrevious() noexcept
{
    const auto& current = active();

    // Only the first `count` coefficient sets are copied, in both precisions; the states are left
    // alone.
    for (int j = 0; j < current.count; ++j)
    {
        previous[(size_t) j].copyCoefficientsFrom (current.sections[(size_t) j]);
        previousPrecise[(size_t) j].copyCoefficientsFrom (current.preciseSections[(size_t) j]);
    }
}

namespace
{
    // One sample through sections[0..count) whose coefficients sit at `t` of the way from
    // `from` to their own (T: float, or double for sections in double precision).
    template <typename Section, typename T>
    float runSweptSections (Section* sections, const Section* from, int count, float x, T t) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            // Works on a copy whose coefficients are blended as p + (s - p) t. Only the states are
            // written back, so the stored coefficients stay at their target throughout the sweep.
            auto s = sections[j];
            const auto& p = from[j];
            s.p2 = p.p2 + (s.p2 - p.p2) * t; s.p1 = p.p1 + (s.p1 - p.p1) * t;
            s.p0 = p.p0 + (s.p0 - p.p0) * t; s.q1 = p.q1 + (s.q1 - p.q1) * t;
            s.q0 = p.q0 + (s.q0 - p.q0) * t;
            x = s.processSample (x);
            sections[j].w1 = s.w1;
            sections[j].w2 = s.w2;
        }

        return x;
    }
}

bool BandFilter::canRunPreciseWith (const BandFilter& other) const noexcept
{
    const auto& mine = active();
    const auto& theirs = other.active();

    // Requires equal interpolationPending, so in processPreciseTogether the first filter's flag
    // decides the path for both.
    return ! bypassed && ! other.bypassed && mine.precise && theirs.precise && mine.count == theirs.count
           && switchFade >= 1.0f && other.switchFade >= 1.0f && interpolationPending == other.interpolationPending;
}

void BandFilter::processPreciseTogether (BandFilter& first, float* firstSamples,
                                         BandFilter& second, float* secondSamples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto& a = first.active();
    auto& b = second.active();
    const int count = a.count;

    if (first.interpolationPending)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // t runs from 1/n up to exactly 1 on the last sample.
            const double t = (double) (i + 1) / (double) numSamples;
            firstSamples[i] = runSweptSections (a.preciseSections.data(), first.previousPrecise.data(), count,
                                                firstSamples[i], t);
            secondSamples[i] = runSweptSections (b.preciseSections.data(), second.previousPrecise.data(), count,
                                                 secondSamples[i], t);
        }
    }
    else
    {
        // Each section is run over the whole block for both channels before the next section
        // starts, which keeps the two channels' independent sums interleaved.
        for (int j = 0; j < count; ++j)
        {
            auto left = a.preciseSections[(size_t) j];
            auto right = b.preciseSections[(size_t) j];

            for (int i = 0; i < numSamples; ++i)
            {
                firstSamples[i] = left.processSample (firstSamples[i]);
                secondSamples[i] = right.processSample (secondSamples[i]);
            }

            a.preciseSections[(size_t) j] = left;
            b.preciseSections[(size_t) j] = right;
        }
    }

    // Both paths end here, so states are flushed whether the block swept or not.
    for (int j = 0; j < count; ++j)
    {
        a.preciseSections[(size_t) j].flushState();
        b.preciseSections[(size_t) j].flushState();
    }

    // A sweep lasts exactly one block.
    first.interpolationPending = false;
    second.interpolationPending = false;
}

void BandFilter::processInterpolated (float* samples, int numSamples, float mixStart, float mixEnd) noexcept
{
    auto& current = active();
    // The block counts as mixing when either end of the ramp is below 1.
    const bool mixing = mixStart < 1.0f || mixEnd < 1.0f;

    if (! mixing && ! current.precise)
    {
        ChainSection chain[kMaxSectionsPerBand];
        for (int j = 0; j < current.count; ++j)
            chain[j] = { &current.sections[(size_t) j], &previous[(size_t) j] };

        // A fully wet single-precision sweep hands each section and its start point to
        // runSectionChain.
        runSectionChain (chain, current.count, samples, numSamples, true);
    }
    else
    {
        // Otherwise the sweep runs sample by sample with the start set that matches the running
        // precision. t goes from 1/n to 1; for n = 64 that is 1/64 up to 1.
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float y = current.precise
                              ? runSweptSections (current.preciseSections.data(), previousPrecise.data(), current.count, x,
                                                  (double) (i + 1) / (double) numSamples)
                              : runSweptSections (current.sections.data(), previous.data(), current.count, x,
                                                  (float) (i + 1) / (float) numSamples);

            samples[i] = mixing ? x + (y - x) * rampWeight (mixStart, mixEnd, numSamples, i) : y;
        }

        for (int j = 0; j < current.count; ++j)
        {
            // Flushes both precisions. The runSectionChain branch skips this flush.
            current.sections[(size_t) j].flushState();
            current.preciseSections[(size_t) j].flushState();
        }
    }

    // As with processPreciseTogether, a sweep lasts exactly one block.
    interpolationPending = false;
}
