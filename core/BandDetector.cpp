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

    if (bandType == filterLowShelf || bandType == filterHighShelf)
    {
        filter.setCoefficients (designPassSection (bandType == filterHighShelf, f, (float) sampleRate,
                                                   kShelfDetectorDamping));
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

#if ORLIX_DETECTOR_SSE
namespace
{
    // V vectors of four detectors each, interleaved so that their feedback loops overlap.
    template <int V>
    void processDetectorLanes (DetectorBallistics* const* detectors, const float* const* inputs,
                               int count, int numSamples) noexcept
    {
        enum { fB0, fB1, fB2, fA1, fA2, fS1, fS2, fEnvelope, fAttack, fRelease, numFields };
        alignas (16) float lanes[V][numFields][4] = {};
        const float* in[V][4] = {};

        for (int v = 0; v < V; ++v)
            for (int l = 0; l < 4; ++l)
            {
                const int index = v * 4 + l;

                // Unused lanes run on the first input; their results are dropped.
                if (index >= count)
                {
                    in[v][l] = inputs[0];
                    continue;
                }

                const auto& d = *detectors[index];
                auto& f = lanes[v];
                in[v][l] = inputs[index];
                f[fB0][l] = d.filter.b0; f[fB1][l] = d.filter.b1; f[fB2][l] = d.filter.b2;
                f[fA1][l] = d.filter.a1; f[fA2][l] = d.filter.a2;
                f[fS1][l] = d.filter.s1; f[fS2][l] = d.filter.s2;
                f[fEnvelope][l] = d.envelope; f[fAttack][l] = d.attackCoeff; f[fRelease][l] = d.releaseCoeff;
            }

        const __m128 signMask = _mm_set1_ps (-0.0f);
        __m128 s1[V], s2[V], env[V];

        for (int v = 0; v < V; ++v)
        {
            s1[v] = _mm_load_ps (lanes[v][fS1]);
            s2[v] = _mm_load_ps (lanes[v][fS2]);
            env[v] = _mm_load_ps (lanes[v][fEnvelope]);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            for (int v = 0; v < V; ++v)
            {
                const auto& f = lanes[v];
                const __m128 x = _mm_set_ps (in[v][3][i], in[v][2][i], in[v][1][i], in[v][0][i]);
                const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_load_ps (f[fB0]), x), s1[v]);
                s1[v] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_load_ps (f[fB1]), x), _mm_mul_ps (_mm_load_ps (f[fA1]), y)), s2[v]);
                s2[v] = _mm_sub_ps (_mm_mul_ps (_mm_load_ps (f[fB2]), x), _mm_mul_ps (_mm_load_ps (f[fA2]), y));

                const __m128 level = _mm_andnot_ps (signMask, y);
                const __m128 rising = _mm_cmpgt_ps (level, env[v]);
                const __m128 coeff = _mm_or_ps (_mm_and_ps (rising, _mm_load_ps (f[fAttack])),
                                                _mm_andnot_ps (rising, _mm_load_ps (f[fRelease])));
                env[v] = _mm_add_ps (env[v], _mm_mul_ps (_mm_sub_ps (level, env[v]), coeff));
            }
        }

        for (int v = 0; v < V; ++v)
        {
            _mm_store_ps (lanes[v][fS1], s1[v]);
            _mm_store_ps (lanes[v][fS2], s2[v]);
            _mm_store_ps (lanes[v][fEnvelope], env[v]);
        }

        for (int index = 0; index < count; ++index)
        {
            auto& d = *detectors[index];
            const auto& f = lanes[index / 4];
            d.filter.s1 = f[fS1][index % 4];
            d.filter.s2 = f[fS2][index % 4];
            d.envelope = f[fEnvelope][index % 4];
        }
    }
}
#endif

void processDetectors (DetectorBallistics* const* detectors, const float* const* inputs,
                       int count, int numSamples) noexcept
{
#if ORLIX_DETECTOR_SSE
    // Up to twelve at a time: three vectors keep the feedback loops busy without
    // running out of registers.
    for (int first = 0; first < count; first += 12)
    {
        const int group = std::min (12, count - first);

        if (group > 8)
            processDetectorLanes<3> (detectors + first, inputs + first, group, numSamples);
        else if (group > 4)
            processDetectorLanes<2> (detectors + first, inputs + first, group, numSamples);
        else if (group > 1)
            processDetectorLanes<1> (detectors + first, inputs + first, group, numSamples);
        else
            detectors[first]->process (inputs[first], numSamples);
    }
#else
    for (int i = 0; i < count; ++i)
        detectors[i]->process (inputs[i], numSamples);
#endif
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
