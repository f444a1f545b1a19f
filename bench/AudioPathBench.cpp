#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// The whole processBlock, stereo at 48 kHz in 512-sample blocks, for typical
// band setups at each quality. "core_pct" is the share of one core, in percent,
// that real time needs (100 = a block takes as long to process as it lasts);
// being an inverted rate, Google Benchmark prints it with an "s" after it.

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;

    enum class Setup { defaultBands, staticBells, dynamicBells, bypassed };

    void set (ZentrelAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setBand (ZentrelAudioProcessor& p, int band, const char* suffix, float value)
    {
        set (p, makeBandParameterId (band, suffix), value);
    }

    void configure (ZentrelAudioProcessor& p, Setup setup, int quality)
    {
        if (setup == Setup::staticBells || setup == Setup::dynamicBells)
        {
            for (int band = 0; band < kNumBands; ++band)
            {
                setBand (p, band, "active", 1.0f);
                setBand (p, band, "type", (float) filterBell);
                // The same bells as the engine's own benchmark, for a like-for-like comparison.
                setBand (p, band, "freq", 30.0f * std::pow (1.3f, (float) band));
                setBand (p, band, "gain", (float) ((band % 7) - 3) * 2.5f + 0.5f);
                setBand (p, band, "q", 0.5f + 0.25f * (float) (band % 9));

                if (setup == Setup::dynamicBells)
                {
                    setBand (p, band, "dyn", 1.0f);
                    setBand (p, band, "dynThresh", -40.0f);
                    setBand (p, band, "dynRange", band % 2 == 0 ? -9.0f : 6.0f);
                    setBand (p, band, "dynAttack", 2.0f);
                    setBand (p, band, "dynRelease", 60.0f);
                }
            }
        }

        if (setup == Setup::dynamicBells)
        {
            set (p, "propQ", 1.0f);
            set (p, "autoGain", 1.0f);
        }

        set (p, "quality", (float) quality);
        set (p, "bypass", setup == Setup::bypassed ? 1.0f : 0.0f);
    }

    // Noise at about -12 dBFS, 64 blocks of it: enough level for the dynamic
    // bands to work. Copying a fresh block in costs a few hundred nanoseconds.
    struct NoiseBlocks
    {
        static constexpr int count = 64;
        juce::AudioBuffer<float> noise { 2, benchBlock * count };
        int next = 0;

        NoiseBlocks()
        {
            juce::Random random (42);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
        }

        void copyNextInto (juce::AudioBuffer<float>& buffer)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise, c, next * benchBlock, benchBlock);
            next = (next + 1) % count;
        }
    };

    void BM_ProcessBlock (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto setup = (Setup) state.range (0);
        const auto quality = (int) state.range (1);

        auto processor = std::make_unique<ZentrelAudioProcessor>();
        configure (*processor, setup, quality);
        processor->setRateAndBufferSizeDetails (benchRate, benchBlock);
        processor->prepareToPlay (benchRate, benchBlock);

        NoiseBlocks noise;
        juce::AudioBuffer<float> buffer (2, benchBlock);
        juce::MidiBuffer midi;
        const auto processNext = [&]
        {
            noise.copyNextInto (buffer);
            processor->processBlock (buffer, midi);
        };

        // Past the start-up ramps and fades (and fully into bypass).
        for (int i = 0; i < 200; ++i)
            processNext();

        for (auto _ : state)
        {
            processNext();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const auto blocksPerSecond = benchRate / benchBlock;
        state.counters["core_pct"] = benchmark::Counter ((double) state.iterations() / (100.0 * blocksPerSecond),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void allSetupsAndQualities (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "setup", "quality" });
        for (auto setup : { Setup::defaultBands, Setup::staticBells, Setup::dynamicBells, Setup::bypassed })
            for (int quality : { 0, 1, 2 })
                b->Args ({ (int64_t) setup, quality });
    }
}

// setup: 0 = the six default bands, 1 = 24 static bells, 2 = 24 dynamic bells
// with proportional Q and auto gain, 3 = full bypass. quality: 0, 1 (2x), 2 (4x).
BENCHMARK (BM_ProcessBlock)->Apply (allSetupsAndQualities)->Unit (benchmark::kMicrosecond);

