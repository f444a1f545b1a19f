// The plug-in a host loads neither allocates nor waits on a lock in its VST3
// process call. The built bundle is loaded and activated through JUCE's VST3
// hosting; then the test calls the bundle's IAudioProcessor::process itself,
// with audio buffers, parameter queues and a process context it allocated
// beforehand, so that the guarded window holds the plug-in's work only.

#include "tests/host/Vst3TestHost.h"
#include "tests/support/RealtimeGuard.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <cmath>
#include <random>

using orlix::test::RealtimeGuard;
using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

namespace
{
    using namespace Steinberg;

    // A COM object owned by the test: reference counting does nothing.
    template <typename Interface>
    struct TestOwned : Interface
    {
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            {
                *object = this;
                return kResultOk;
            }
            *object = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    // One parameter's points within a block, in fixed storage.
    struct ParameterQueue : TestOwned<Vst::IParamValueQueue>
    {
        Vst::ParamID id = 0;
        int32 count = 0;
        std::array<std::pair<int32, Vst::ParamValue>, 8> points {};

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= count)
                return kResultFalse;
            offset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
        {
            if (count >= (int32) points.size())
                return kResultFalse;
            points[(size_t) count] = { offset, value };
            index = count++;
            return kResultTrue;
        }
    };

    // The parameter changes of one process call, in fixed storage (input or output).
    struct ParameterChanges : TestOwned<Vst::IParameterChanges>
    {
        std::array<ParameterQueue, 512> queues;
        int32 used = 0;

        void clear() { used = 0; }

        int32 PLUGIN_API getParameterCount() override { return used; }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            for (int32 i = 0; i < used; ++i)
                if (queues[(size_t) i].id == id)
                {
                    index = i;
                    return &queues[(size_t) i];
                }

            if (used >= (int32) queues.size())
                return nullptr;

            auto& queue = queues[(size_t) used];
            queue.id = id;
            queue.count = 0;
            index = used++;
            return &queue;
        }

        void add (Vst::ParamID id, int32 offset, double value)
        {
            int32 index = 0, point = 0;
            if (auto* queue = addParameterData (id, index))
                queue->addPoint (offset, value, point);
        }
    };

    constexpr int maxBlock = 8192;
    constexpr double sampleRate = 48000.0;

    // Host parameter order: 13 per band, then the globals, then the 24 source switches.
    constexpr int parametersPerBand = 13;
    constexpr int firstGlobal = 24 * parametersPerBand;
    constexpr int bypassIndex = firstGlobal + 1;
    constexpr int qualityIndex = firstGlobal + 3;
    constexpr int firstSourceSwitch = firstGlobal + 8;
    enum BandColumn { active = 0, on, gain, freq, q, type, slope, channel, dyn, dynThresh, dynRange, dynAttack, dynRelease };

    // Drives one activated instance through its raw process call.
    struct RawProcessCaller
    {
        Vst::IAudioProcessor* processor = nullptr;
        std::vector<Vst::ParamID> ids;               // host parameter index -> VST3 parameter id
        bool sidechainOn = false;

        std::vector<std::vector<float>> channels;    // main in/out 0..1, sidechain 2..3
        std::array<float*, 2> mainPointers {}, sidechainPointers {};
        std::array<Vst::AudioBusBuffers, 2> inputs {};
        Vst::AudioBusBuffers output {};
        ParameterChanges inChanges, outChanges;
        Vst::ProcessContext context {};
        Vst::ProcessData data {};
        std::minstd_rand random { 7 };

        long allocations = 0, locks = 0, waits = 0, calls = 0;
        bool allFinite = true;

        RawProcessCaller (juce::AudioPluginInstance& instance, bool sidechain)
            : sidechainOn (sidechain)
        {
            struct FindComponent : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
                Vst::IComponent* component = nullptr;
            } visitor;
            instance.getExtensions (visitor);

            auto* component = visitor.component;
            void* raw = nullptr;
            if (component != nullptr && component->queryInterface (Vst::IAudioProcessor::iid, &raw) == kResultOk)
                processor = static_cast<Vst::IAudioProcessor*> (raw);

            for (auto* parameter : instance.getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    ids.push_back ((Vst::ParamID) hosted->getParameterID().getLargeIntValue());

            channels.assign (4, std::vector<float> ((size_t) maxBlock, 0.0f));
            mainPointers = { channels[0].data(), channels[1].data() };
            sidechainPointers = { channels[2].data(), channels[3].data() };
            inputs[0].numChannels = 2;
            inputs[0].channelBuffers32 = mainPointers.data();
            inputs[1].numChannels = 2;
            inputs[1].channelBuffers32 = sidechainPointers.data();
            inputs[1].silenceFlags = 0;
            output.numChannels = 2;
            output.channelBuffers32 = mainPointers.data();   // in place, as many hosts do

            context.sampleRate = sampleRate;
            context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
            context.tempo = 120.0;

            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numInputs = sidechain ? 2 : 1;
            data.numOutputs = 1;
            data.inputs = inputs.data();
            data.outputs = &output;
            data.inputParameterChanges = &inChanges;
            data.outputParameterChanges = &outChanges;
            data.processContext = &context;
        }

        ~RawProcessCaller()
        {
            if (processor != nullptr)
                processor->release();
        }

        void set (int index, double normalised, int32 offset = 0) { inChanges.add (ids[(size_t) index], offset, normalised); }
        void setBand (int band, BandColumn column, double normalised) { set (band * parametersPerBand + column, normalised); }

        // A burst of automation: `count` random parameters with up to three points each.
        void burst (int count, int blockSize)
        {
            std::uniform_int_distribution<int> anyParameter (0, (int) ids.size() - 1);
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
            for (auto& channel : channels)
                for (int i = 0; i < blockSize; ++i)
                    channel[(size_t) i] = noise (random);

            data.numSamples = blockSize;
            outChanges.clear();

            tresult result = kResultFalse;
            {
                RealtimeGuard guard;
                result = processor->process (data);
                allocations += guard.allocations();
                locks += guard.locks();
                waits += guard.waits();
            }
            ++calls;
            EXPECT_EQ (result, kResultTrue);
            inChanges.clear();
            context.projectTimeSamples += blockSize;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    allFinite = allFinite && std::isfinite (channels[(size_t) c][(size_t) i]);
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

class Vst3ProcessRealtime : public Vst3Host, public ::testing::WithParamInterface<bool> {};

TEST_P (Vst3ProcessRealtime, ProcessCallNeitherAllocatesNorWaits)
{
    ToleratePluginMessageThread tolerance;
    const auto sidechainOn = GetParam();

    auto instance = load (sampleRate, maxBlock);
    ASSERT_NE (instance, nullptr);

    auto layout = instance->getBusesLayout();
    ASSERT_EQ (layout.inputBuses.size(), 2);
    layout.inputBuses.getReference (1) = sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    ASSERT_TRUE (instance->setBusesLayout (layout));

    instance->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    instance->prepareToPlay (sampleRate, maxBlock);

    RawProcessCaller caller (*instance, sidechainOn);
    ASSERT_NE (caller.processor, nullptr);
    ASSERT_EQ (caller.ids.size(), 24u * 14u + 8u);

    for (int blockSize : { 1, 31, 32, 33, 512, 4096, 8192 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        caller.exercise (blockSize);
    }

    EXPECT_GT (caller.calls, 0);
    EXPECT_EQ (caller.allocations, 0);
    EXPECT_EQ (caller.waits, 0);
    EXPECT_TRUE (caller.allFinite);
    std::cout << "process calls: " << caller.calls << ", uncontended lock calls: " << caller.locks << std::endl;

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Sidechain, Vst3ProcessRealtime, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "SidechainOn" : "SidechainOff"; });
