// Cost of the EQ engine per second of stereo audio at internal rates of 48, 96 and
// 192 kHz, beside a plain scalar reference (24 transposed-direct-form-II biquads per
// channel, one band after another over the block).
//
// "core_pct" is the share of one core the case needs to keep up in real time.

#include "core/DynamicEqEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    enum class Scene { defaultBands, staticBells, dynamicBells, dynamicMixed, passBands, lowNarrowBells };

    // A host block of 512 samples at 48 kHz, at the internal rate.
    int blockSizeFor (double rate) { return (int) (512.0 * rate / 48000.0); }

    void setCorePercentCounter (benchmark::State& state, int blockSize, double rate)
    {
        state.counters["core_pct"] = benchmark::Counter (blockSize / rate / 100.0,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
    }

    void setScene (DynamicEqEngine& engine, Scene scene)
    {
        for (auto& t : engine.targets)
            t = BandSnapshot();

        if (scene == Scene::defaultBands)
        {
            const auto& set = getDefaultBandSet();
            for (size_t b = 0; b < set.size(); ++b)
            {
                auto& t = engine.targets[b];
                t.active = true;
                t.freq = set[b].freq; t.gain = set[b].gain; t.q = set[b].q;
                t.type = set[b].type; t.slope = set[b].slope; t.channel = set[b].channel;
            }
            return;
        }

        for (int b = 0; b < kNumBands; ++b)
        {
            auto& t = engine.targets[(size_t) b];
            t.active = true;
            t.freq = 30.0f * std::pow (1.3f, (float) b);
            t.gain = (float) ((b % 7) - 3) * 2.5f + 0.5f;
            t.q = 0.5f + 0.25f * (float) (b % 9);

            switch (scene)
            {
                case Scene::staticBells:
                    t.type = filterBell;
                    break;

                case Scene::dynamicBells:
                case Scene::dynamicMixed:
                    t.type = scene == Scene::dynamicBells ? filterBell : b % 3;
                    t.channel = scene == Scene::dynamicBells ? channelStereo : b % 5;
                    t.dyn = true;
                    t.dynThresh = -40.0f;
                    t.dynRange = b % 2 == 0 ? -9.0f : 6.0f;
                    t.dynAttack = 2.0f;
                    t.dynRelease = 60.0f;
                    break;

                case Scene::passBands:
                    t.type = b % 2 == 0 ? filterHighPass : filterLowPass;
                    t.freq = b % 2 == 0 ? 20.0f + (float) b : 18000.0f - 100.0f * (float) b;
                    t.slope = 4;
                    break;

                case Scene::lowNarrowBells:
                    // Narrow hard boosts from 10 to 21.5 Hz: at these rates every one
                    // runs its section in double precision, the dearest case there is.
                    t.type = filterBell;
                    t.freq = 10.0f + 0.5f * (float) b;
                    t.gain = 24.0f;
                    t.q = 40.0f;
                    break;

                case Scene::defaultBands:
                    break;
            }
        }

        engine.propQEnabled = scene == Scene::dynamicMixed;
        engine.autoGainEnabled = scene == Scene::dynamicMixed;
    }

    // Noise whose level swings, so that dynamic bands keep moving.
    void fillInput (juce::AudioBuffer<float>& buffer, juce::Random& random, int block)
    {
        const float level = 0.05f + 0.45f * (float) (block % 8) / 7.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    }

    // Runs the section chains on four lanes while it lives, as on a processor without AVX.
    struct NarrowLanes
    {
        explicit NarrowLanes (bool narrow) : active (narrow) { if (active) allowWideSectionChains (false); }
        ~NarrowLanes() { if (active) allowWideSectionChains (true); }
        bool active;
    };

    // Times the engine over stereo blocks of `blockSize` at `rate`: pre-made
    // input blocks are copied in outside the timing, so the time is the engine's.
    void timeEngineBlocks (benchmark::State& state, DynamicEqEngine& engine, double rate, int blockSize)
    {
        juce::Random random (1);
        std::vector<juce::AudioBuffer<float>> inputs;
        for (int i = 0; i < 16; ++i)
        {
            inputs.emplace_back (2, blockSize);
            fillInput (inputs.back(), random, i);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        size_t next = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            buffer.makeCopyOf (inputs[next], true);
            next = (next + 1) % inputs.size();
            state.ResumeTiming();

            engine.process (buffer, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        setCorePercentCounter (state, blockSize, rate);
    }

    void engineBench (benchmark::State& state, Scene scene)
    {
        juce::ScopedNoDenormals noDenormals;
        const NarrowLanes lanes (state.range (1) == 4);
        const double rate = (double) state.range (0);
        const int blockSize = blockSizeFor (rate);

        auto engine = std::make_unique<DynamicEqEngine>();
        engine->prepare (rate, 2);
        engine->refreshAllBands();
        setScene (*engine, scene);

        timeEngineBlocks (state, *engine, rate, blockSize);
    }

    // Static stereo bells, 1 to 24 of them (the first `count` of the static scene), at
    // 48 kHz: how the cost grows with the number of bands in use.
    void activeBandsBench (benchmark::State& state)
    {
        juce::ScopedNoDenormals noDenormals;
        const NarrowLanes lanes (state.range (1) == 4);
        const auto count = (int) state.range (0);
        constexpr double rate = 48000.0;
        const int blockSize = blockSizeFor (rate);

        auto engine = std::make_unique<DynamicEqEngine>();
        engine->prepare (rate, 2);
        engine->refreshAllBands();
        setScene (*engine, Scene::staticBells);
        for (int b = count; b < kNumBands; ++b)
            engine->targets[(size_t) b].active = false;

        timeEngineBlocks (state, *engine, rate, blockSize);
    }

    // The plain scalar reference: 24 bells per channel, band after band over the block.
    void plainReferenceBench (benchmark::State& state)
    {
        juce::ScopedNoDenormals noDenormals;
        const double rate = (double) state.range (0);
        const int blockSize = blockSizeFor (rate);

        struct Tdf2 { float b0, b1, b2, a1, a2, s1 = 0.0f, s2 = 0.0f; };
        std::vector<Tdf2> sections[2];

        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < kNumBands; ++b)
            {
                const auto d = designBandSection (filterBell, 30.0 * std::pow (1.3, b), (float) ((b % 7) - 3) * 2.5f + 0.5f,
                                                  0.5f + 0.25f * (float) (b % 9), 0, 0, rate);
                sections[c].push_back ({ d[0] / d[3], d[1] / d[3], d[2] / d[3], d[4] / d[3], d[5] / d[3] });
            }

        juce::Random random (1);
        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        fillInput (input, random, 3);

        for (auto _ : state)
        {
            state.PauseTiming();
            buffer.makeCopyOf (input, true);
            state.ResumeTiming();

            for (int c = 0; c < 2; ++c)
            {
                float* x = buffer.getWritePointer (c);
                for (auto& s : sections[c])
                {
                    float s1 = s.s1, s2 = s.s2;
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float in = x[i];
                        const float y = s.b0 * in + s1;
                        s1 = s.b1 * in - s.a1 * y + s2;
                        s2 = s.b2 * in - s.a2 * y;
                        x[i] = y;
                    }
                    s.s1 = s1;
                    s.s2 = s2;
                }
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        setCorePercentCounter (state, blockSize, rate);
    }
}

// Arguments: internal rate, then the section chains' lanes (8 where the processor has
// AVX, else 4; 4 forces the SSE2 path).
#define ORLIX_ENGINE_BENCH(name, scene) \
    BENCHMARK_CAPTURE (engineBench, name, scene)->ArgsProduct ({ { 48000, 96000, 192000 }, { 8, 4 } })->Unit (benchmark::kMicrosecond)

ORLIX_ENGINE_BENCH (DefaultSixBands, Scene::defaultBands);
ORLIX_ENGINE_BENCH (StaticBells24, Scene::staticBells);
ORLIX_ENGINE_BENCH (DynamicBells24, Scene::dynamicBells);
ORLIX_ENGINE_BENCH (DynamicMixed24PropQAutoGain, Scene::dynamicMixed);
ORLIX_ENGINE_BENCH (PassBands24At96DbPerOct, Scene::passBands);
ORLIX_ENGINE_BENCH (LowNarrowBells24InDoublePrecision, Scene::lowNarrowBells);
BENCHMARK (plainReferenceBench)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// Arguments: active bands, then lanes as above.
BENCHMARK (activeBandsBench)->ArgsProduct ({ benchmark::CreateDenseRange (1, 24, 1), { 8, 4 } })->Unit (benchmark::kMicrosecond);
