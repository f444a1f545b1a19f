// Cost of the spectrum analyser on the message thread: one tick with both taps
// receiving 768 new frames (a 16 ms tick at 48 kHz) at each resolution, and a
// paint of the traces at 1920 x 1036 on the software renderer.

#include "graph/FftTraces.h"
#include "tests/graph/AnalyserTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    // A spectrum with some shape: low-passed noise (most energy low down, as
    // in music), a little white noise and two sines.
    juce::AudioBuffer<float> makeProgramme (int numFrames, double rate)
    {
        juce::AudioBuffer<float> buffer (2, numFrames);
        juce::Random random (7);
        float lowLeft = 0.0f, lowRight = 0.0f;

        for (int i = 0; i < numFrames; ++i)
        {
            lowLeft += 0.03f * ((2.0f * random.nextFloat() - 1.0f) - lowLeft);
            lowRight += 0.03f * ((2.0f * random.nextFloat() - 1.0f) - lowRight);
            const auto t = i / rate;
            const auto tones = 0.2 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                             + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 5200.0 * t);
            buffer.setSample (0, i, 2.0f * lowLeft + 0.01f * (2.0f * random.nextFloat() - 1.0f) + (float) tones);
            buffer.setSample (1, i, 2.0f * lowRight + 0.01f * (2.0f * random.nextFloat() - 1.0f) + 0.5f * (float) tones);
        }

        return buffer;
    }

    struct AnalyserSetup
    {
        juce::ScopedJuceInitialiser_GUI juce;
        orlix::test::AnalyserFifos fifos;
        zentrel::ui::SpectrumAnalyzer analyser { fifos.post.get(), fifos.pre.get(), 48000.0 };
        juce::AudioBuffer<float> programme = makeProgramme (16384, 48000.0);

        explicit AnalyserSetup (int resolution, int width = 1920, int height = 1036)
        {
            analyser.stopTimer();
            analyser.setResolution (resolution);
            analyser.setSize (width, height);
        }

        void feed (int& position) { fifos.pushTick (programme, position); }
    };

    void BM_AnalyserTick (benchmark::State& state)
    {
        AnalyserSetup setup ((int) state.range (0));
        auto position = 0;

        for (int i = 0; i < 30; ++i)   // full windows and settled traces
        {
            setup.feed (position);
            setup.analyser.timerCallback();
        }

        for (auto _ : state)
        {
            setup.feed (position);
            setup.analyser.timerCallback();
        }

        state.SetLabel (juce::String (setup.analyser.getFftSize()).toStdString() + " points");
    }

    // range(0): with the secondary trace.  range(1): the traces moved since
    // the last paint (a tick's repaint, which also rebuilds the traces and
    // their shapes) or not (a repaint caused by the graph on top, which
    // reuses them).  The whole view is painted.
    void BM_AnalyserPaint (benchmark::State& state)
    {
        AnalyserSetup setup (1);
        const auto both = state.range (0) != 0;
        const auto fresh = state.range (1) != 0;
        setup.analyser.setShowBoth (both);
        auto position = 0;

        for (int i = 0; i < 60; ++i)
        {
            setup.feed (position);
            setup.analyser.timerCallback();
        }

        // Over an opaque backdrop, as in the editor.
        juce::Image canvas (juce::Image::ARGB, 1920, 1036, true, juce::SoftwareImageType());
        juce::Graphics g (canvas);
        g.fillAll (juce::Colour (0xff050608));

        for (auto _ : state)
        {
            if (fresh)
            {
                state.PauseTiming();
                setup.feed (position);
                setup.analyser.timerCallback();
                state.ResumeTiming();
            }

            setup.analyser.paint (g);
        }

        state.SetLabel (std::string (both ? "main and secondary trace" : "main trace")
                        + (fresh ? ", new traces" : ", unchanged traces"));
    }

    // What a window repaints after one tick: the rectangles the tick asked
    // to repaint, painted together in one paint clipped to their region (as
    // the window paints a region) over an opaque backdrop.  Arguments: width
    // and height of the view.
    void BM_AnalyserTickRepaint (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        AnalyserSetup setup (1, width, height);
        auto position = 0;

        for (int i = 0; i < 60; ++i)
        {
            setup.feed (position);
            setup.analyser.timerCallback();
        }

        juce::Image canvas (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics (canvas).fillAll (juce::Colour (0xff050608));
        double rectangles = 0.0, area = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            setup.feed (position);
            setup.analyser.timerCallback();
            state.ResumeTiming();

            juce::RectangleList<int> region;

            setup.analyser.getLastRepaint().forEachRectangle ([&] (juce::Rectangle<int> r)
            {
                region.add (r);
                rectangles += 1.0;
                area += (double) r.getWidth() * r.getHeight();
            });

            if (! region.isEmpty())
            {
                juce::Graphics g (canvas);
                g.reduceClipRegion (region);
                setup.analyser.paint (g);
            }
        }

        state.counters["rectangles"] = benchmark::Counter (rectangles, benchmark::Counter::kAvgIterations);
        state.counters["areaShare"] = benchmark::Counter (area / ((double) width * height), benchmark::Counter::kAvgIterations);
    }
}

BENCHMARK (BM_AnalyserTickRepaint)->Args ({ 1200, 676 })->Args ({ 1920, 992 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AnalyserTick)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalyserPaint)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 0 })->Unit (benchmark::kMillisecond);
