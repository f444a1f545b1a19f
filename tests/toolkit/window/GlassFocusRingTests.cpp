// Focus outlines need real keyboard focus, hence a window on the virtual display.

#include <gtest/gtest.h>

#include "toolkit/GlassPalette.h"
#include "toolkit/Theme.h"
#include "toolkit/ZentrelLookAndFeel.h"
#include "tests/support/TestHelpers.h"
#include "tests/toolkit/support/RecordingContext.h"

namespace
{
    using orlix::test::RecordingContext;
    namespace theme = zentrel::ui::theme;
    namespace palette = loom3::glass::palette;

    // Holds one window with five focusable controls, all drawn with the product's look-and-feel.
    // Each test moves real keyboard focus to one control, or removes it, paints through a recorder
    // and counts fills of one exact colour, so a focus ring is recognised by colour and alpha
    // alone.
    class FocusRingTest : public testing::Test
    {
    protected:
        FocusRingTest()
        {
            // Each control must want keyboard focus, or a later `grabKeyboardFocus` leaves focus
            // elsewhere and every focused count reads zero.
            for (auto* c : std::initializer_list<juce::Component*> { &button, &toggle, &box, &rotary, &linear })
            {
                c->setWantsKeyboardFocus (true);
                c->setLookAndFeel (&laf);
                window.addAndMakeVisible (c);
            }

            // Controls sit side by side without overlapping: the rotary is 200x200 at x 100 and
            // the linear slider 30x160 at x 300, all inside the 400x220 window.
            button.setBounds (0, 0, 80, 28);
            toggle.setBounds (0, 30, 80, 28);
            box.setBounds (0, 60, 120, 28);
            rotary.setBounds (100, 0, 200, 200);
            linear.setBounds (300, 0, 30, 160);

            window.setSize (400, 220);
            // The window must be on the desktop and brought to the front before any of its
            // controls can hold real keyboard focus.
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (true);
        }

        // Clears each child's look-and-feel pointer before the controls and `laf` are destroyed.
        ~FocusRingTest() override
        {
            for (auto* c : window.getChildren())
                c->setLookAndFeel (nullptr);
            window.removeFromDesktop();
        }

        // Focus arrives through the message loop, so the loop is pumped for up to 3000 ms until
        // the control itself holds focus (`false` leaves its children out); returns false on
        // timeout.
        bool focus (juce::Component& c)
        {
            c.grabKeyboardFocus();
            return orlix::test::pumpUntil ([&] { return c.hasKeyboardFocus (false); }, 3000);
        }

        // Draws with the focus on `target` (or on nothing) and counts fills of `colour`.
        size_t fillsWhileFocused (juce::Component* target, juce::Colour colour, const std::function<void (juce::Graphics&)>& paint)
        {
            // A null target removes focus from every component, which gives the unfocused count
            // each check compares against.
            if (target != nullptr)
                EXPECT_TRUE (focus (*target)) << "no keyboard focus on the virtual display";
            else
                juce::Component::unfocusAllComponents();

            // A fresh recorder for each call, so counts never carry over from one draw to the
            // next.
            RecordingContext context (320, 220);
            paint (context.graphics());
            return context.fillsOfColour (colour).size();
        }

        zentrel::ui::ZentrelLookAndFeel laf;
        juce::Component window;
        juce::TextButton button { "OK" };
        juce::ToggleButton toggle { "DYN" };
        juce::ComboBox box;
        juce::Slider rotary { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        juce::Slider linear { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    };

    TEST_F (FocusRingTest, GlassControlsOutlineTheFocusedOne)
    {
        // The qualified calls below go to the glass base class's own drawing, past any override
        // the product look-and-feel adds.
        auto& glass = static_cast<loom3::glass::GlassLookAndFeel&> (laf);
        // 0xa6 is 166 of 255, about 0.65, the same alpha the rotary check writes as 166.
        const auto buttonRing = theme::accent.withAlpha ((juce::uint8) 0xa6);

        // The glass button and combo box outline in accent at 0xa6.
        const auto drawButton = [&] (juce::Graphics& g) { glass.GlassLookAndFeel::drawButtonBackground (g, button, {}, false, false); };
        EXPECT_EQ (fillsWhileFocused (&button, buttonRing, drawButton), 1u);
        // Focus on the box while the button is drawn must give no ring: the button's ring follows
        // the button's own focus, not focus elsewhere in the window.
        EXPECT_EQ (fillsWhileFocused (&box, buttonRing, drawButton), 0u);

        const auto drawBox = [&] (juce::Graphics& g) { glass.GlassLookAndFeel::drawComboBox (g, 120, 28, false, 0, 0, 0, 0, box); };
        EXPECT_EQ (fillsWhileFocused (&box, buttonRing, drawBox), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, buttonRing, drawBox), 0u);

        // The glass rotary shows a 0.65 ring in primary text.
        const auto drawRotary = [&] (juce::Graphics& g) { glass.GlassLookAndFeel::drawRotarySlider (g, 0, 0, 200, 200, 0.5f, -2.4f, 2.4f, rotary); };
        EXPECT_EQ (fillsWhileFocused (&rotary, palette::textPrimary.withAlpha ((juce::uint8) 166), drawRotary), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, palette::textPrimary.withAlpha ((juce::uint8) 166), drawRotary), 0u);

        // The linear slider outlines its bounds in primary text at 0xa6.
        const auto drawLinear = [&] (juce::Graphics& g)
        { glass.drawLinearSlider (g, 0, 0, 30, 160, 80.0f, 156.0f, 4.0f, juce::Slider::LinearVertical, linear); };
        // Called without qualification, unlike the draws above, so the call goes to the most
        // derived override in `laf`.
        EXPECT_EQ (fillsWhileFocused (&linear, palette::textPrimary.withAlpha ((juce::uint8) 0xa6), drawLinear), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, palette::textPrimary.withAlpha ((juce::uint8) 0xa6), drawLinear), 0u);
    }

    // The same fixture, drawn through the product look-and-feel's own methods; rings here use
    // alpha 0x99 and some controls use accentFill rather than accent.
    TEST_F (FocusRingTest, ProductControlsOutlineTheFocusedOne)
    {
        const auto surfaceRing = theme::accent.withAlpha ((juce::uint8) 0x99);

        const auto drawButton = [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, {}, false, false); };
        EXPECT_EQ (fillsWhileFocused (&button, surfaceRing, drawButton), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, surfaceRing, drawButton), 0u);

        const auto drawBox = [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 28, false, 0, 0, 0, 0, box); };
        EXPECT_EQ (fillsWhileFocused (&box, theme::accentFill.withAlpha ((juce::uint8) 0x99), drawBox), 1u);

        // A focused plate toggle is tinted.
        toggle.getProperties().set ("orlixPlate", true);
        // The `orlixPlate` property set just above stays on the toggle; with it, focus shows as a
        // faint tint of primary text at 0x0f (15 of 255) rather than an outline.
        const auto drawToggle = [&] (juce::Graphics& g) { laf.drawToggleButton (g, toggle, false, false); };
        EXPECT_EQ (fillsWhileFocused (&toggle, theme::textPrimary.withAlpha ((juce::uint8) 0x0f), drawToggle), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, theme::textPrimary.withAlpha ((juce::uint8) 0x0f), drawToggle), 0u);

        // A compact knob rings its cap in the fill colour at 0xa6.
        rotary.getProperties().set ("orlixCompact", true);
        // Draws the rotary at 80x80; `orlixCompact` stays set on it for the range-ring checks that
        // follow.
        const auto drawCompact = [&] (juce::Graphics& g) { laf.drawRotarySlider (g, 0, 0, 80, 80, 0.5f, -2.4f, 2.4f, rotary); };
        EXPECT_EQ (fillsWhileFocused (&rotary, theme::accentFill.withAlpha ((juce::uint8) 0xa6), drawCompact), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, theme::accentFill.withAlpha ((juce::uint8) 0xa6), drawCompact), 0u);

        // The range ring circles its dot in primary text.
        rotary.getProperties().set ("orlixRangeRing", true);
        // With `orlixRangeRing` added to `orlixCompact`, the focus colour becomes primary text at
        // 0xcc; the same lambda is reused because it captures `rotary` by reference.
        EXPECT_EQ (fillsWhileFocused (&rotary, theme::textPrimary.withAlpha ((juce::uint8) 0xcc), drawCompact), 1u);
        EXPECT_EQ (fillsWhileFocused (nullptr, theme::textPrimary.withAlpha ((juce::uint8) 0xcc), drawCompact), 0u);
    }
}
