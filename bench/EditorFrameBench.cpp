// Cost of the editor's drawing at 1920 x 1036 on the software renderer: one
// backdrop render (done once per size, scale and graph range; also at the
// largest size on a 2x display), and one whole
// frame once the entrance is over (the cached backdrop, the toolbar, the
// analyser with live spectra, the graph with all 24 bands in use and the band
// panel).  The editor needs a display: run under xvfb-run.

#include "bench/EditorBenchSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace
{
    using orlix::bench::closeEditor;
    using orlix::bench::pumpMessages;
    using orlix::bench::setParameter;

    constexpr int frameWidth = 1920, frameHeight = 1036;

    // A processor with all 24 bands in use, spread over the spectrum, that
    // has run a second of noise so the analyser has something to show.
    struct EditorSetup
    {
        explicit EditorSetup (int width = frameWidth, int height = frameHeight)
        {
            processor = std::make_unique<ZentrelAudioProcessor>();
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            processor->prepareToPlay (48000.0, 512);

            for (int band = 0; band < kNumBands; ++band)
            {
                setParameter (*processor, makeBandParameterId (band, "active"), 1.0f);
                setParameter (*processor, makeBandParameterId (band, "freq"), 25.0f * std::pow (2.0f, (float) band * 0.42f));
                setParameter (*processor, makeBandParameterId (band, "gain"), (float) ((band % 7) - 3) * 2.5f);
                setParameter (*processor, makeBandParameterId (band, "type"), (float) (band % 4));
                setParameter (*processor, makeBandParameterId (band, "dyn"), band % 5 == 0 ? 1.0f : 0.0f);
            }

            editor.reset (dynamic_cast<ZentrelAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->setSize (width, height);
            editor->addToDesktop (0);
            editor->setVisible (true);

            juce::Random random (7);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 96; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

                processor->processBlock (buffer, midi);

                if (block % 8 == 0)
                    pumpMessages (20);
            }

            // The entrance ends (by frames or by the housekeeping timer).
            for (int i = 0; i < 300 && editor->getEntrance().state != 0; ++i)
                pumpMessages (10);

            pumpMessages (100);
        }

        ~EditorSetup()
        {
            closeEditor (processor, editor);
        }

        // The display's atoms exist before the framework's first window.
        struct Display { Display() { orlix::test::prepareVirtualDisplay(); } } display;
        juce::ScopedJuceInitialiser_GUI juce;
        orlix::bench::TemporaryHome home;
        std::unique_ptr<ZentrelAudioProcessor> processor;
        std::unique_ptr<ZentrelAudioProcessorEditor> editor;
    };

    bool needsDisplay (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") != nullptr)
            return false;

        state.SkipWithError ("the editor needs a display: run under xvfb-run -a");
        return true;
    }

    // Arguments: editor width, height and the display's pixel scale.
    void BM_EditorBackdropRender (benchmark::State& state)
    {
        if (needsDisplay (state))
            return;

        EditorSetup setup ((int) state.range (0), (int) state.range (1));
        const auto content = setup.editor->computeLayout().content;
        const auto scale = (float) state.range (2);

        for (auto _ : state)
        {
            setup.editor->updateBackdropCache (content, scale);
            benchmark::DoNotOptimize (setup.editor->getBackdropImage().getPixelData());
        }
    }

    void BM_EditorWholeFrame (benchmark::State& state)
    {
        if (needsDisplay (state))
            return;

        EditorSetup setup;
        juce::Image frame (juce::Image::RGB, frameWidth, frameHeight, true, juce::SoftwareImageType());

        // The first paint renders the backdrop; the frames after it draw it.
        {
            juce::Graphics g (frame);
            setup.editor->paintEntireComponent (g, true);
        }

        for (auto _ : state)
        {
            juce::Graphics g (frame);
            setup.editor->paintEntireComponent (g, true);
        }

        state.counters["backdropRenders"] = (double) setup.editor->getBackdropRenderCount();

        // Where a frame's time goes: the editor's own paint (the backdrop
        // drawn from its image) and each view on its own, in ms per frame.
        std::map<juce::String, double> seconds;
        constexpr int rounds = 20;

        for (int round = 0; round < rounds; ++round)
        {
            juce::Graphics g (frame);
            auto timed = [&] (const juce::String& name, auto&& paint)
            {
                const auto start = juce::Time::getHighResolutionTicks();
                paint();
                seconds[name] += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
            };

            timed ("ownPaintMs", [&] { setup.editor->paint (g); });

            for (auto* child : setup.editor->getChildren())
            {
                const auto name = dynamic_cast<zentrel::ui::Toolbar*> (child) != nullptr          ? "toolbarMs"
                                : dynamic_cast<zentrel::ui::SpectrumAnalyzer*> (child) != nullptr ? "analyserMs"
                                : dynamic_cast<zentrel::ui::EqCurve*> (child) != nullptr          ? "graphMs"
                                : dynamic_cast<zentrel::ui::ControlBar*> (child) != nullptr       ? "bandPanelMs"
                                                                                                  : nullptr;
                if (name == nullptr || ! child->isVisible())
                    continue;

                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (child->getPosition());
                timed (name, [&] { child->paintEntireComponent (g, true); });
            }
        }

        for (const auto& [name, total] : seconds)
            state.counters[name.toStdString()] = total * 1000.0 / rounds;
    }
}

BENCHMARK (BM_EditorBackdropRender)->Args ({ frameWidth, frameHeight, 1 })->Args ({ 2400, 1400, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorWholeFrame)->Unit (benchmark::kMillisecond);
