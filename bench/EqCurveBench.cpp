// Cost of the EQ graph on the message thread with all 24 bands in use (8 of
// them dynamic): one paint on the software renderer at two editor sizes, the
// 16 ms timer's tick when nothing changed, and recomputing every band's
// response at 96 dB/oct after a sample-rate change.

#include "tests/graph/GraphFixture.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

namespace
{
    struct GraphBenchSetup
    {
        GraphBenchSetup (int width, int height)
            : fixture (width, height),
              canvas (juce::Image::RGB, width, height, true, juce::SoftwareImageType())
        {
            fixture.fillAllBands();
            fixture.curve->setSelectedBand (5);
            fixture.curve->dynamicGainForBand = [this] (int band) { return dynamicGains[(size_t) band]; };

            for (int band = 2; band < kNumBands; band += 3)
                dynamicGains[(size_t) band] = -3.0f;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        orlix::test::GraphFixture fixture;
        std::array<float, kNumBands> dynamicGains {};
        juce::Image canvas;
    };

    // The graph's own paint (the editor's backdrop beneath it is not counted).
    void paintFrame (GraphBenchSetup& setup)
    {
        juce::Graphics g (setup.canvas);
        setup.fixture.curve->paint (g);
    }

    // Every frame sees the dynamic bands move (their live responses are
    // recomputed), as while audio plays through them.
    void BM_EqCurvePaintMovingDynamics (benchmark::State& state)
    {
        GraphBenchSetup setup ((int) state.range (0), (int) state.range (1));
        auto step = 0;

        for (auto _ : state)
        {
            step = (step + 1) % 40;
            for (int band = 2; band < kNumBands; band += 3)
                setup.dynamicGains[(size_t) band] = -3.0f - 0.1f * (float) step;

            paintFrame (setup);
        }
    }

    // Nothing changed since the last frame (a repaint for another reason).
    void BM_EqCurvePaintSteady (benchmark::State& state)
    {
        GraphBenchSetup setup ((int) state.range (0), (int) state.range (1));

        for (auto _ : state)
            paintFrame (setup);
    }

    void BM_EqCurveTimerTickUnchanged (benchmark::State& state)
    {
        GraphBenchSetup setup (1920, 1036);
        setup.fixture.curve->refreshBandStates();

        for (auto _ : state)
            benchmark::DoNotOptimize (setup.fixture.curve->refreshBandStates());
    }

    // Every band at 96 dB/oct pass shapes; the rate flips each iteration so
    // all 24 responses are recomputed by the paint's cache update.
    void BM_EqCurveRecomputeAllBands96 (benchmark::State& state)
    {
        GraphBenchSetup setup (1920, 1036);

        for (int band = 0; band < kNumBands; ++band)
        {
            setup.fixture.set (band, "type", band % 2 == 0 ? (float) filterHighPass : (float) filterLowPass);
            setup.fixture.set (band, "slope", 4.0f);
            setup.fixture.set (band, "dyn", 0.0f);
        }

        juce::Image small (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
        auto rate = 48000.0;

        for (auto _ : state)
        {
            rate = rate > 48000.0 ? 48000.0 : 96000.0;
            setup.fixture.curve->setSampleRate (rate);

            // A graphics context clipped to nothing: only the cache updates run.
            juce::Graphics g (small);
            g.reduceClipRegion (juce::Rectangle<int>());
            setup.fixture.curve->paintResponseCurves (g, setup.fixture.curve->getLocalBounds().toFloat());
        }
    }
}

BENCHMARK (BM_EqCurvePaintMovingDynamics)->Args ({ 1920, 1036 })->Args ({ 1200, 676 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqCurvePaintSteady)->Args ({ 1920, 1036 })->Args ({ 1200, 676 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqCurveTimerTickUnchanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EqCurveRecomputeAllBands96)->Unit (benchmark::kMillisecond);
