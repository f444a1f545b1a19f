#pragma once

// A small VST3 host for tests: finds the built "Orlix EQ.vst3" bundle and
// creates instances of it through JUCE's VST3 hosting, as a DAW would.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace orlix::test
{
    inline juce::File bundleDirectory()
    {
        // <bundle>.vst3/Contents/<arch>-linux/<name>.so
        return juce::File (ORLIX_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    // Without an open editor, a JUCE plug-in on Linux services its messages on a
    // thread of its own until the host lends it a run loop, so its latency
    // notices (restartComponent) reach the host from that thread, which JUCE's
    // host flags with a message-thread assertion. That one assertion is the
    // harness's, not the plug-in's: it is let through; every other still fails.
    struct ToleratePluginMessageThread : juce::Logger
    {
        ToleratePluginMessageThread() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~ToleratePluginMessageThread() override { juce::Logger::setCurrentLogger (previous); }

        void logMessage (const juce::String& message) override
        {
            const auto restartFromPluginThread = message.contains ("juce_VST3PluginFormat.cpp")
                                                 && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            if (! restartFromPluginThread && previous != nullptr)
                previous->writeToLog (message);
        }

        juce::Logger* previous;
    };

    class Vst3Host : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            juce::OwnedArray<juce::PluginDescription> found;
            juce::VST3PluginFormat format;
            format.findAllTypesForFile (found, bundleDirectory().getFullPathName());
            ASSERT_EQ (found.size(), 1) << bundleDirectory().getFullPathName();
            description = std::make_unique<juce::PluginDescription> (*found[0]);
        }

        static void TearDownTestSuite() { description.reset(); }

        std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        static void process (juce::AudioPluginInstance& p, int blockSize, int numBlocks, double sampleRate = 48000.0)
        {
            p.setRateAndBufferSizeDetails (sampleRate, blockSize);
            p.prepareToPlay (sampleRate, blockSize);
            juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; block < numBlocks; ++block)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (block * blockSize + i)));
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            }
            p.releaseResources();
        }

        static inline std::unique_ptr<juce::PluginDescription> description;
        juce::VST3PluginFormat format;
    };
}
