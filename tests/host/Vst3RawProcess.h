#pragma once

// A loaded bundle's own VST3 process call, driven the way a host drives it: the
// bundle is loaded and activated through JUCE's VST3 hosting, then the test calls
// its IAudioProcessor::process itself, with audio buffers, parameter queues and a
// process context it owns and allocated beforehand. So the test decides what the
// plug-in is handed: block lengths, parameter points at sample offsets, the
// sidechain bus.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <utility>
#include <vector>

namespace orlix::test
{
    // A COM object owned by the test: reference counting does nothing.
    template <typename Interface>
    struct TestOwned : Interface
    {
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Interface::iid)
                || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            {
                *object = this;
                return Steinberg::kResultOk;
            }
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // One parameter's points within a block, in fixed storage.
    struct ParameterQueue : TestOwned<Steinberg::Vst::IParamValueQueue>
    {
        Steinberg::Vst::ParamID id = 0;
        Steinberg::int32 count = 0;
        std::array<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>, 8> points {};

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                                Steinberg::Vst::ParamValue& value) override
        {
            if (index < 0 || index >= count)
                return Steinberg::kResultFalse;
            offset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override
        {
            if (count >= (Steinberg::int32) points.size())
                return Steinberg::kResultFalse;
            points[(size_t) count] = { offset, value };
            index = count++;
            return Steinberg::kResultTrue;
        }
    };

    // The parameter changes of one process call, in fixed storage (input or output).
    struct ParameterChanges : TestOwned<Steinberg::Vst::IParameterChanges>
    {
        std::array<ParameterQueue, 512> queues;
        Steinberg::int32 used = 0;

        void clear() { used = 0; }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
        {
            return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
        }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                       Steinberg::int32& index) override
        {
            for (Steinberg::int32 i = 0; i < used; ++i)
                if (queues[(size_t) i].id == id)
                {
                    index = i;
                    return &queues[(size_t) i];
                }

            if (used >= (Steinberg::int32) queues.size())
                return nullptr;

            auto& queue = queues[(size_t) used];
            queue.id = id;
            queue.count = 0;
            index = used++;
            return &queue;
        }

        // A host adds the points of one parameter in time order.
        void add (Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value)
        {
            Steinberg::int32 index = 0, point = 0;
            if (auto* queue = addParameterData (id, index))
                queue->addPoint (offset, value, point);
        }
    };

    // One activated instance's process call, with stereo main input and output (in place,
    // as many hosts do) and, when the sidechain bus is on, a stereo sidechain. The test
    // writes the block's input into `channels` (main 0..1, sidechain 2..3) and reads the
    // output from channels 0..1.
    struct RawProcess
    {
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        std::vector<Steinberg::Vst::ParamID> ids;               // host parameter index -> VST3 parameter id

        std::vector<std::vector<float>> channels;
        std::array<float*, 2> mainPointers {}, sidechainPointers {};
        std::array<Steinberg::Vst::AudioBusBuffers, 2> inputs {};
        Steinberg::Vst::AudioBusBuffers output {};
        ParameterChanges inChanges, outChanges;
        Steinberg::Vst::ProcessContext context {};
        Steinberg::Vst::ProcessData data {};

        RawProcess (juce::AudioPluginInstance& instance, bool sidechain, int maxBlock, double sampleRate)
        {
            using namespace Steinberg;

            struct FindComponent : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
                Vst::IComponent* component = nullptr;
            } visitor;
            instance.getExtensions (visitor);

            void* raw = nullptr;
            if (visitor.component != nullptr && visitor.component->queryInterface (Vst::IAudioProcessor::iid, &raw) == kResultOk)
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
            output.channelBuffers32 = mainPointers.data();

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

        ~RawProcess()
        {
            if (processor != nullptr)
                processor->release();
        }

        RawProcess (const RawProcess&) = delete;
        RawProcess& operator= (const RawProcess&) = delete;

        // A point of the parameter at host index `index` in the next call.
        void set (int index, double normalised, Steinberg::int32 offset = 0)
        {
            inChanges.add (ids[(size_t) index], offset, normalised);
        }

        // One process call over the first numSamples samples of `channels`; the call's
        // parameter points are used up and the project time moves on.
        Steinberg::tresult process (int numSamples)
        {
            data.numSamples = numSamples;
            outChanges.clear();
            const auto result = processor->process (data);
            inChanges.clear();
            context.projectTimeSamples += numSamples;
            return result;
        }
    };
}
