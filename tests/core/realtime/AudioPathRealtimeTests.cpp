// The audio thread neither allocates nor locks: processBlock runs under a
// guard that counts both, across every path the host can drive it through.
// Parameter changes (the host's side of the work) happen between blocks,
// outside the guarded region.

#include "tests/core/AudioPathTestSupport.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/TestHelpers.h"

#include <thread>

using orlix::test::DrivenProcessor;
using orlix::test::RealtimeGuard;

namespace
{
    struct RealtimeRun
    {
        DrivenProcessor p;
        long allocations = 0;
        long locks = 0;
        int blocksRun = 0;
        std::uint32_t noise = 1;

        juce::AudioBuffer<float> audio;

        void fill (int numSamples)
        {
            audio.setSize (p->getTotalNumInputChannels() > p->getTotalNumOutputChannels() ? p->getTotalNumInputChannels()
                                                                                            : p->getTotalNumOutputChannels(),
                           numSamples, false, false, true);
            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                auto* d = audio.getWritePointer (c);
                for (int i = 0; i < numSamples; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    d[i] = 0.5f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
                }
            }
        }

        // Processes `count` blocks of `blockSize` samples under the guard.
        void blocks (int blockSize, int count)
        {
            juce::MidiBuffer midi;
            for (int b = 0; b < count; ++b)
            {
                fill (blockSize);
                RealtimeGuard guard;
                p->processBlock (audio, midi);
                allocations += guard.allocations();
                locks += guard.locks();
                ++blocksRun;
            }
        }

        // Blocks enough to pass the 12 ms bypass ramp (full bypass) and the 15 ms band fades.
        static int blocksToSettle (int blockSize) { return 1024 / blockSize + 1; }

        void makeAllBandsDynamic()
        {
            for (int band = 0; band < kNumBands; ++band)
            {
                p.setBand (band, "active", 1.0f);
                p.setBand (band, "on", 1.0f);
                p.setBand (band, "type", (float) (band % 3));   // bell, low shelf, high shelf
                p.setBand (band, "freq", 40.0f * std::pow (1.32f, (float) band));
                p.setBand (band, "gain", (float) (band % 7) - 3.0f);
                p.setBand (band, "q", 0.5f + 0.2f * (float) (band % 5));
                p.setBand (band, "channel", (float) (band % 5));
                p.setBand (band, "dyn", 1.0f);
                p.setBand (band, "dynThresh", -40.0f);
                p.setBand (band, "dynRange", band % 2 == 0 ? -9.0f : 6.0f);
                p.setBand (band, "dynAttack", 1.0f + (float) band);
                p.setBand (band, "dynRelease", 50.0f + 10.0f * (float) band);
            }
        }

        // What applying a factory preset does: every band rewritten at once.
        void presetBurst (int variant)
        {
            for (int band = 0; band < kNumBands; ++band)
            {
                const bool used = (band + variant) % 4 != 0;
                p.setBand (band, "active", used ? 1.0f : 0.0f);
                p.setBand (band, "type", (float) ((band + variant) % 6));
                p.setBand (band, "slope", (float) ((band + variant) % 5));
                p.setBand (band, "freq", 30.0f * std::pow (1.3f, (float) band) + (float) variant);
                p.setBand (band, "gain", (float) ((band * 3 + variant) % 13) - 6.0f);
                p.setBand (band, "q", 0.3f + 0.4f * (float) ((band + variant) % 6));
                p.setBand (band, "channel", (float) ((band + variant) % 5));
                p.setBand (band, "dyn", (band + variant) % 2 == 0 ? 1.0f : 0.0f);
                p.setBand (band, "dynSource", (band + variant) % 3 == 0 ? 1.0f : 0.0f);
            }
            p.set ("propQ", variant % 2 == 0 ? 1.0f : 0.0f);
            p.set ("autoGain", 1.0f);
            p.set ("monoOn", variant % 2 == 0 ? 1.0f : 0.0f);
            p.set ("monoFreq", 80.0f + 20.0f * (float) variant);
            p.set ("output", (float) variant - 2.0f);
        }

        void exercise (int blockSize)
        {
            const auto settle = blocksToSettle (blockSize);

            blocks (blockSize, settle);

            // Quality switched 0 -> 2 -> 1 -> 0 while running.
            for (float quality : { 2.0f, 1.0f, 0.0f })
            {
                p.set ("quality", quality);
                blocks (blockSize, settle);
            }

            // Sidechain bands on and off, at the host rate and oversampled.
            for (float quality : { 0.0f, 2.0f })
            {
                p.set ("quality", quality);
                for (int band = 0; band < kNumBands; band += 2)
                    p.setBand (band, "dynSource", 1.0f);
                blocks (blockSize, settle);
                for (int band = 0; band < kNumBands; band += 2)
                    p.setBand (band, "dynSource", 0.0f);
                blocks (blockSize, settle);
            }

            // Listen on and off.
            p->listenBand.store (3);
            blocks (blockSize, juce::jmax (settle, 2));
            p->listenBand.store (-1);
            blocks (blockSize, juce::jmax (settle, 2));

            // In and out of full bypass, at 4x.
            p.set ("bypass", 1.0f);
            blocks (blockSize, settle);
            p.set ("bypass", 0.0f);
            blocks (blockSize, settle);

            // Preset-like bursts of changes between blocks.
            for (int variant = 0; variant < 3; ++variant)
            {
                presetBurst (variant);
                blocks (blockSize, 2);
            }
            makeAllBandsDynamic();
            p.set ("quality", 0.0f);
            blocks (blockSize, 2);

            // Narrow, boosted bands at 10 to 40 Hz at 4x: in double precision, dynamic ones
            // swept by their detectors, one gliding across to 400 Hz and back.
            p.set ("quality", 2.0f);
            for (int band = 0; band < 6; ++band)
            {
                p.setBand (band, "active", 1.0f);
                p.setBand (band, "type", (float) (band % 3));
                p.setBand (band, "freq", 10.0f + 6.0f * (float) band);
                p.setBand (band, "gain", 24.0f);
                p.setBand (band, "q", 40.0f);
                p.setBand (band, "dynThresh", -60.0f);
                p.setBand (band, "dynRange", -24.0f);
            }
            blocks (blockSize, settle);
            p.setBand (0, "freq", 400.0f);
            blocks (blockSize, settle);
            p.setBand (0, "freq", 10.0f);
            blocks (blockSize, settle);
            p.set ("quality", 0.0f);
            blocks (blockSize, 2);
        }
    };
}

// One test per bus layout, so that the runs can go in parallel.
class AudioPathRealtime : public ::testing::TestWithParam<int> {};

TEST_P (AudioPathRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Layout { const char* name; juce::AudioChannelSet main, sidechain; };
    const Layout layouts[] {
        { "stereo with stereo sidechain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "stereo, sidechain off",        juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() },
        { "mono with mono sidechain",     juce::AudioChannelSet::mono(),   juce::AudioChannelSet::mono() },
    };
    const auto& layout = layouts[GetParam()];

    for (int blockSize : { 1, 31, 32, 33, 512, 8192, 100000 })
    {
        SCOPED_TRACE (juce::String (layout.name) + ", block " + juce::String (blockSize));

        RealtimeRun run;
        auto buses = run.p->getBusesLayout();
        buses.inputBuses.getReference (0) = layout.main;
        buses.outputBuses.getReference (0) = layout.main;
        buses.inputBuses.getReference (1) = layout.sidechain;
        ASSERT_TRUE (run.p->setBusesLayout (buses));

        run.makeAllBandsDynamic();
        run.p.prepare (48000.0, juce::jmin (blockSize, 8192));
        run.exercise (blockSize);

        EXPECT_GT (run.blocksRun, 0);
        EXPECT_EQ (run.allocations, 0);
        EXPECT_EQ (run.locks, 0);

        for (int c = 0; c < run.audio.getNumChannels(); ++c)
            for (int i = 0; i < run.audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (run.audio.getSample (c, i)));
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, AudioPathRealtime, ::testing::Values (0, 1, 2));

// A VST3 host may deliver a "quality" change inside its process call. The
// framework's own listener dispatch is the host side's business; the
// processor's listener itself must neither lock nor allocate there, and the
// latency report still reaches the host from the message thread.
TEST (QualityListenerRealtime, OffTheMessageThreadNeitherAllocatesNorLocks)
{
    DrivenProcessor p;
    p.prepare();

    struct Counter : juce::AudioProcessorListener
    {
        std::atomic<int> notices { 0 };
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++notices;
        }
    } counter;
    p->addListener (&counter);

    // The framework hands the listener an ID it already holds; make ours before the guard.
    const juce::String qualityId ("quality");
    long allocations = -1, locks = -1;
    std::thread audioThread ([&]
    {
        RealtimeGuard guard;
        for (float quality : { 2.0f, 1.0f, 2.0f })
            p->parameterChanged (qualityId, quality);
        allocations = guard.allocations();
        locks = guard.locks();
    });
    audioThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (p->qualityIndex.load(), 2);

    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return p->getLatencySamples() == p->getOversamplingLatency (4); }));
    orlix::test::pumpMessages (60);
    EXPECT_EQ (counter.notices.load(), 2);

    p->removeListener (&counter);
}
