#pragma once

// A processor driven the way a host drives it: parameters set through the
// parameter objects, audio fed in blocks, and a few signal measurements.

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace orlix::test
{
    // A sine of the given frequency and amplitude, the same on every channel.
    inline juce::AudioBuffer<float> makeSine (int channels, int numSamples, double frequency, double rate, float amplitude,
                                              int phaseOffset = 0)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (i + phaseOffset) / rate));
        return b;
    }

    // RMS of one channel over [start, start + count).
    inline float rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int count)
    {
        return b.getRMSLevel (channel, start, count);
    }

    struct DrivenProcessor
    {
        std::unique_ptr<ZentrelAudioProcessor> processor = std::make_unique<ZentrelAudioProcessor>();
        double rate = 48000.0;
        int blockSize = 512;

        ZentrelAudioProcessor& operator*() { return *processor; }
        ZentrelAudioProcessor* operator->() { return processor.get(); }

        // Sets a parameter to a plain value, as a host's automation would.
        void set (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        void setBand (int band, const char* suffix, float value) { set (makeBandParameterId (band, suffix), value); }

        // Switches every band off, leaving a flat response.
        void clearBands()
        {
            for (int band = 0; band < kNumBands; ++band)
                setBand (band, "active", 0.0f);
        }

        void prepare (double newRate = 48000.0, int newBlockSize = 512)
        {
            rate = newRate;
            blockSize = newBlockSize;
            processor->setRateAndBufferSizeDetails (rate, blockSize);
            processor->prepareToPlay (rate, blockSize);
        }

        // Runs `audio` (main channels, then sidechain channels when the bus is on)
        // through processBlock in blocks of blockSize, in place. `beforeBlock`
        // runs before each block with the block's first sample index.
        void run (juce::AudioBuffer<float>& audio, const std::function<void (int)>& beforeBlock = {})
        {
            juce::MidiBuffer midi;
            for (int start = 0; start < audio.getNumSamples(); start += blockSize)
            {
                if (beforeBlock)
                    beforeBlock (start);
                const auto count = juce::jmin (blockSize, audio.getNumSamples() - start);
                juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
                processor->processBlock (view, midi);
            }
        }

        // Feeds `seconds` of a quiet sine, so that start-up ramps have settled.
        void settle (double seconds = 0.2)
        {
            auto warmUp = makeSine (processor->getTotalNumInputChannels(), (int) (rate * seconds), 440.0, rate, 0.1f);
            run (warmUp);
        }
    };
}
