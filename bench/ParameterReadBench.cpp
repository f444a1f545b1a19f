#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

// What the audio thread pays each chunk to read all 24 bands from the parameter table.
static void BM_ReadAllBandSnapshots (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZentrelAudioProcessor processor;

    for (auto _ : state)
        for (int band = 0; band < kNumBands; ++band)
            benchmark::DoNotOptimize (processor.getBandSnapshot (band));
}
BENCHMARK (BM_ReadAllBandSnapshots);
