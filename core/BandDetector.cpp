/*
 * Builds each band's sidechain level: a biquad filters the detector signal (a band-pass, or a pass
 * section for shelf bands), its rectified output drives a one-pole attack/release envelope, and
 * finishBlock turns that envelope into decibels with a floor of -120. Coefficients depend on
 * sampleRate, so prepare runs before setTimes and redesign. processDetectors runs several
 * detectors over one block, in four or eight vector lanes when ORLIX_VECTOR_LANES is set and one
 * by one otherwise. extractDetectorSignal chooses which mix of the input the detectors see.
 */
#include "core/BandDetector.h"

#include "core/ParameterLayout.h"
#include "core/SectionChain.h"
#include "core/VectorLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <type_traits>

namespace
{
    // 1 / 0.707: the damping of the detector's shelf-region filters.
    constexpr float kShelfDetectorDamping = 1.4144272f;

    // Returns 1 - exp(-1 / time in samples). Times at or below 0.01 ms are raised to 0.01 ms so
    // the divisor never reaches zero. For example, 10 ms at 48 kHz is 480 samples, which gives
    // about 0.00208.
    float onePoleCoefficient (float timeMs, double sampleRate) noexcept
    {
        const double ms = timeMs > 0.01f ? (double) timeMs : 0.01;
        return (float) (1.0 - std::exp (-1.0 / (ms * 0.001 * sampleRate)));
    }
}

void DetectorBallistics::setTimes (float newAttackMs, float newReleaseMs) noexcept
{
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
    // No filter is designed for the new rate until redesign runs and sets this again.
    designed = false;
}

void DetectorBallistics::resetState() noexcept
{
    filter.clearState();
    envelope = 0.0f;
}

void DetectorBallistics::redesign (int bandType, float frequency, float q) noexcept
{
    designed = true;
    designedType = bandType;
    designedFrequency = (double) frequency;
    designedQ = q;

    // Designed in double precision; the delta-form section holds it in single precision
    // at any frequency against the rate.
    const double f = frequency < 10.0f ? 10.0 : std::min ((double) frequency, sampleRate * 0.5 * 0.95);

    // The frequency is held between 10 Hz and 0.475 of the rate, so 30 kHz at 48 kHz becomes 22.8
    // kHz. Shelf bands use a pass section whose first argument is true for a high shelf; every
    // other type uses a band-pass.
    if (bandType == filterLowShelf || bandType == filterHighShelf)
    {
        filter.setCoefficients (designPassSection (bandType == filterHighShelf, f, sampleRate,
                                                   (double) kShelfDetectorDamping));
    }
    else
    {
        // A NaN Q falls back to 0.707; any other Q is clamped to 0.5..8, so 12 becomes 8.
        const double bandQ = std::isnan (q) ? 0.707 : (double) std::clamp (q, 0.5f, 8.0f);
        filter.setCoefficients (juce::dsp::IIR::ArrayCoefficients<double>::makeBandPass (sampleRate, f, bandQ));
    }
}

void DetectorBallistics::process (const float* input, int numSamples) noexcept
{
    // Works on local copies and writes back only the two state values, because the coefficients do
    // not change inside the loop.
    BiquadSection f = filter;
    float env = envelope;

    for (int i = 0; i < numSamples; ++i)
    {
        const float y = std::abs (f.processSample (input[i]));
        // Rising input moves the envelope by the attack coefficient and falling input by the
        // release coefficient; from 0 with y = 1 and a coefficient of 0.00208, the envelope
        // becomes 0.00208.
        env += (y - env) * (y > env ? attackCoeff : releaseCoeff);
    }

    filter.w1 = f.w1;
    filter.w2 = f.w2;
    envelope = env;
}

float DetectorBallistics::finishBlock() noexcept
{
    filter.flushState();

    // Keeps the envelope only when it is above about 1e-15 and finite; NaN fails both tests.
    // Otherwise it resets to 0 and reports -120. For example, 0.1 gives -20 dB.
    if (envelope * envelope > 1.0e-30f && envelope <= std::numeric_limits<float>::max())
        return std::max (20.0f * std::log10 (envelope), -120.0f);

    envelope = 0.0f;
    return -120.0f;
}

#if ORLIX_VECTOR_LANES
//==============================================================================
// Four lanes (SSE2): every x86-64 processor.
namespace
{
namespace narrow
{
    // Adds to the four-lane base an absolute value made by clearing the sign bit, a greater-than
    // mask, and a gather that puts sample i of inputs 0..3 into lanes 0..3; the included kernel is
    // built on these.
    struct Ops : vectorlanes::Sse2
    {
        static V abs (V a) noexcept                       { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
        static V greater (V a, V b) noexcept              { return _mm_cmpgt_ps (a, b); }

        static V gather (const float* const* in, int i) noexcept
        {
            return _mm_set_ps (in[3][i], in[2][i], in[1][i], in[0][i]);
        }
    };

   #include "core/BandDetectorKernel.h"
}
}

//==============================================================================
// Eight lanes (AVX), compiled for AVX here only and run only where the processor has
// it (and the section chains run wide). No fused multiply-adds, as in the four lanes.
ORLIX_AVX_REGION_BEGIN

namespace
{
namespace wide
{
    // The same three operations over eight lanes, gathering sample i of inputs 0..7.
    struct Ops : vectorlanes::Avx
    {
        static V abs (V a) noexcept                       { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
        static V greater (V a, V b) noexcept              { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }

        static V gather (const float* const* in, int i) noexcept
        {
            return _mm256_set_ps (in[7][i], in[6][i], in[5][i], in[4][i], in[3][i], in[2][i], in[1][i], in[0][i]);
        }
    };

   #include "core/BandDetectorKernel.h"
}
}

ORLIX_AVX_REGION_END
#endif

void processDetectors (DetectorBallistics* const* detectors, const float* const* inputs,
                       int count, int numSamples) noexcept
{
#if ORLIX_VECTOR_LANES
    // The detectors take eight lanes exactly where the section chains do.
    if (sectionChainsRunWide())
        wide::processDetectorGroups (detectors, inputs, count, numSamples);
    else
        narrow::processDetectorGroups (detectors, inputs, count, numSamples);
#else
    // Without vector lanes, each detector runs its own scalar loop.
    for (int i = 0; i < count; ++i)
        detectors[i]->process (inputs[i], numSamples);
#endif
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

// Writes value into all 32 entries.
void fillSubBlock (float block[32], const float& value) noexcept
{
    std::fill (block, block + 32, value);
}
