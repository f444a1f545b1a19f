/*
 * Checks the processor as a host sees it without preparing it for audio: fixed framework answers,
 * the state of a new instance, the bus layouts it accepts and how the quality parameter drives
 * qualityIndex and latency reports. qualityIndex changes at once on the calling thread, but
 * latency notices arrive later through the message loop. The tests therefore pump messages until a
 * notice shows, then keep pumping a while so that an extra notice would be counted.
 */
#include "core/PluginProcessor.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Counts the latency notices a host would receive.
    struct LatencyNoticeCounter : juce::AudioProcessorListener
    {
        // Counts only notices whose details flag a latency change; other processor changes are
        // ignored.
        int latencyNotices = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyNotices;
        }
    };

    // Builds a layout with one main input and one main output.
    juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }

    // The sidechain is appended as the second input bus, after the main input.
    juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet sidechain, juce::AudioChannelSet out)
    {
        auto l = layout (in, out);
        l.inputBuses.add (sidechain);
        return l;
    }
}

// There is one program. Any index names it "Default", and switching or renaming it has no effect.
TEST (ProcessorShell, FrameworkQueries)
{
    ZentrelAudioProcessor p;
    EXPECT_EQ (p.getName(), "Orlix EQ");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.05);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (5), "Default");
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Other");
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.undoManager.canUndo());

    // The host's bypass parameter is the same object as the "bypass" entry in the parameter state.
    auto* bypass = p.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, p.parameters.getParameter ("bypass"));
}

TEST (ProcessorShell, NewInstanceState)
{
    ZentrelAudioProcessor p;
    EXPECT_EQ (p.parameters.state.getType().toString(), "PARAMETERS");
    // A new state is stamped with orlixVersion 3.
    EXPECT_EQ ((int) p.parameters.state.getProperty ("orlixVersion"), 3);
    // −1 means no band is being listened to; −100 dB is the meters' floor before any audio.
    EXPECT_EQ (p.listenBand.load(), -1);
    EXPECT_FLOAT_EQ (p.outputPeakDb.load(), -100.0f);
    EXPECT_FLOAT_EQ (p.outputRmsDb.load(), -100.0f);
    EXPECT_EQ (p.qualityIndex.load(), 0);
    EXPECT_TRUE (p.slotIsAActive.load());
    EXPECT_FALSE (p.legacyDynamicTiming.load());
    EXPECT_EQ (p.postAnalyserFifo.capacity, 32768);
    EXPECT_EQ (p.preAnalyserFifo.readIndex.load(), 0);
    EXPECT_EQ (p.preAnalyserFifo.writeIndex.load(), 0);

    // Both slots hold the default state, as separate trees.
    const auto current = p.parameters.copyState();
    EXPECT_TRUE (p.slotA.isEquivalentTo (current));
    EXPECT_TRUE (p.slotB.isEquivalentTo (current));
    // ValueTree comparison tests identity, so the slots hold equal content but are distinct trees,
    // and neither is the live state.
    EXPECT_NE (p.slotA, p.slotB);
    EXPECT_NE (p.slotA, p.parameters.state);
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST (ProcessorShell, BusesOfANewInstance)
{
    ZentrelAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    // The sidechain bus exists but starts disabled.
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

// The accepted cases share a pattern: a main input equal to the main output, either mono or
// stereo, plus an optional sidechain that is disabled, mono or stereo. Multichannel buses, a
// missing main bus and extra buses are refused.
TEST (ProcessorShell, BusLayoutRules)
{
    using S = juce::AudioChannelSet;
    ZentrelAudioProcessor p;

    struct Case { const char* what; juce::AudioProcessor::BusesLayout l; bool accepted; };
    auto twoOutputs = layout (S::stereo(), S::stereo());
    twoOutputs.outputBuses.add (S::stereo());
    auto noInput = layout (S::stereo(), S::stereo());
    noInput.inputBuses.clear();
    auto threeInputs = layout (S::stereo(), S::stereo(), S::stereo());
    threeInputs.inputBuses.add (S::stereo());

    const Case cases[] {
        { "stereo, sidechain disabled",      layout (S::stereo(), S::disabled(), S::stereo()), true },
        { "mono, stereo sidechain",          layout (S::mono(), S::stereo(), S::mono()), true },
        { "stereo, mono sidechain",          layout (S::stereo(), S::mono(), S::stereo()), true },
        { "stereo without sidechain bus",    layout (S::stereo(), S::stereo()), true },
        { "mono in, stereo out",             layout (S::mono(), S::stereo()), false },
        { "stereo in, mono out",             layout (S::stereo(), S::disabled(), S::mono()), false },
        { "5.1 main bus",                    layout (S::create5point1(), S::create5point1()), false },
        { "stereo main, 5.1 sidechain",      layout (S::stereo(), S::create5point1(), S::stereo()), false },
        { "disabled main bus",               layout (S::disabled(), S::disabled()), false },
        { "no input bus",                    noInput, false },
        { "two output buses",                twoOutputs, false },
        { "three input buses",               threeInputs, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.l), c.accepted) << c.what;
}

// Values are truncated and clamped to 0 to 2: 7 gives 2, −1 gives 0 and 1.9 gives 1.
TEST (ProcessorShell, QualityListenerStoresClampedIndex)
{
    ZentrelAudioProcessor p;

    struct Case { const char* id; float value; int expected; };
    const Case cases[] {
        { "quality", 2.0f, 2 },
        { "quality", 7.0f, 2 },
        { "quality", -1.0f, 0 },
        { "quality", 1.9f, 1 },
        { "output", 2.0f, 1 },   // not "quality": nothing changes
    };

    for (const auto& c : cases)
    {
        p.parameterChanged (c.id, c.value);
        EXPECT_EQ (p.qualityIndex.load(), c.expected) << c.id << " " << c.value;
    }
}

TEST (ProcessorShell, QualityParameterDrivesIndexAndOneNoticeWhenLatencyUnchanged)
{
    ZentrelAudioProcessor p;
    LatencyNoticeCounter counter;
    p.addListener (&counter);

    auto* quality = p.parameters.getParameter ("quality");
    // Quality 2 maps to the 4x choice, so the reported latency must equal the 4x oversampling
    // latency.
    quality->setValueNotifyingHost (quality->convertTo0to1 (2.0f));
    EXPECT_EQ (p.qualityIndex.load(), 2);

    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return counter.latencyNotices > 0; }));
    orlix::test::pumpMessages (60);
    EXPECT_EQ (counter.latencyNotices, 1);
    EXPECT_EQ (p.getLatencySamples(), p.getOversamplingLatency (4));

    // A call that carries the current index still reports once and changes nothing.
    counter.latencyNotices = 0;
    // Repeating the current index changes no value but still produces one latency notice.
    p.parameterChanged ("quality", 2.0f);
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return counter.latencyNotices > 0; }));
    orlix::test::pumpMessages (60);
    EXPECT_EQ (counter.latencyNotices, 1);

    p.removeListener (&counter);
}

// When the figure the processor holds differs from what the quality needs, listeners receive two
// latency notices, and the figure ends at 0 for Zero Latency.
TEST (ProcessorShell, TwoNoticesWhenLatencyChanges)
{
    ZentrelAudioProcessor p;
    // This is set before the listener is attached, so it adds no notice to the count.
    p.setLatencySamples (7);   // a stale figure the report must correct

    LatencyNoticeCounter counter;
    p.addListener (&counter);

    p.parameterChanged ("quality", 0.0f);
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return counter.latencyNotices >= 2; }));
    orlix::test::pumpMessages (60);
    EXPECT_EQ (counter.latencyNotices, 2);
    EXPECT_EQ (p.getLatencySamples(), 0);

    p.removeListener (&counter);
}

TEST (ProcessorShell, TriggersBeforeTheReportCoalesce)
{
    ZentrelAudioProcessor p;
    LatencyNoticeCounter counter;
    p.addListener (&counter);

    // The triggers run 0, 1, 2, 0, 1 with no pumping between them, so they merge into one report,
    // and the last value leaves the index at 1.
    for (int i = 0; i < 5; ++i)
        p.parameterChanged ("quality", (float) (i % 3));

    // Waits for the report however slow the machine, then long enough for a
    // second one to show if the triggers had not been coalesced.
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return counter.latencyNotices > 0; }, 5000));
    orlix::test::pumpMessages (100);
    EXPECT_EQ (counter.latencyNotices, 1);
    EXPECT_EQ (p.qualityIndex.load(), 1);

    p.removeListener (&counter);
}

TEST (ProcessorShell, QualityChangeFromAnotherThreadIsReportedOnTheMessageThread)
{
    ZentrelAudioProcessor p;

    struct ThreadCheckingCounter : LatencyNoticeCounter
    {
        bool onMessageThread = true;
        void audioProcessorChanged (juce::AudioProcessor* proc, const ChangeDetails& d) override
        {
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            LatencyNoticeCounter::audioProcessorChanged (proc, d);
        }
    } counter;
    p.addListener (&counter);

    std::thread audioLike ([&p] { p.parameterChanged ("quality", 1.0f); });
    audioLike.join();

    // The index is checked after join and before any pumping, which shows it is set on the calling
    // thread.
    EXPECT_EQ (p.qualityIndex.load(), 1);
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return counter.latencyNotices > 0; }));
    orlix::test::pumpMessages (60);
    EXPECT_EQ (counter.latencyNotices, 1);
    EXPECT_TRUE (counter.onMessageThread);

    p.removeListener (&counter);
}

// The processor is destroyed while a report is queued from two threads. Pumping afterwards must
// deliver nothing and must not touch the freed processor.
TEST (ProcessorShell, DestructionWithAPendingReportIsSafe)
{
    LatencyNoticeCounter counter;
    {
        ZentrelAudioProcessor p;
        p.addListener (&counter);
        p.parameterChanged ("quality", 2.0f);
        std::thread ([&p] { p.parameterChanged ("quality", 1.0f); }).join();
        p.removeListener (&counter);
    }
    orlix::test::pumpMessages (60);
    EXPECT_EQ (counter.latencyNotices, 0);
}

// Without prepareToPlay the block is returned bit for bit, which is why ASSERT_EQ is used rather
// than a tolerance.
TEST (ProcessorShell, AudioBeforePreparePassesThroughUntouched)
{
    ZentrelAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, std::sin (0.1f * (float) i + (float) ch));

    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (ProcessorShell, CreatePluginFilterMakesAProcessor)
{
    // The host entry point must build this processor type with its full parameter list.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<ZentrelAudioProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getParameters().size(), 344);
}
