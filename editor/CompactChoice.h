#pragma once

// The band panel's small drop-down selector: a glyph of its subject, the name
// of the chosen item and a small arrow.  A click, Return or Space opens a popup
// menu of the items; the arrow keys step through them.  It holds no value of
// its own: its owner installs the callbacks that read the current index, the
// band shown and the accent colour, and that carry out a choice.  The glyph is
// chosen by the component name: "Filter shape" draws the shape of the chosen
// filter type, any other name a fixed placement glyph.  Message thread only.

#include "toolkit/OwnedMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zentrel::ui
{
    class CompactChoice : public juce::Component,
                          public juce::SettableTooltipClient,
                          public juce::Timer
    {
    public:
        CompactChoice (const juce::String& componentName, juce::StringArray itemNames);
        ~CompactChoice() override;

        // Carries out the choice of item `index`.
        std::function<void (int index)> onChoose;
        // The index in force.
        std::function<int()> getSelectedIndex;
        // The band shown; a popup result is dropped when it changed meanwhile.
        std::function<int()> getBandIndex;
        // Accent of the glyph and the hover tint.
        std::function<juce::Colour()> getAccentColour;

        // Interface scale, written by the owner.
        float scale = 1.0f;

        const juce::StringArray& getItems() const noexcept { return items; }

        // The index drawn: getSelectedIndex() clamped to the items (0 without it).
        int getDisplayIndex() const;

        // Opens the popup menu of the items (asynchronously).
        void showChoicePopup();

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void timerCallback() override;

    private:
        juce::StringArray items;
        int lastPolledIndex = -1;

        // Its menu draws with the editor's look-and-feel: it closes with the
        // selector.
        loom3::ui::OwnedMenu menu;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactChoice)
    };
}
