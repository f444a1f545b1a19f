#pragma once

// The glass tooltip: a dark rounded card whose text may start with a bold
// heading ("BYPASS — bypasses the whole EQ"), placed beside the pointer on the
// side facing the middle of the window and kept inside it.  Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom3::ui
{
    // The tooltip text laid out for `maxWidth`: 13 px text, double line
    // spacing, wrapped by word.  When the separator " — " (space, em dash,
    // space) starts at a character index from 1 to 47, the text before it is
    // a bold heading in the primary text colour; everything else is regular
    // secondary text.
    juce::TextLayout layoutTooltipText (const juce::String& text, float maxWidth);

    // Where a tooltip card of `size` goes for a pointer at `pointer`, both in
    // the coordinates of `parentArea`: left of the pointer in the right half,
    // right of it in the left half; above it in the lower half, below it in the
    // upper half; then moved (and if need be shrunk) to stay inside the area.
    juce::Rectangle<int> placeTooltip (juce::Point<int> size, juce::Point<int> pointer,
                                       juce::Rectangle<int> parentArea);

    class GlassTooltipLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        // Text wider than this wraps.
        static constexpr float maxTextWidth = 316.0f;

        juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;

        void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
    };

    // A tooltip window drawn by its own GlassTooltipLookAndFeel.
    class GlassTooltipWindow : public juce::TooltipWindow
    {
    public:
        GlassTooltipWindow (juce::Component* parent, int delayMs);
        ~GlassTooltipWindow() override;

    private:
        GlassTooltipLookAndFeel look;

        JUCE_DECLARE_NON_COPYABLE (GlassTooltipWindow)
    };
}
