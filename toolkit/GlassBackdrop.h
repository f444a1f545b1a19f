#pragma once

// The editor backdrop painter and its helpers: accent wash and glows, corner
// vignette and a faint fixed grain.  Stateless; message thread.  These are
// meant for a cached backdrop image, not for per-frame painting (the grain
// builds its tile on every call).

#include <juce_graphics/juce_graphics.h>

namespace loom3::glass
{
    // What the backdrop painter draws, each a strength (0 = off) unless noted.
    struct BackdropStyle
    {
        float wash = 0.0f;          // flat accent fill over the whole area
        float glow = 0.0f;          // large radial glow around the glow centre
        float sideGlow = 0.0f;      // second glow near the bottom left, hue-shifted
        float sideHueShift = 0.0f;  // hue rotation of the side glow (turns)
        float floorGlow = 0.0f;     // glow rising from the bottom edge
        float vignette = 0.0f;      // corner darkening (see paintVignette)
        float grain = 0.0f;         // grain opacity (see paintGrain)
        float glowX = 0.5f;         // glow centre, as a fraction of the width
        float glowY = 0.5f;         // glow centre, as a fraction of the height
        float core = 0.0f;          // small bright core at the glow centre
    };

    // A fixed, tiled noise of black and white specks at `opacity` (at most 0.012).
    void paintGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

    // Darkens the four corners; the darkness is capped at alpha 0.2.
    void paintVignette (juce::Graphics& g, juce::Rectangle<float> area, float amount);

    // `base` with extra saturation in the accent's hue when the accent is warm
    // (red to yellow); cool accents leave `base` unchanged.
    juce::Colour warmGlowColour (juce::Colour accent, juce::Colour base);

    // The whole backdrop; `intensity` (0..1) scales the accent layers but not
    // the vignette and grain.
    void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent,
                        const BackdropStyle& style, float intensity);

    namespace detail
    {
        // The 128 x 128 grain tile paintGrain repeats; identical on every call.
        juce::Image makeGrainTile();
    }
}
