#pragma once

// Feeds untrusted bytes to a processor as a host state blob or as a user preset
// file, then checks that everything the audio path reads is still finite. Shared
// by the seeded mutation test and the fuzz target.

#include "core/PluginProcessor.h"
#include "core/UserPresets.h"

#include <cmath>

namespace orlix::test
{
    class StateInputExercise
    {
    public:
        explicit StateInputExercise (juce::File presetFileToUse) : presetFile (std::move (presetFileToUse))
        {
            processor.prepareToPlay (48000.0, blockSize);
        }

        ~StateInputExercise() { processor.releaseResources(); }

        void feedBlob (const void* data, size_t size)
        {
            processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
        }

        void feedPresetFile (const void* data, size_t size)
        {
            presetFile.replaceWithData (data, size);
            processor.loadUserPreset (presetFile);
            readUserPresetName (presetFile);
        }

        // Switches A/B, so the snapshots a blob brought in reach the live state too.
        void switchSlot() { processor.switchToSlot (processor.isSlotA()); }

        // Runs one block of a sine through the processor; true when the output,
        // every parameter value and every band field the engine reads are finite.
        bool stillFinite()
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.03f * (float) (phase + i)));
            phase += blockSize;

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        return false;

            for (auto* parameter : processor.getParameters())
                if (! std::isfinite (parameter->getValue()))
                    return false;

            for (int band = 0; band < kNumBands; ++band)
            {
                const auto s = processor.getBandSnapshot (band);
                for (auto v : { s.freq, s.gain, s.q, s.dynThresh, s.dynRange, s.dynAttack, s.dynRelease })
                    if (! std::isfinite (v))
                        return false;
            }

            return true;
        }

        ZentrelAudioProcessor processor;

    private:
        static constexpr int blockSize = 64;
        juce::File presetFile;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        int phase = 0;
    };
}
