#include "core/BandFilter.h"

#include "core/ParameterLayout.h"
#include "core/SectionChain.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace
{
    // Gain factors of the gain shapes stay within -100 .. +100 dB: a factor of 0 (or an
    // infinite one) would make the bell's coefficients infinite or NaN.
    constexpr float kMinGainFactor = 1.0e-5f;
    constexpr float kMaxGainFactor = 1.0e5f;

    int clampSlopeIndex (int slopeIndex) noexcept
    {
        return std::clamp (slopeIndex, 0, (int) slopeDbPerOctave.size() - 1);
    }

    float gainFactorForDb (float gainDb) noexcept
    {
        // Not a number counts as -100 dB or below.
        if (! (gainDb > -100.0f))
            return kMinGainFactor;

        const float g = std::pow (10.0f, gainDb * 0.05f);
        return std::clamp (g, kMinGainFactor, kMaxGainFactor);
    }
}

int bandSectionCount (int type, int slopeIndex) noexcept
{
    if (type != filterHighPass && type != filterLowPass)
        return 1;

    return std::clamp (slopeDbPerOctave[(size_t) clampSlopeIndex (slopeIndex)] / 12, 1, kMaxSectionsPerBand);
}

void BiquadSection::setCoefficients (const SectionDesign& design) noexcept
{
    const float m = design[3] != 0.0f ? 1.0f / design[3] : 0.0f;
    b0 = design[0] * m;
    b1 = design[1] * m;
    b2 = design[2] * m;
    a1 = design[4] * m;
    a2 = design[5] * m;
}

SectionDesign designBandSection (int type, double frequencyHz, float gainDb, float q,
                                 int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;

    if (std::isnan (frequencyHz))
        frequencyHz = 1000.0;

    const float f = frequencyHz < 10.0 ? 10.0f
                                       : (float) std::min (frequencyHz, sampleRate * 0.5 * 0.95);

    q = std::isnan (q) ? 0.707f : std::clamp (q, 0.1f, 40.0f);

    if (type == filterHighPass || type == filterLowPass)
    {
        const int n = bandSectionCount (type, slopeIndex);
        const int k = std::clamp (sectionIndex, 0, n - 1);
        const double c = std::cos ((2.0 * k + 1.0) * juce::MathConstants<double>::pi / (4.0 * n));
        const float inverseQ = 1.0f / (float) (1.0 / (2.0 * c));
        return designPassSection (type == filterHighPass, f, (float) sampleRate, inverseQ);
    }

    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

    switch (type)
    {
        case filterLowShelf:  return Maker::makeLowShelf (sampleRate, f, q, gainFactorForDb (gainDb));
        case filterHighShelf: return Maker::makeHighShelf (sampleRate, f, q, gainFactorForDb (gainDb));
        case filterNotch:     return Maker::makeNotch (sampleRate, f, q);
        default:              return Maker::makePeakFilter (sampleRate, f, q, gainFactorForDb (gainDb));
    }
}

SectionDesign designPassSection (bool highPass, float frequencyHz, float sampleRate, float damping) noexcept
{
    const float t = std::tan (juce::MathConstants<float>::pi * frequencyHz / sampleRate);

    if (highPass)
    {
        const float v = 1.0f / (1.0f + t * damping + t * t);
        return { v, -2.0f * v, v, 1.0f, 2.0f * v * (t * t - 1.0f), v * (1.0f - t * damping + t * t) };
    }

    const float u = 1.0f / t;
    const float v = 1.0f / (1.0f + u * damping + u * u);
    return { v, 2.0f * v, v, 1.0f, 2.0f * v * (1.0f - u * u), v * (1.0f - u * damping + u * u) };
}

void designBandCascade (const BandFilter& filter, SectionCascade& cascade, int type,
                        double frequencyHz, float gainDb, float q, int slopeIndex) noexcept
{
    cascade.count = bandSectionCount (type, slopeIndex);

    for (int i = 0; i < cascade.count; ++i)
        cascade.sections[(size_t) i].setCoefficients (
            designBandSection (type, frequencyHz, gainDb, q, slopeIndex, i, filter.sampleRate));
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
                auto& s = current.sections[(size_t) j];
                const auto& p = previous[(size_t) j];
                const float b0 = p.b0 + (s.b0 - p.b0) * t, b1 = p.b1 + (s.b1 - p.b1) * t;
                const float b2 = p.b2 + (s.b2 - p.b2) * t, a1 = p.a1 + (s.a1 - p.a1) * t;
                const float a2 = p.a2 + (s.a2 - p.a2) * t;
                const float in = y;
                y = b0 * in + s.s1;
                s.s1 = b1 * in - a1 * y + s.s2;
                s.s2 = b2 * in - a2 * y;
            }

            samples[i] = x + (y - x) * rampWeight (mixStart, mixEnd, numSamples, i);
        }

        for (int j = 0; j < current.count; ++j)
            current.sections[(size_t) j].flushState();
    }

    interpolationPending = false;
}
