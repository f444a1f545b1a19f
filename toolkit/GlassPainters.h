#pragma once

// The glass drawing vocabulary of the toolkit: the neutral and accent-filled
// rounded surfaces of buttons, chips and combo boxes, and the guard that fades
// disabled controls.  Stateless; message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom3::glass
{
    // Neutral glass: drop shadow (when not down), vertical body gradient,
    // top sheen or pressed shade, and a 1 px rim.
    void paintGlassSurface (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                            bool isHighlighted, bool isDown);

    // Accent glass for toggled buttons and chips: shadow, outer glow, accent body
    // gradient, sheen, lower light, bottom edge, pressed shade and a bright rim.
    void paintAccentSurface (juce::Graphics& g, juce::Rectangle<float> bounds,
                             juce::Colour accent, juce::Colour accentBright,
                             float cornerRadius, bool isDown);

    // The body of a dark card (tooltip, shortcut sheet): `card` filled with a
    // vertical gradient from `top` to `bottom`, the popup colour brightened by
    // 0.05 above and the panel colour below, both at alpha 0xfb.
    void fillCardBody (juce::Graphics& g, const juce::Path& card, float top, float bottom);

    // Scope guard: while alive, a disabled component (its own flag or a
    // disabled parent) draws through one transparency layer at 0.38 opacity.
    // An enabled component draws unchanged.
    class DisabledFade
    {
    public:
        static constexpr float disabledOpacity = 0.38f;

        DisabledFade (juce::Graphics& g, juce::Component& component);
        ~DisabledFade();

        DisabledFade (const DisabledFade&) = delete;
        DisabledFade& operator= (const DisabledFade&) = delete;

    private:
        juce::Graphics& graphics;
        const bool faded;
    };
}
