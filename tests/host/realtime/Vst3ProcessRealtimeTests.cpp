// The plug-in a host loads neither allocates nor waits on a lock in its VST3
// process call. The built bundle is loaded and activated through JUCE's VST3
// hosting; then the test calls the bundle's IAudioProcessor::process itself,
// with audio buffers, parameter queues and a process context it allocated
// beforehand, so that the guarded window holds the plug-in's work only.

#include "tests/host/Vst3RawProcess.h"
#include "tests/host/HostParameterOrder.h"
#include "tests/host/Vst3TestHost.h"
#include "tests/support/RealtimeGuard.h"

#include <cmath>
#include <memory>
#include <random>

using orlix::test::RawProcess;
using orlix::test::RealtimeGuard;
using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

namespace
{
    using namespace Steinberg;

    constexpr int maxBlock = 8192;
    constexpr double sampleRate = 48000.0;

    using namespace orlix::test::hostParameters;

    // Drives one activated instance through its raw process call.
    struct RawProcessCaller
    {
        std::unique_ptr<RawProcess> raw;
        std::minstd_rand random { 7 };

        long allocations = 0, locks = 0, waits = 0, calls = 0;
        bool allFinite = true;

        RawProcessCaller (juce::AudioPluginInstance& instance, bool sidechain)
            : raw (std::make_unique<RawProcess> (instance, sidechain, maxBlock, sampleRate))
        {
        }

        void set (int index, double normalised, int32 offset = 0) { raw->set (index, normalised, offset); }
        void setBand (int band, BandColumn column, double normalised) { set (bandParameter (band, column), normalised); }

        // A burst of automation: `count` random parameters with up to three points each.
        void burst (int count, int blockSize)
        {
            std::uniform_int_distribution<int> anyParameter (0, (int) raw->ids.size() - 1);
            std::uniform_real_distribution<double> anyValue (0.0, 1.0);
            std::uniform_int_distribution<int> anyOffset (0, blockSize - 1);
            for (int i = 0; i < count; ++i)
            {
                const auto index = anyParameter (random);
                if (index == bypassIndex || index == qualityIndex)
                    continue;   // the cases below switch these on purpose
                for (int point = 0; point < 3; ++point)
                    set (index, anyValue (random), anyOffset (random));
            }
        }

        // One process call of `blockSize` samples of noise, under the guard.
        void process (int blockSize)
        {
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            for (auto& channel : raw->channels)
                for (int i = 0; i < blockSize; ++i)
                    channel[(size_t) i] = noise (random);

            tresult result = kResultFalse;
            {
                RealtimeGuard guard;
                result = raw->process (blockSize);
                allocations += guard.allocations();
                locks += guard.locks();
                waits += guard.waits();
            }
            ++calls;
            EXPECT_EQ (result, kResultTrue);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    allFinite = allFinite && std::isfinite (raw->channels[(size_t) c][(size_t) i]);
        }

        void blocks (int blockSize, int count)
        {
            for (int b = 0; b < count; ++b)
                process (blockSize);
        }

        // What the core realtime test runs, here through the host's process call.
        void exercise (int blockSize)
        {
            const auto settle = 2048 / blockSize + 1;

            // Every band in use, dynamic, half of them listening to the sidechain.
            for (int band = 0; band < 24; ++band)
            {
                setBand (band, active, 1.0);
                setBand (band, on, 1.0);
                setBand (band, type, (band % 3) / 5.0);
                setBand (band, freq, 0.1 + 0.035 * band);
                setBand (band, dyn, 1.0);
                setBand (band, dynThresh, 0.4);
            }
            blocks (blockSize, settle);

            // Quality switched 0 -> 2 -> 1 -> 0 while running.
            for (double quality : { 1.0, 0.5, 0.0, 1.0 })
            {
                set (qualityIndex, quality);
                blocks (blockSize, settle);
            }

            // External dynamic bands on and off.
            for (double source : { 1.0, 0.0, 1.0 })
            {
                for (int band = 0; band < 24; band += 2)
                    set (firstSourceSwitch + band, source);
                blocks (blockSize, settle);
            }

            // In and out of bypass.
            set (bypassIndex, 1.0);
            blocks (blockSize, settle);
            set (bypassIndex, 0.0);
            blocks (blockSize, settle);

            // Automation bursts in the call's parameter queue, with a quality change among them.
            for (int b = 0; b < 6; ++b)
            {
                burst (200, blockSize);
                if (b == 3)
                    set (qualityIndex, 0.5, blockSize / 2);
                process (blockSize);
            }
        }
    };
}

class Vst3ProcessRealtime : public Vst3Host, public ::testing::WithParamInterface<bool>
{
protected:
    // Prepares an instance for blocks of `announcedBlockSize` and exercises it with each block size in turn.
    void exerciseBlockSizes (int announcedBlockSize, std::initializer_list<int> blockSizes)
    {
        ToleratePluginMessageThread tolerance;
        const auto sidechainOn = GetParam();

        auto instance = load (sampleRate, announcedBlockSize);
        ASSERT_NE (instance, nullptr);

        auto layout = instance->getBusesLayout();
        ASSERT_EQ (layout.inputBuses.size(), 2);
        layout.inputBuses.getReference (1) = sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
        instance->prepareToPlay (sampleRate, announcedBlockSize);

        RawProcessCaller caller (*instance, sidechainOn);
        ASSERT_NE (caller.raw->processor, nullptr);
        ASSERT_EQ (caller.raw->ids.size(), 24u * 14u + 8u);

        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE ("block " + std::to_string (blockSize));
            ASSERT_LE (blockSize, maxBlock);
            caller.exercise (blockSize);
        }

        EXPECT_GT (caller.calls, 0);
        EXPECT_EQ (caller.allocations, 0);
        EXPECT_EQ (caller.waits, 0);
        EXPECT_TRUE (caller.allFinite);
        std::cout << "process calls: " << caller.calls << ", uncontended lock calls: " << caller.locks << std::endl;

        instance->releaseResources();
    }
};

TEST_P (Vst3ProcessRealtime, ProcessCallNeitherAllocatesNorWaits)
{
    exerciseBlockSizes (maxBlock, { 1, 31, 32, 33, 512, 4096, 8192 });
}

// A host that hands over longer blocks than it announced: the framework's VST3
// client runs them in pieces of the announced size, with the same guarantees.
TEST_P (Vst3ProcessRealtime, BlocksLongerThanAnnouncedNeitherAllocateNorWait)
{
    exerciseBlockSizes (256, { 1, 256, 1024, 1000, 8192 });
}

INSTANTIATE_TEST_SUITE_P (Sidechain, Vst3ProcessRealtime, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "SidechainOn" : "SidechainOff"; });
