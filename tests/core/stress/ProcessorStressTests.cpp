// A bounded random run of what hosts do at once: automation of random
// parameters in every block on the audio thread, random block sizes, quality
// and bypass changes, while another thread saves and loads the state and
// switches A/B. The output stays finite, nothing crashes or deadlocks, and the
// last state saved loads back as it was (frequencies within one float step).
// ORLIX_STRESS_SECONDS sets the length (45 s unless set); ORLIX_STRESS_SEED
// repeats a run.

#include "core/PluginProcessor.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace
{
    int environmentNumber (const char* name, int fallback)
    {
        const char* text = std::getenv (name);
        return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : fallback;
    }

    juce::MemoryBlock saveState (ZentrelAudioProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    // The first difference between two state trees, or an empty text. A
    // frequency may come back one float step away: the frequency parameter's
    // mapping to 0..1 and back is not exact for every value (left to the
    // parameter layout), so numbers agree within one part in a million;
    // everything else must be the same.
    juce::String firstDifference (const juce::XmlElement& a, const juce::XmlElement& b, const juce::String& path = {})
    {
        const auto here = path + "/" + a.getTagName();
        if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
            || a.getNumChildElements() != b.getNumChildElements())
            return here + ": different shape";

        for (int i = 0; i < a.getNumAttributes(); ++i)
        {
            const auto name = a.getAttributeName (i);
            const auto x = a.getAttributeValue (i), y = b.getStringAttribute (name, "(missing)");
            if (x == y)
                continue;
            const auto numeric = x.containsOnly ("0123456789.-+e") && y.containsOnly ("0123456789.-+e");
            const auto dx = x.getDoubleValue(), dy = y.getDoubleValue();
            if (! numeric || std::abs (dx - dy) > 1.0e-6 * juce::jmax (1.0, std::abs (dx)))
                return here + " " + name + ": " + x + " vs " + y;
        }

        for (int i = 0; i < a.getNumChildElements(); ++i)
        {
            const auto difference = firstDifference (*a.getChildElement (i), *b.getChildElement (i), here);
            if (difference.isNotEmpty())
                return difference;
        }
        return {};
    }

    juce::String firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto x = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
        const auto y = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
        if (x == nullptr || y == nullptr)
            return "not a state blob";
        return firstDifference (*x, *y);
    }

    // Loads `blob` into a new instance and saves that instance again.
    juce::MemoryBlock reloadedInFreshInstance (const juce::MemoryBlock& blob)
    {
        ZentrelAudioProcessor fresh;
        fresh.setStateInformation (blob.getData(), (int) blob.getSize());
        return saveState (fresh);
    }
}

TEST (ProcessorStress, RandomHostActivityFromTwoThreads)
{
    const auto seconds = environmentNumber ("ORLIX_STRESS_SECONDS", 45);
    const auto seed = (unsigned) environmentNumber ("ORLIX_STRESS_SEED", (int) juce::Time::currentTimeMillis() & 0x7fffffff);
    std::cout << "stress run: " << seconds << " s, ORLIX_STRESS_SEED=" << seed << std::endl;

    constexpr int maxBlock = 2048;
    ZentrelAudioProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.setRateAndBufferSizeDetails (48000.0, maxBlock);
    p.prepareToPlay (48000.0, maxBlock);

    const auto parameters = p.getParameters();
    auto* quality = p.parameters.getParameter ("quality");
    auto* bypass = p.parameters.getParameter ("bypass");
    ASSERT_NE (quality, nullptr);
    ASSERT_NE (bypass, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<long> blocksDone { 0 }, stateOperations { 0 };
    std::atomic<bool> outputFinite { true };

    std::thread audio ([&]
    {
        std::minstd_rand random (seed);
        juce::AudioBuffer<float> buffer (4, maxBlock);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (! stop.load())
        {
            // Automation: a few random parameters every block, as a host's lanes would.
            for (int i = 0, n = 1 + (int) (random() % 8); i < n; ++i)
                parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);
            if (random() % 64 == 0)
                quality->setValueNotifyingHost ((float) (random() % 3) / 2.0f);
            if (random() % 96 == 0)
                bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);

            const auto blockSize = 1 + (int) (random() % maxBlock);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 4, blockSize);
            for (int i = 0; i < blockSize; ++i, phase += 0.031)
            {
                const auto x = 0.5f * (float) std::sin (phase) + 0.1f * ((float) (random() % 2001) / 1000.0f - 1.0f);
                for (int c = 0; c < 4; ++c)
                    block.setSample (c, i, c < 2 ? x : 0.8f * x);
            }

            p.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        outputFinite = false;
            ++blocksDone;
        }
    });

    std::mutex savedLock;
    juce::MemoryBlock lastSaved;
    std::vector<juce::MemoryBlock> earlier;

    std::thread state ([&]
    {
        std::minstd_rand random (seed + 1);
        while (! stop.load())
        {
            switch (random() % 4)
            {
                case 0:
                {
                    auto blob = saveState (p);
                    const std::lock_guard<std::mutex> lock (savedLock);
                    if (earlier.size() < 16)
                        earlier.push_back (blob);
                    else
                        earlier[random() % earlier.size()] = blob;
                    lastSaved = std::move (blob);
                    break;
                }
                case 1:
                {
                    juce::MemoryBlock blob;
                    {
                        const std::lock_guard<std::mutex> lock (savedLock);
                        if (! earlier.empty())
                            blob = earlier[random() % earlier.size()];
                    }
                    if (blob.getSize() > 0)
                        p.setStateInformation (blob.getData(), (int) blob.getSize());
                    break;
                }
                default:
                    p.switchToSlot (random() % 2 == 0);
                    break;
            }
            ++stateOperations;
            std::this_thread::sleep_for (std::chrono::milliseconds (random() % 4));
        }
    });

    // The message thread keeps its timers running and watches for a stall.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    auto lastProgress = juce::Time::getMillisecondCounter();
    long lastBlocks = 0, lastOperations = 0;
    bool stalled = false;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        orlix::test::pumpMessages (50);
        const auto now = juce::Time::getMillisecondCounter();
        if (blocksDone.load() != lastBlocks && stateOperations.load() != lastOperations)
        {
            lastBlocks = blocksDone.load();
            lastOperations = stateOperations.load();
            lastProgress = now;
        }
        else if (now - lastProgress > 20000)
        {
            stalled = true;
            break;
        }
    }

    if (stalled)
    {
        ADD_FAILURE() << "no progress for 20 s: a thread is stuck (seed " << seed << ")";
        std::fflush (stdout);
        std::_Exit (1);   // the stuck threads cannot be joined
    }

    stop = true;
    audio.join();
    state.join();

    std::cout << blocksDone.load() << " blocks, " << stateOperations.load() << " state operations" << std::endl;
    EXPECT_TRUE (outputFinite.load()) << "seed " << seed;
    EXPECT_GT (blocksDone.load(), 100);
    EXPECT_GT (stateOperations.load(), 10);

    // The state as the run left it, and the last one saved during the run,
    // load back exactly, into a fresh instance and into this one.
    const auto finalState = saveState (p);
    EXPECT_EQ (firstDifference (reloadedInFreshInstance (finalState), finalState), "") << "seed " << seed;

    ASSERT_GT (lastSaved.getSize(), 0u);
    EXPECT_EQ (firstDifference (reloadedInFreshInstance (lastSaved), lastSaved), "") << "seed " << seed;
    p.setStateInformation (lastSaved.getData(), (int) lastSaved.getSize());
    EXPECT_EQ (firstDifference (saveState (p), lastSaved), "") << "seed " << seed;
}
