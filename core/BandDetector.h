#pragma once

#include "core/BandFilter.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

// The level detector of a dynamic band: a second-order filter on the band's own
// frequency region, a peak follower with attack and release, and the gain change
// that the level above the threshold asks for.

struct DetectorBallistics
{
    BiquadSection filter;
    float envelope = 0.0f;
    float attackCoeff = 1.0f;
    float releaseCoeff = 1.0f;
    double sampleRate = 44100.0;
    bool designed = false;
    int designedType = 0;
    double designedFrequency = 1000.0;
    float designedQ = 0.707f;
    float attackMs = -1.0f;
    float releaseMs = -1.0f;

    // New one-pole coefficients when the times changed (times below 0.01 ms count as 0.01 ms).
    void update (float newAttackMs, float newReleaseMs) noexcept
    {
        if (newAttackMs != attackMs || newReleaseMs != releaseMs)
            setTimes (newAttackMs, newReleaseMs);
    }

    // Back to a fresh detector at a new rate, with the default 10 ms / 120 ms times.
    void prepare (double newSampleRate) noexcept;

    // Clears the filter states and the envelope.
    void resetState() noexcept;

    // Redesigns the filter for the band's shape, smoothed frequency and Q when one of them
    // changed: a low-pass for a low shelf, a high-pass for a high shelf, a band-pass for a bell.
    void designFor (int bandType, float frequency, float q) noexcept
    {
        if (! (designed && bandType == designedType && (double) frequency == designedFrequency && q == designedQ))
            redesign (bandType, frequency, q);
    }

    // Runs the filter and the envelope over n samples of detector input.
    void process (const float* input, int numSamples) noexcept;

    // What update and designFor do when something changed.
    void setTimes (float newAttackMs, float newReleaseMs) noexcept;
    void redesign (int bandType, float frequency, float q) noexcept;

    // Ends a sub-block: flushes the filter states and returns the envelope level in dB,
    // -120 for an envelope that is 0, tiny or not finite (which is then reset to 0).
    float finishBlock() noexcept;
};

// Runs `count` detectors side by side over the same n samples, each on its own input;
// each detector ends exactly as its own process() would leave it.
void processDetectors (DetectorBallistics* const* detectors, const float* const* inputs,
                       int count, int numSamples) noexcept;

// The gain change, in dB, for a level: half the overshoot above the threshold, toward
// the sign of the range and no further than the range.
inline float detectorGainTarget (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    const float over = levelDb - thresholdDb;

    if (over <= 0.0f)
        return 0.0f;

    const float amount = std::min (std::abs (rangeDb), over * 0.5f);
    return rangeDb < 0.0f ? -amount : amount;
}

// The detector input of a band placement: Left, Right, Side, or the mid signal for Stereo
// and Mid; channel 0 of a one-channel source whatever the placement.
void extractDetectorSignal (float* destination, const juce::AudioBuffer<float>& source,
                            int start, int numSamples, int placement) noexcept;

// Sets all 32 entries of a sub-block to `value`.
void fillSubBlock (float block[32], const float& value) noexcept;
