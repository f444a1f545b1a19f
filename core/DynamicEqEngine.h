#pragma once

#include "core/ParameterLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The 24-band dynamic EQ engine that runs on the audio thread.
// Interface placeholder: passes audio through until the engine lands.
class DynamicEqEngine
{
public:
    DynamicEqEngine() = default;

    void prepare (double newSampleRate, int channels) noexcept
    {
        sampleRate = (newSampleRate > 0.0 && ! std::isnan (newSampleRate)) ? newSampleRate : 44100.0;
        numChannels = juce::jlimit (1, 2, channels);
    }

    void refreshAllBands() noexcept {}
    void reset() noexcept {}

    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain) noexcept
    {
        juce::ignoreUnused (buffer, sidechain);
    }

    double sampleRate = 44100.0;
    int numChannels = 2;

    BandSnapshot targets[kNumBands] {};

    std::atomic<float> bandDynamicGainDb[kNumBands] {};
    std::atomic<float> autoGainDb { 0.0f };

    bool propQEnabled = false;
    bool autoGainEnabled = false;
    bool monoOn = false;
    float monoFrequency = 120.0f;
    bool legacyDynamicTiming = false;
};
