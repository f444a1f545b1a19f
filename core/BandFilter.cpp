#include "core/BandFilter.h"

#include "core/ParameterLayout.h"
#include "core/SectionChain.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace
{
    // Gain factors of the gain shapes stay within -100 .. +100 dB: a factor of 0 (or an
    // infinite one) would make the bell's coefficients infinite or NaN.
    constexpr double kMinGainFactor = 1.0e-5;
    constexpr double kMaxGainFactor = 1.0e5;

    int clampSlopeIndex (int slopeIndex) noexcept
    {
        return std::clamp (slopeIndex, 0, (int) slopeDbPerOctave.size() - 1);
    }

    double gainFactorForDb (float gainDb) noexcept
    {
        // Not a number counts as -100 dB or below.
        if (! (gainDb > -100.0f))
            return kMinGainFactor;

        return std::clamp (std::pow (10.0, (double) gainDb * 0.05), kMinGainFactor, kMaxGainFactor);
    }
}

int bandSectionCount (int type, int slopeIndex) noexcept
{
    if (type != filterHighPass && type != filterLowPass)
        return 1;

    return std::clamp (slopeDbPerOctave[(size_t) clampSlopeIndex (slopeIndex)] / 12, 1, kMaxSectionsPerBand);
}

void BiquadSection::setCoefficients (const ExactSectionDesign& design) noexcept
{
    const double m = design[3] != 0.0 ? 1.0 / design[3] : 0.0;
    const double b0 = design[0] * m, b1 = design[1] * m, b2 = design[2] * m;
    const double a1 = design[4] * m, a2 = design[5] * m;

    p2 = (float) b0;
    p1 = (float) (2.0 * b0 + b1);
    p0 = (float) (b0 + b1 + b2);
    q1 = (float) (2.0 + a1);
    q0 = (float) (1.0 + a1 + a2);
}

void BiquadSection::setCoefficients (const SectionDesign& design) noexcept
{
    setCoefficients (ExactSectionDesign { design[0], design[1], design[2], design[3], design[4], design[5] });
}

DirectCoefficients BiquadSection::directCoefficients() const noexcept
{
    // z = 1 + delta, worked out in double precision from the rounded coefficients.
    DirectCoefficients c;
    c.b0 = (double) p2;
    c.b1 = (double) p1 - 2.0 * (double) p2;
    c.b2 = ((double) p0 - (double) p1) + (double) p2;
    c.a1 = (double) q1 - 2.0;
    c.a2 = ((double) q0 - (double) q1) + 1.0;
    return c;
}

ExactSectionDesign designBandSectionExact (int type, double frequencyHz, float gainDb, float q,
                                           int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;

    if (std::isnan (frequencyHz))
        frequencyHz = 1000.0;

    const double f = frequencyHz < 10.0 ? 10.0 : std::min (frequencyHz, sampleRate * 0.5 * 0.95);
    const double bandQ = std::isnan (q) ? 0.707 : (double) std::clamp (q, 0.1f, 40.0f);

    if (type == filterHighPass || type == filterLowPass)
    {
        const int n = bandSectionCount (type, slopeIndex);
        const int k = std::clamp (sectionIndex, 0, n - 1);
        const double c = std::cos ((2.0 * k + 1.0) * juce::MathConstants<double>::pi / (4.0 * n));
        return designPassSection (type == filterHighPass, f, sampleRate, 2.0 * c);
    }

    using Maker = juce::dsp::IIR::ArrayCoefficients<double>;

    switch (type)
    {
        case filterLowShelf:  return Maker::makeLowShelf (sampleRate, f, bandQ, gainFactorForDb (gainDb));
        case filterHighShelf: return Maker::makeHighShelf (sampleRate, f, bandQ, gainFactorForDb (gainDb));
        case filterNotch:     return Maker::makeNotch (sampleRate, f, bandQ);
        default:              return Maker::makePeakFilter (sampleRate, f, bandQ, gainFactorForDb (gainDb));
    }
}

SectionDesign designBandSection (int type, double frequencyHz, float gainDb, float q,
                                 int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    const auto exact = designBandSectionExact (type, frequencyHz, gainDb, q, slopeIndex, sectionIndex, sampleRate);
    SectionDesign rounded {};
    for (size_t i = 0; i < exact.size(); ++i)
        rounded[i] = (float) exact[i];
    return rounded;
}

ExactSectionDesign designPassSection (bool highPass, double frequencyHz, double sampleRate, double damping) noexcept
{
    const double t = std::tan (juce::MathConstants<double>::pi * frequencyHz / sampleRate);

    if (highPass)
    {
        const double v = 1.0 / (1.0 + t * damping + t * t);
        return { v, -2.0 * v, v, 1.0, 2.0 * v * (t * t - 1.0), v * (1.0 - t * damping + t * t) };
    }

    const double u = 1.0 / t;
    const double v = 1.0 / (1.0 + u * damping + u * u);
    return { v, 2.0 * v, v, 1.0, 2.0 * v * (1.0 - u * u), v * (1.0 - u * damping + u * u) };
}

void designBandCascade (const BandFilter& filter, SectionCascade& cascade, int type,
                        double frequencyHz, float gainDb, float q, int slopeIndex) noexcept
{
    cascade.count = bandSectionCount (type, slopeIndex);

    for (int i = 0; i < cascade.count; ++i)
        cascade.sections[(size_t) i].setCoefficients (
            designBandSectionExact (type, frequencyHz, gainDb, q, slopeIndex, i, filter.sampleRate));
}

void BandFilter::prepare (double newSampleRate, float newSwitchFadeStep) noexcept
{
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

    switchFade = 1.0f;
    interpolationPending = false;
}

void BandFilter::process (float* samples, int numSamples, float mixStart, float mixEnd) noexcept
{
    if (bypassed || numSamples <= 0)
        return;

    if (interpolationPending)
    {
        processInterpolated (samples, numSamples, mixStart, mixEnd);
        return;
    }

    auto& current = active();
    auto& old = inactive();

    if (mixStart >= 1.0f && mixEnd >= 1.0f)
    {
        if (switchFade >= 1.0f)
        {
            ChainSection chain[kMaxSectionsPerBand];
            for (int j = 0; j < current.count; ++j)
                chain[j].section = &current.sections[(size_t) j];

            runSectionChain (chain, current.count, samples, numSamples, false);
            return;
        }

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

            samples[i] = x + (y - x) * rampWeight (mixStart, mixEnd, numSamples, i);
        }
    }

    current.flushStates();
    old.flushStates();
}

void BandFilter::processInterpolated (float* samples, int numSamples, float mixStart, float mixEnd) noexcept
{
    auto& current = active();
    const bool mixing = mixStart < 1.0f || mixEnd < 1.0f;

    if (! mixing)
    {
        ChainSection chain[kMaxSectionsPerBand];
        for (int j = 0; j < current.count; ++j)
            chain[j] = { &current.sections[(size_t) j], &previous[(size_t) j] };

        runSectionChain (chain, current.count, samples, numSamples, true);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float t = (float) (i + 1) / (float) numSamples;
            const float x = samples[i];
            float y = x;

            for (int j = 0; j < current.count; ++j)
            {
                auto s = current.sections[(size_t) j];
                const auto& p = previous[(size_t) j];
                s.p2 = p.p2 + (s.p2 - p.p2) * t; s.p1 = p.p1 + (s.p1 - p.p1) * t;
                s.p0 = p.p0 + (s.p0 - p.p0) * t; s.q1 = p.q1 + (s.q1 - p.q1) * t;
                s.q0 = p.q0 + (s.q0 - p.q0) * t;
                y = s.processSample (y);
                current.sections[(size_t) j].w1 = s.w1;
                current.sections[(size_t) j].w2 = s.w2;
            }

            samples[i] = x + (y - x) * rampWeight (mixStart, mixEnd, numSamples, i);
        }

        for (int j = 0; j < current.count; ++j)
            current.sections[(size_t) j].flushState();
    }

    interpolationPending = false;
}
