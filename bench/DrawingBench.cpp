// Cost of the toolkit's drawing on the software renderer: the per-repaint
// paths (knobs and buttons with a warm cap cache), a knob-cap render (a cache
// miss) and the backdrop, which the editor paints only into its cache.

#include "toolkit/GlassBackdrop.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/ZentrelLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
    // Each benchmark builds its own setup, so the look-and-feel's caches start empty in every
    // case; members are built in declaration order, so the framework is initialised before the
    // look-and-feel and the image exist.
    struct DrawingSetup
    {
        juce::ScopedJuceInitialiser_GUI juce;
        zentrel::ui::ZentrelLookAndFeel laf;
        // A cleared 1200 x 720 ARGB image that all drawing goes into; nothing is ever shown.
        juce::Image canvas { juce::Image::ARGB, 1200, 720, true, juce::SoftwareImageType() };
    };

    void paintRotary (benchmark::State& state, bool compact)
    {
        DrawingSetup setup;
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // The same drawing code takes the "orlixCompact" flag from the slider's properties, which
        // is the only difference between the two knob cases.
        slider.getProperties().set ("orlixCompact", compact);
        juce::Graphics g (setup.canvas);

        auto position = 0.0f;
        for (auto _ : state)
        {
            // The value climbs by 0.01 and returns to 0 once it reaches 1, so successive
            // iterations draw the pointer at different angles of the 96 x 96 knob.
            position = position >= 1.0f ? 0.0f : position + 0.01f;
            setup.laf.drawRotarySlider (g, 0, 0, 96, 96, position, -2.4f, 2.4f, slider);
        }
    }

    void BM_GlassKnobRepaint (benchmark::State& state)   { paintRotary (state, false); }
    void BM_CompactKnobRepaint (benchmark::State& state) { paintRotary (state, true); }

    void BM_GlassButtonRepaint (benchmark::State& state)
    {
        DrawingSetup setup;
        juce::TextButton button ("BYPASS");
        button.setSize (96, 28);
        juce::Graphics g (setup.canvas);

        for (auto _ : state)
        {
            // Drawn in the plain state, neither highlighted nor pressed.
            setup.laf.drawButtonBackground (g, button, {}, false, false);
            setup.laf.drawButtonText (g, button, false, false);
        }
    }

    void BM_KnobCapRender (benchmark::State& state)
    {
        DrawingSetup setup;
        auto scale = 1.0f;

        for (auto _ : state)
        {
            // Traced: 1.0 becomes 2.0 on the first pass, 2.0 becomes 1.0 on the next, and so on.
            scale = scale > 1.5f ? 1.0f : 2.0f;   // same slot, new scale: re-rendered every time
            benchmark::DoNotOptimize (setup.laf.getKnobImage (64, scale).getWidth());
        }
    }

    void BM_BackdropPaint (benchmark::State& state)
    {
        DrawingSetup setup;
        juce::Graphics g (setup.canvas);
        loom3::glass::BackdropStyle style;
        style.wash = 0.04f;
        style.glow = 0.5f;
        style.core = 0.3f;
        style.sideGlow = 0.2f;
        style.sideHueShift = 0.08f;
        style.floorGlow = 0.3f;
        style.vignette = 0.6f;
        style.grain = 0.01f;
        style.glowY = 0.3f;

        // The whole canvas is repainted with the same colour and style on each iteration.
        for (auto _ : state)
            loom3::glass::paintBackdrop (g, setup.canvas.getBounds().toFloat(), juce::Colour (0xffff4a2b), style, 1.0f);
    }
}

BENCHMARK (BM_GlassKnobRepaint);
BENCHMARK (BM_CompactKnobRepaint);
BENCHMARK (BM_GlassButtonRepaint);
BENCHMARK (BM_KnobCapRender);
// Reported in milliseconds; the other four use the library's default of nanoseconds.
BENCHMARK (BM_BackdropPaint)->Unit (benchmark::kMillisecond);
