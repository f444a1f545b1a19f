#pragma once

// The product's look: the glass look re-coloured with the product theme,
// scaled by the editor's interface scale, with the band panel's plate buttons,
// greyed toggles for stored-but-inactive settings, compact knobs and the
// dynamic-range ring.  Views choose these through component properties:
//
//   "orlixPlate"            (buttons)          flat plate style
//   "corvellInactiveToggle" (toggle buttons)   a toggled-on button is not lit
//   "orlixCompact"          (rotary sliders)   compact knob
//   "orlixRangeRing"        (compact sliders)  bipolar range ring, no knob
//
// A compact slider whose name contains "gain" (any case) draws its value arc
// from the middle of its range.  Popup menu items show a tick when ticked and
// an arrow when they open a submenu.  Message thread only.

#include "toolkit/GlassLookAndFeel.h"

namespace zentrel::ui
{
    class ZentrelLookAndFeel : public loom3::glass::GlassLookAndFeel
    {
    public:
        ZentrelLookAndFeel();
        ~ZentrelLookAndFeel() override = default;

        // The editor's interface scale, written on every layout pass
        // (max(layout scale, 0.05)).
        float uiScale = 1.0f;

        // The glass or accent surface of a button, with its focus outline.
        void drawButtonSurface (juce::Graphics&, juce::Button&, juce::Rectangle<float> bounds,
                                bool isOn, bool isHighlighted, bool isDown);

        //======================================================================
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

        void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

        // Dialogs (juce::AlertWindow) that use this look: the card of the
        // shortcut sheet, with a small icon badge that stays inside the card.
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                           juce::TextLayout&) override;
        int getAlertWindowButtonHeight() override;
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;

    private:
        void drawRangeRing (juce::Graphics&, juce::Slider&, juce::Point<float> centre, float radius,
                            float startAngle, float endAngle, float angle);
        void drawCompactKnob (juce::Graphics&, juce::Slider&, juce::Point<float> centre, float radius,
                              float startAngle, float endAngle, float angle);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZentrelLookAndFeel)
    };
}
