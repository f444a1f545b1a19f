// Cost of the analyser and the EQ graph in one editor frame at 1920 x 1036 on the
// software renderer: the cached backdrop copied in, the analyser's traces,
// then the EQ graph with 24 bands (8 dynamic) on top, as one repaint of the
// editor paints them.  Arguments: whether the traces are new this frame (a
// tick's repaint) and whether the dynamic bands moved.

#include "graph/FftTraces.h"
#include "tests/graph/AnalyserTestSupport.h"
#include "tests/graph/GraphFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    constexpr int width = 1920, height = 1036;

    struct FrameSetup
    {
        juce::ScopedJuceInitialiser_GUI juce;
        orlix::test::AnalyserFifos fifos;
        zentrel::ui::SpectrumAnalyzer analyser { fifos.post.get(), fifos.pre.get(), 48000.0 };
        orlix::test::GraphFixture graph { width, height };
        std::array<float, kNumBands> dynamicGains {};
        juce::Image backdrop { juce::Image::RGB, width, height, true, juce::SoftwareImageType() };
        juce::Image canvas { juce::Image::RGB, width, height, true, juce::SoftwareImageType() };
        juce::AudioBuffer<float> programme { 2, 16384 };
        int position = 0;

        FrameSetup()
        {
            analyser.stopTimer();
            analyser.setSize (width, height);
            graph.fillAllBands();
            graph.curve->setSelectedBand (5);
            graph.curve->dynamicGainForBand = [this] (int band) { return dynamicGains[(size_t) band]; };

            juce::Graphics (backdrop).fillAll (juce::Colour (0xff07090c));

            // Low-passed noise and a tone: a spectrum with some shape.
            juce::Random random (3);
            float low = 0.0f;
            for (int i = 0; i < programme.getNumSamples(); ++i)
            {
                low += 0.03f * ((2.0f * random.nextFloat() - 1.0f) - low);
                const auto tone = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0);
                programme.setSample (0, i, 2.0f * low + tone + 0.01f * random.nextFloat());
                programme.setSample (1, i, 1.5f * low + tone);
            }

            for (int i = 0; i < 60; ++i)
                tick();
        }

        void tick()
        {
            fifos.pushTick (programme, position);
            analyser.timerCallback();
        }

        void moveDynamics (int step)
        {
            for (int band = 2; band < kNumBands; band += 3)
                dynamicGains[(size_t) band] = -3.0f - 0.1f * (float) (step % 40);
        }

        void paintFrame()
        {
            juce::Graphics g (canvas);
            g.drawImageAt (backdrop, 0, 0);
            analyser.paint (g);
            graph.curve->paint (g);
        }
    };

    void BM_AnalyserAndGraphFrame (benchmark::State& state)
    {
        FrameSetup setup;
        const auto newTraces = state.range (0) != 0;
        const auto moving = state.range (1) != 0;
        setup.moveDynamics (0);
        setup.paintFrame();
        auto step = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            if (newTraces)
                setup.tick();
            if (moving)
                setup.moveDynamics (++step);
            state.ResumeTiming();

            setup.paintFrame();
        }

        state.SetLabel (std::string (newTraces ? "new traces" : "unchanged traces")
                        + (moving ? ", dynamic bands moving" : ", bands still"));
    }
}

BENCHMARK (BM_AnalyserAndGraphFrame)->Args ({ 1, 1 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 0, 0 })->Unit (benchmark::kMillisecond);
