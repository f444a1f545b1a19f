#include "core/BandDetector.h"

#include "core/ParameterLayout.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORLIX_DETECTOR_SSE 1
#else
 #define ORLIX_DETECTOR_SSE 0
#endif

namespace
{
    // 1 / 0.707: the damping of the detector's shelf-region filters.
    constexpr float kShelfDetectorDamping = 1.4144272f;

    float onePoleCoefficient (float timeMs, double sampleRate) noexcept
    {
        const double ms = timeMs > 0.01f ? (double) timeMs : 0.01;
        return (float) (1.0 - std::exp (-1.0 / (ms * 0.001 * sampleRate)));
    }
}

void DetectorBallistics::update (float newAttackMs, float newReleaseMs) noexcept
{
    if (newAttackMs == attackMs && newReleaseMs == releaseMs)
        return;

    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    attackCoeff = onePoleCoefficient (newAttackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (newReleaseMs, sampleRate);
}

void DetectorBallistics::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    resetState();
    attackMs = -1.0f;
    releaseMs = -1.0f;
    update (10.0f, 120.0f);
    designed = false;
}

void DetectorBallistics::resetState() noexcept
{
    filter.clearState();
    envelope = 0.0f;
}

void DetectorBallistics::designFor (int bandType, float frequency, float q) noexcept
{
    if (designed && bandType == designedType && (double) frequency == designedFrequency && q == designedQ)
        return;

    designed = true;
    designedType = bandType;
    designedFrequency = (double) frequency;
    designedQ = q;

    const float f = frequency < 10.0f ? 10.0f
                                      : (float) std::min ((double) frequency, sampleRate * 0.5 * 0.95);
    const float w = juce::MathConstants<float>::pi * f / (float) sampleRate;

    if (bandType == filterLowShelf)
    {
        const float u = 1.0f / std::tan (w);
        const float v = 1.0f / (1.0f + kShelfDetectorDamping * u + u * u);
        filter.b0 = v; filter.b1 = 2.0f * v; filter.b2 = v;
        filter.a1 = 2.0f * v * (1.0f - u * u);
        filter.a2 = v * (1.0f - kShelfDetectorDamping * u + u * u);
    }
    else if (bandType == filterHighShelf)
    {
        const float t = std::tan (w);
        const float v = 1.0f / (1.0f + kShelfDetectorDamping * t + t * t);
        filter.b0 = v; filter.b1 = -2.0f * v; filter.b2 = v;
        filter.a1 = 2.0f * v * (t * t - 1.0f);
        filter.a2 = v * (1.0f - kShelfDetectorDamping * t + t * t);
    }
    else
    {
        const float bandQ = std::isnan (q) ? 0.707f : std::clamp (q, 0.5f, 8.0f);
        filter.setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, f, bandQ));
    }
}

void DetectorBallistics::process (const float* input, int numSamples) noexcept
{
    BiquadSection f = filter;
    float env = envelope;

    for (int i = 0; i < numSamples; ++i)
    {
        const float y = std::abs (f.processSample (input[i]));
        env += (y - env) * (y > env ? attackCoeff : releaseCoeff);
    }

    filter.s1 = f.s1;
    filter.s2 = f.s2;
    envelope = env;
}

float DetectorBallistics::finishBlock() noexcept
{
    filter.flushState();

    if (envelope * envelope > 1.0e-30f && envelope <= std::numeric_limits<float>::max())
        return std::max (20.0f * std::log10 (envelope), -120.0f);

    envelope = 0.0f;
    return -120.0f;
}

void processDetectors (DetectorBallistics* const* detectors, const float* const* inputs,
                       int count, int numSamples) noexcept
{
#if ORLIX_DETECTOR_SSE
    if (count > 1 && count <= 4)
    {
        alignas (16) float lanes[10][4] = {};
        const float* in[4] = {};

        for (int l = 0; l < 4; ++l)
        {
            // Unused lanes run on the first input; their results are dropped.
            if (l >= count)
            {
                in[l] = inputs[0];
                continue;
            }

            const auto& d = *detectors[l];
            in[l] = inputs[l];
            lanes[0][l] = d.filter.b0; lanes[1][l] = d.filter.b1; lanes[2][l] = d.filter.b2;
            lanes[3][l] = d.filter.a1; lanes[4][l] = d.filter.a2;
            lanes[5][l] = d.filter.s1; lanes[6][l] = d.filter.s2;
            lanes[7][l] = d.envelope; lanes[8][l] = d.attackCoeff; lanes[9][l] = d.releaseCoeff;
        }

        const __m128 b0 = _mm_load_ps (lanes[0]), b1 = _mm_load_ps (lanes[1]), b2 = _mm_load_ps (lanes[2]);
        const __m128 a1 = _mm_load_ps (lanes[3]), a2 = _mm_load_ps (lanes[4]);
        const __m128 attack = _mm_load_ps (lanes[8]), release = _mm_load_ps (lanes[9]);
        const __m128 signMask = _mm_set1_ps (-0.0f);
        __m128 s1 = _mm_load_ps (lanes[5]), s2 = _mm_load_ps (lanes[6]), env = _mm_load_ps (lanes[7]);

        for (int i = 0; i < numSamples; ++i)
        {
            const __m128 x = _mm_set_ps (in[3][i], in[2][i], in[1][i], in[0][i]);
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
            s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
            s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));

            const __m128 level = _mm_andnot_ps (signMask, y);
            const __m128 rising = _mm_cmpgt_ps (level, env);
            const __m128 coeff = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
            env = _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (level, env), coeff));
        }

        _mm_store_ps (lanes[5], s1);
        _mm_store_ps (lanes[6], s2);
        _mm_store_ps (lanes[7], env);

        for (int l = 0; l < count; ++l)
        {
            auto& d = *detectors[l];
            d.filter.s1 = lanes[5][l];
            d.filter.s2 = lanes[6][l];
            d.envelope = lanes[7][l];
        }
        return;
    }
#endif

    for (int l = 0; l < count; ++l)
        detectors[l]->process (inputs[l], numSamples);
}

float detectorGainTarget (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    const float over = levelDb - thresholdDb;

    if (over <= 0.0f)
        return 0.0f;

    const float amount = std::min (std::abs (rangeDb), over * 0.5f);
    return rangeDb < 0.0f ? -amount : amount;
}

void extractDetectorSignal (float* destination, const juce::AudioBuffer<float>& source,
                            int start, int numSamples, int placement) noexcept
{
    if (numSamples <= 0 || source.getNumChannels() < 1)
        return;

    const float* l = source.getReadPointer (0, start);

    if (source.getNumChannels() < 2)
    {
        std::copy (l, l + numSamples, destination);
        return;
    }

    const float* r = source.getReadPointer (1, start);

    switch (placement)
    {
        case channelLeft:  std::copy (l, l + numSamples, destination); break;
        case channelRight: std::copy (r, r + numSamples, destination); break;
        case channelSide:
            for (int i = 0; i < numSamples; ++i)
                destination[i] = (l[i] - r[i]) * 0.5f;
            break;
        default:
            for (int i = 0; i < numSamples; ++i)
                destination[i] = (l[i] + r[i]) * 0.5f;
            break;
    }
}

void fillSubBlock (float block[32], const float& value) noexcept
{
    std::fill (block, block + 32, value);
}
