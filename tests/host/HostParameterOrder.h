#pragma once

// Where a VST3 host finds the plug-in's parameters: for each of the 24 bands
// its 13 parameters from "active" to "dynRelease", then the 8 globals, then
// the 24 "dynSource" switches; and setting them as a host does.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace orlix::test::hostParameters
{
    constexpr int parametersPerBand = 13;
    constexpr int firstGlobal = 24 * parametersPerBand;
    constexpr int outputIndex = firstGlobal + 0;
    constexpr int bypassIndex = firstGlobal + 1;
    constexpr int qualityIndex = firstGlobal + 3;
    constexpr int firstSourceSwitch = firstGlobal + 8;

    enum BandColumn { active = 0, on, gain, freq, q, type, slope, channel, dyn, dynThresh, dynRange, dynAttack, dynRelease };

    constexpr int bandParameter (int band, BandColumn column) { return band * parametersPerBand + column; }

    // Sets a parameter from its value text, the way a host's automation lane
    // would; with `checkReadBack`, expects the plug-in to read it back as meant.
    inline void setByText (juce::AudioPluginInstance& p, int index, const juce::String& text, bool checkReadBack = false)
    {
        auto* parameter = p.getParameters()[index];
        ASSERT_NE (parameter, nullptr) << index;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));

        if (checkReadBack)
        {
            const auto readBack = parameter->getText (parameter->getValue(), 64);
            EXPECT_TRUE (readBack == text || readBack.getDoubleValue() == text.getDoubleValue()) << index << ": " << readBack;
        }
    }

    // Quality 0 (zero latency), 1 (2x) or 2 (4x).
    inline void setQuality (juce::AudioPluginInstance& p, int quality)
    {
        p.getParameters()[qualityIndex]->setValueNotifyingHost ((float) quality / 2.0f);
    }
}
