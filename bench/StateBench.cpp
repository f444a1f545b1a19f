#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

// What a host waits for when it saves or loads the plug-in's state (message or
// host thread, never the audio thread): the whole blob with both snapshots.
static void BM_WriteStateBlob (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZentrelAudioProcessor processor;
    juce::MemoryBlock blob;

    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.SetLabel (juce::String ((int) blob.getSize()).toStdString() + " bytes");
}
BENCHMARK (BM_WriteStateBlob)->Unit (benchmark::kMicrosecond);

static void BM_ReadStateBlob (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZentrelAudioProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
BENCHMARK (BM_ReadStateBlob)->Unit (benchmark::kMicrosecond);

// The A/B switch: store the live state, recall the other slot.
static void BM_SwitchSlot (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZentrelAudioProcessor processor;

    for (auto _ : state)
        processor.switchToSlot (processor.isSlotA());
}
BENCHMARK (BM_SwitchSlot)->Unit (benchmark::kMicrosecond);
