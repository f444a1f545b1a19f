#pragma once

// The toolkit's look-and-feel: dark colours, glass buttons and combo boxes,
// its own rotary and linear sliders drawn over cached knob-cap images, value
// box fonts set per slider, and an accent pair that derived looks re-colour.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace loom3::glass
{
    class GlassLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        // One cached knob-cap image: the diameter asked for, the quantised
        // accent it was drawn in, the pixel scale, and when it was last used.
        struct KnobImageEntry
        {
            int diameter = 0;
            juce::uint32 colourKey = 0;
            juce::Image image;
            float scale = 0.0f;
            juce::uint64 lastUse = 0;
        };

        static constexpr int numKnobImages = 24;

        GlassLookAndFeel();
        ~GlassLookAndFeel() override;

        // Stores the accent pair and re-colours the ids that follow the accent.
        void setAccent (juce::Colour newAccent, juce::Colour newAccentBright);

        juce::Colour getAccent() const noexcept        { return accent; }
        juce::Colour getAccentBright() const noexcept  { return accentBright; }

        // The knob cap of `diameter` logical pixels in the current accent,
        // rendered at `scale` physical pixels per logical pixel.  The cache holds
        // one slot per diameter, 24 slots, least recently used replaced; the
        // reference stays valid until that slot is next re-rendered.
        const juce::Image& getKnobImage (int diameter, float scale);

        // 10.5 for a slider whose "l3TightValue" property is true, else 13.5.
        float getValueBoxFontHeight (juce::Slider& slider);

        //======================================================================
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::Font getPopupMenuFont() override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        void drawLabel (juce::Graphics&, juce::Label&) override;
        juce::Font getLabelFont (juce::Label&) override;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               const juce::Slider::SliderStyle, juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

    protected:
        // Draws a cached cap image centred on `centre`, scaled back from its
        // pixel scale to logical pixels.  Nothing when the image is empty or the
        // clip is.
        static void drawKnobImageCentred (juce::Graphics&, const juce::Image&, juce::Point<float> centre, float scale);

        // The physical pixel scale of the context, at least 1.
        static float pixelScaleOf (juce::Graphics&);

    private:
        void renderKnobCap (KnobImageEntry& entry, int diameter, juce::uint32 colourKey, float scale) const;

        // A colour reduced to 24 hues and 16 saturation and brightness steps:
        // what the knob cache keys its caps on.
        static juce::uint32 quantisedColourKey (juce::Colour colour);

        juce::uint64 knobImageClock = 0;
        std::array<KnobImageEntry, numKnobImages> knobImages {};
        juce::Colour accent, accentBright;
        juce::uint32 accentKey = 0;   // quantisedColourKey (accent), kept by setAccent

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
    };
}
