// The loaded plug-in under a host's threads: the audio thread processes while
// another thread automates parameters and the message thread saves and loads
// the state (VST3 keeps state calls on the message thread). Built with
// ThreadSanitizer (scripts/run-tsan-tests.sh) this checks the plug-in and its
// framework wrapper for races; in the ordinary build, that nothing crashes,
// deadlocks or turns the output non-finite.

#include "tests/host/Vst3TestHost.h"
#include "tests/support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

TEST_F (Vst3Host, AudioAndAutomationThreadsRunWhileTheMessageThreadSavesAndLoads)
{
    ToleratePluginMessageThread tolerance;
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto& p = *instance;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    juce::MemoryBlock initial;
    p.getStateInformation (initial);

    std::atomic<bool> stop { false };
    std::atomic<bool> outputFinite { true };
    std::atomic<long> blocks { 0 }, changes { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        std::minstd_rand random (3);
        while (! stop.load())
        {
            const auto n = 1 + (int) (random() % 512);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, 0.25f * std::sin (0.05f * (float) (i + c)));
            p.processBlock (block, midi);
            for (int c = 0; c < p.getTotalNumOutputChannels(); ++c)
                if (! std::isfinite (block.getMagnitude (c, 0, n)))
                    outputFinite = false;
            ++blocks;
        }
    });

    const auto parameters = p.getParameters();
    std::thread automation ([&]
    {
        std::minstd_rand random (5);
        while (! stop.load())
        {
            parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);
            ++changes;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    int loads = 0;
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        p.setStateInformation ((loads % 2 == 0 ? blob : initial).getData(), (int) (loads % 2 == 0 ? blob : initial).getSize());
        ++loads;
        orlix::test::pumpMessages (10);
    }

    stop = true;
    audio.join();
    automation.join();
    p.releaseResources();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (changes.load(), 0);
    EXPECT_GT (loads, 0);
}
