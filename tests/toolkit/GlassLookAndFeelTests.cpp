/*
 * Exercises GlassLookAndFeel through a LookAndFeelFixture, whose `laf` instance every test draws
 * with. A RecordingContext logs each draw op with its colour, bounds, font, transform, image and
 * the depth of the transparency layers around it. Tests cover the colour ids and how setAccent
 * rewrites the accent-derived ones. They also cover the fonts for buttons, combo boxes, menus and
 * slider value boxes, the single faded layer for disabled controls, toggled button text and
 * backgrounds, rotary and linear slider geometry, and the LookAndFeel_V4 fallback for bar and
 * two-value sliders. Most assertions find a drawn part by the exact colour it was filled with, so
 * any palette or alpha change shows up as a missing or extra op.
 */
#include <gtest/gtest.h>

#include "toolkit/GlassLookAndFeel.h"
#include "toolkit/GlassPalette.h"
#include "tests/toolkit/support/LookAndFeelFixture.h"
#include "tests/toolkit/support/RecordingContext.h"

namespace
{
    using orlix::test::RecordingContext;
    using Kind = RecordingContext::Kind;
    using Op = RecordingContext::Op;
    using loom3::glass::GlassLookAndFeel;
    namespace palette = loom3::glass::palette;

    // The default accent pair. ColourIdsAndAccent checks the look-and-feel starts with these, and
    // the drawing tests match fills against them, so they must track the class defaults.
    const juce::Colour accent (0xffff4a2b), accentBright (0xffff7861);

    // A plain function form of the fill predicate, so it can be passed to select directly.
    bool isFill (const Op& op) { return op.isFill(); }

    using GlassLookTest = orlix::test::LookAndFeelFixture<GlassLookAndFeel>;

    //==========================================================================
    TEST_F (GlassLookTest, ColourIdsAndAccent)
    {
        // Expected ARGB per colour id. The zero entries are fully transparent, so those outlines
        // and text-box backgrounds draw nothing. The last four entries carry the default accent's
        // RGB under different alpha bytes, which is why setAccent changes them.
        const std::pair<int, juce::uint32> table[] {
            { juce::ResizableWindow::backgroundColourId, 0xff050608 },
            { juce::Label::textColourId, 0xffc4cad3 },
            { juce::Label::textWhenEditingColourId, 0xfff2f5f8 },
            { juce::Slider::textBoxBackgroundColourId, 0 },
            { juce::Slider::textBoxOutlineColourId, 0 },
            { juce::Slider::textBoxTextColourId, 0xfff2f5f8 },
            { juce::TextEditor::backgroundColourId, 0xff1b1f26 },
            { juce::TextEditor::outlineColourId, 0 },
            { juce::TextEditor::focusedOutlineColourId, 0 },
            { juce::TextEditor::textColourId, 0xfff2f5f8 },
            { juce::ComboBox::backgroundColourId, 0xff1b1f26 },
            { juce::ComboBox::outlineColourId, 0 },
            { juce::ComboBox::textColourId, 0xffc4cad3 },
            { juce::ComboBox::arrowColourId, 0xff79818c },
            { juce::PopupMenu::backgroundColourId, 0xff1b1f26 },
            { juce::PopupMenu::textColourId, 0xffc4cad3 },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xe6ff4a2b },
            { juce::PopupMenu::highlightedTextColourId, 0xff0b0d11 },
            { juce::TextEditor::highlightColourId, 0x59ff4a2b },
            { juce::CaretComponent::caretColourId, 0xffff4a2b },
        };

        // The id is printed in hex on failure so the failing row can be identified.
        for (const auto& [id, argb] : table)
            EXPECT_EQ (laf.findColour (id).getARGB(), argb) << juce::String::toHexString (id);

        EXPECT_EQ (laf.getAccent(), accent);
        EXPECT_EQ (laf.getAccentBright(), accentBright);

        // With a blue accent, the accent-derived ids keep their own alpha bytes (0xe6, 0x59, 0xff)
        // but take the new RGB. The highlighted text colour stays the same dark value.
        laf.setAccent (juce::Colour (0xff2b8aff), juce::Colour (0xff61a5ff));
        EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xe62b8affu);
        EXPECT_EQ (laf.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x592b8affu);
        EXPECT_EQ (laf.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xff2b8affu);
        EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff0b0d11u);
    }

    TEST_F (GlassLookTest, Fonts)
    {
        juce::TextButton button ("OK");
        juce::ComboBox box;

        // The button and combo fonts share a bold 10.5 px face but differ in letter spacing, 0.08
        // versus 0.06. The menu font is larger and regular.
        const auto buttonFont = laf.getTextButtonFont (button, 80);
        EXPECT_FLOAT_EQ (buttonFont.getHeight(), 10.5f);
        EXPECT_TRUE (buttonFont.isBold());
        EXPECT_FLOAT_EQ (buttonFont.getExtraKerningFactor(), 0.08f);

        const auto boxFont = laf.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (boxFont.getHeight(), 10.5f);
        EXPECT_TRUE (boxFont.isBold());
        EXPECT_FLOAT_EQ (boxFont.getExtraKerningFactor(), 0.06f);

        const auto menuFont = laf.getPopupMenuFont();
        EXPECT_FLOAT_EQ (menuFont.getHeight(), 13.0f);
        EXPECT_FALSE (menuFont.isBold());
    }

    TEST_F (GlassLookTest, TightValuePropertyPicksTheValueBoxFont)
    {
        // With the property absent or false, the value box uses 13.5 px; only true selects the
        // tighter 10.5 px.
        const struct { const char* setting; float height; } cases[] {
            { nullptr, 13.5f }, { "true", 10.5f }, { "false", 13.5f } };

        for (const auto& c : cases)
        {
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
            use (slider, 80, 100);
            if (c.setting != nullptr)
                slider.getProperties().set ("l3TightValue", juce::String (c.setting) == "true");

            EXPECT_FLOAT_EQ (laf.getValueBoxFontHeight (slider), c.height);

            // The slider's own value box takes that font, bold.
            auto* valueBox = valueBoxOf (slider);
            // ASSERT ends the whole test here, since dereferencing a missing value box would
            // crash.
            ASSERT_NE (valueBox, nullptr);
            const auto font = laf.getLabelFont (*valueBox);
            EXPECT_FLOAT_EQ (font.getHeight(), c.height);
            EXPECT_TRUE (font.isBold());
        }

        // Any other label keeps its own font.
        juce::Label plain;
        // 17 px matches neither value-box height, so getting it back proves getLabelFont passed
        // the label's own font through.
        plain.setFont (juce::Font (17.0f));
        EXPECT_FLOAT_EQ (laf.getLabelFont (plain).getHeight(), 17.0f);
    }

    TEST_F (GlassLookTest, SliderTextBoxIsCentredTransparentAndOutlinedWhenEditing)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
        // The caller of createSliderTextBox owns the returned label, hence the unique_ptr.
        std::unique_ptr<juce::Label> box (laf.createSliderTextBox (slider));

        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), palette::textPrimary);
        EXPECT_TRUE (box->findColour (juce::Label::backgroundColourId).isTransparent());
        EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent());
        EXPECT_EQ (box->findColour (juce::Label::backgroundWhenEditingColourId), palette::control);
        // When editing, the outline carries the accent's RGB at alpha 0x99, while the idle outline
        // and background stay transparent.
        EXPECT_EQ (box->findColour (juce::Label::outlineWhenEditingColourId).getARGB(), 0x99ff4a2bu);
    }

    //==========================================================================
    TEST_F (GlassLookTest, DisabledControlsDrawThroughOneFadedLayer)
    {
        // Disabling the parent disables all four controls through the component hierarchy, so one
        // setEnabled call toggles every case.
        juce::Component parent;
        juce::TextButton button ("Go");
        juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        juce::Slider linear (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        juce::ComboBox box;
        for (auto* c : std::initializer_list<juce::Component*> { &button, &rotary, &linear, &box })
            parent.addAndMakeVisible (c);
        use (button, 80, 28);
        use (rotary, 120, 120);
        use (linear, 30, 160);
        use (box, 120, 28);

        // One paint call per control part, each run against a fresh context so layer counts and op
        // lists never mix between parts.
        const std::function<void (juce::Graphics&)> paints[] {
            [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, {}, false, false); },
            [&] (juce::Graphics& g) { laf.drawButtonText (g, button, false, false); },
            [&] (juce::Graphics& g) { laf.drawRotarySlider (g, 0, 0, 120, 120, 0.6f, -2.4f, 2.4f, rotary); },
            [&] (juce::Graphics& g) { laf.drawLinearSlider (g, 0, 0, 30, 160, 80.0f, 160.0f, 0.0f, juce::Slider::LinearVertical, linear); },
            [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 28, false, 0, 0, 0, 0, box); },
        };

        for (const auto enabled : { true, false })
        {
            parent.setEnabled (enabled);

            for (size_t i = 0; i < std::size (paints); ++i)
            {
                RecordingContext context (160, 160);
                paints[i] (context.graphics());

                // When enabled there must be no transparency layer at all. When disabled there is
                // exactly one, at 0.38 opacity, instead of each part fading its own colours.
                const auto layers = context.layerOpacities();
                if (enabled)
                {
                    EXPECT_TRUE (layers.empty()) << i;
                    continue;
                }

                // Every fill, glyph and image must sit at layerDepth 1, inside that layer; an op
                // at depth 0 would escape the fade and draw at full strength.
                ASSERT_EQ (layers.size(), 1u) << i;
                EXPECT_FLOAT_EQ (layers[0], 0.38f);

                // Every fill, glyph and image is inside that one layer.
                for (const auto& op : context.ops())
                    if (op.isFill() || op.kind == Kind::drawGlyph || op.kind == Kind::drawImage)
                        EXPECT_EQ (op.layerDepth, 1) << i;
            }
        }
    }

    // The value box is the exception: it opens no layer, and a disabled slider drops its glyph
    // alpha from 0xff to 0x66 instead.
    TEST_F (GlassLookTest, DisabledValueBoxFadesItsTextInstead)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
        use (slider, 200, 30);
        slider.setValue (0.5);

        auto* valueBox = valueBoxOf (slider);
        ASSERT_NE (valueBox, nullptr);

        for (const auto enabled : { true, false })
        {
            slider.setEnabled (enabled);
            RecordingContext context (200, 30);
            laf.drawLabel (context.graphics(), *valueBox);

            // This holds in both states, so a layer here would fade the text twice.
            EXPECT_TRUE (context.layerOpacities().empty());
            const auto glyphs = context.select ([] (const Op& op) { return op.kind == Kind::drawGlyph; });
            ASSERT_FALSE (glyphs.empty());
            EXPECT_EQ (glyphs.front().colour(), palette::textPrimary.withAlpha ((juce::uint8) (enabled ? 0xff : 0x66)));
            EXPECT_FLOAT_EQ (glyphs.front().font.getHeight(), 13.5f);
            EXPECT_TRUE (glyphs.front().font.isBold());
            EXPECT_TRUE (context.select (isFill).empty());   // no background, no outline
        }
    }

    //==========================================================================
    TEST_F (GlassLookTest, ToggledButtonCaptionIsDrawnTwice)
    {
        // Four letters give four glyph ops per pass of the caption.
        juce::TextButton button ("SOLO");
        use (button, 80, 28);

        RecordingContext off (80, 28);
        // Untoggled but highlighted: a single pass in the primary text colour.
        laf.drawButtonText (off.graphics(), button, true, false);
        const auto offGlyphs = off.select ([] (const Op& op) { return op.kind == Kind::drawGlyph; });
        ASSERT_EQ (offGlyphs.size(), 4u);
        EXPECT_EQ (offGlyphs[0].colour(), palette::textPrimary);   // highlighted

        // Toggled: the caption is drawn twice. The first pass uses the darkened accent at alpha
        // 0x8c, the second the fixed dark text colour. Glyphs i and i + 4 are the same letter.
        button.setToggleState (true, juce::dontSendNotification);
        RecordingContext on (80, 28);
        laf.drawButtonText (on.graphics(), button, false, false);
        const auto glyphs = on.select ([] (const Op& op) { return op.kind == Kind::drawGlyph; });
        ASSERT_EQ (glyphs.size(), 8u);

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (glyphs[i].colour(), accent.darker (0.55f).withAlpha ((juce::uint8) 0x8c));
            EXPECT_EQ (glyphs[i + 4].colour().getARGB(), 0xff0b0d11u);
            // The first pass sits exactly 1 px lower at the same x, so it shows as an offset
            // shadow beneath the dark caption.
            EXPECT_NEAR (glyphs[i].transform.getTranslationY() - glyphs[i + 4].transform.getTranslationY(), 1.0f, 1.0e-4f);
            EXPECT_NEAR (glyphs[i].transform.getTranslationX(), glyphs[i + 4].transform.getTranslationX(), 1.0e-4f);
        }

        // Toggled text keeps the 10.5 px button font.
        EXPECT_FLOAT_EQ (glyphs[0].font.getHeight(), 10.5f);
    }

    TEST_F (GlassLookTest, ToggledButtonBackgroundIsAnAccentSurface)
    {
        juce::TextButton button ("A");
        use (button, 60, 24);

        RecordingContext off (60, 24);
        // Untoggled: no accent glow fill, and exactly one outline fill at alpha 0xf2.
        laf.drawButtonBackground (off.graphics(), button, juce::Colours::red, false, false);
        EXPECT_TRUE (off.fillsOfColour (accent.withAlpha ((juce::uint8) 0x38)).empty());
        EXPECT_EQ (off.fillsOfColour (palette::outline.withAlpha ((juce::uint8) 0xf2)).size(), 1u);

        button.setToggleState (true, juce::dontSendNotification);
        RecordingContext on (60, 24);
        laf.drawButtonBackground (on.graphics(), button, juce::Colours::red, false, false);
        const auto glow = on.fillsOfColour (accent.withAlpha ((juce::uint8) 0x38));
        ASSERT_EQ (glow.size(), 1u);
        // Surface (2.6, 2.6, 54.8, 18.8) grown by 1.8 for the glow.
        EXPECT_NEAR (glow[0].bounds.getX(), 0.8f, 0.01f);
        // The glow x is 2.6 − 1.8 = 0.8, and its width is 54.8 + 2 × 1.8 = 58.4.
        EXPECT_NEAR (glow[0].bounds.getWidth(), 58.4f, 0.01f);

        // No focus: no focus ring.
        EXPECT_TRUE (on.fillsOfColour (accent.withAlpha ((juce::uint8) 0xa6)).empty());
    }

    //==========================================================================
    struct RotaryDrawing
    {
        // Each vector holds the ops matching one part's colour or kind, so its size counts how
        // many of that part were drawn.
        std::vector<Op> majorTicks, minorTicks, glows, gradientStrokes, thumbHalos, thumbs, images;
    };

    // The surface is twice the knob size so drawing scaled by pixelScale 2 still fits. The
    // transform is what lets the look-and-feel see a physical scale, which sets the cap image
    // resolution. The start and end angles are ±2.4 rad.
    RotaryDrawing drawRotary (GlassLookAndFeel& laf, juce::Slider& slider, int size, float position, float pixelScale = 1.0f)
    {
        RecordingContext context (size * 2, size * 2);
        context.graphics().addTransform (juce::AffineTransform::scale (pixelScale));
        laf.drawRotarySlider (context.graphics(), 0, 0, size, size, position, -2.4f, 2.4f, slider);

        const auto ofColour = [&] (juce::Colour c) { return context.fillsOfColour (c); };
        RotaryDrawing d;
        // Tick colours are built with withAlphaFraction, as the drawing code is expected to, so
        // they match exactly: major ticks at 0.55 of textFaint, minor at 0.32.
        d.majorTicks = ofColour (loom3::glass::withAlphaFraction (palette::textFaint, 0.55f));
        d.minorTicks = ofColour (loom3::glass::withAlphaFraction (palette::textFaint, 0.32f));
        d.glows = ofColour (accent.withAlpha ((juce::uint8) 0x29));
        // The value arc is the only gradient fill expected, so this counts arcs.
        d.gradientStrokes = context.select ([] (const Op& op) { return op.isFill() && op.fill.isGradient(); });
        d.thumbHalos = ofColour (accentBright.withAlpha ((juce::uint8) 0x59));
        d.thumbs = ofColour (accentBright);
        d.images = context.select ([] (const Op& op) { return op.kind == Kind::drawImage; });
        return d;
    }

    TEST_F (GlassLookTest, LargeRotaryKnobHasTwentyOneTicksAndAValueArc)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 200, 200);

        const auto d = drawRotary (laf, slider, 200, 0.5f);
        // 5 major plus 16 minor gives the 21 ticks.
        EXPECT_EQ (d.majorTicks.size(), 5u);
        EXPECT_EQ (d.minorTicks.size(), 16u);
        EXPECT_EQ (d.glows.size(), 1u);
        EXPECT_EQ (d.gradientStrokes.size(), 1u);
        EXPECT_EQ (d.thumbHalos.size(), 1u);
        EXPECT_EQ (d.thumbs.size(), 1u);

        // The cap: arc radius t = 94 - 4.5, cap radius 0.66 t -> a 118 px cap, centred.
        ASSERT_EQ (d.images.size(), 1u);
        // 89.5 × 0.66 ≈ 59.07, a cap of about 118 px. Its padding is ceil(0.3 × 118) = ceil(35.4)
        // = 36 per side, so the image spans 118 + 72 = 190 logical px, centred on (100, 100).
        const auto expectedSide = 118.0f + 2.0f * std::ceil (0.3f * 118.0f);
        EXPECT_NEAR (d.images[0].bounds.getWidth(), expectedSide, 0.01f);
        EXPECT_NEAR (d.images[0].bounds.getCentreX(), 100.0f, 0.01f);
        EXPECT_NEAR (d.images[0].bounds.getCentreY(), 100.0f, 0.01f);
    }

    TEST_F (GlassLookTest, RotaryAtItsStartDrawsNoValueArc)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 200, 200);

        for (const auto position : { 0.0f, 0.004f })
        {
            const auto d = drawRotary (laf, slider, 200, position);
            EXPECT_TRUE (d.glows.empty()) << position;
            EXPECT_TRUE (d.gradientStrokes.empty()) << position;
            EXPECT_EQ (d.thumbHalos.size(), 1u);   // thumb and pointer still show
            EXPECT_EQ (d.thumbs.size(), 1u);
        }

        EXPECT_EQ (drawRotary (laf, slider, 200, 0.005f).glows.size(), 1u);
    }

    TEST_F (GlassLookTest, SmallRotaryKnobHasNoTicks)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 60, 60);

        // t = 24 - 4.5 = 19.5, u = 12.87: t - u = 6.6 < 10.5.
        const auto d = drawRotary (laf, slider, 60, 0.5f);
        // The ring between arc and cap is too narrow for ticks, but the cap image is still drawn.
        EXPECT_TRUE (d.majorTicks.empty());
        EXPECT_TRUE (d.minorTicks.empty());
        ASSERT_EQ (d.images.size(), 1u);
    }

    TEST_F (GlassLookTest, RotaryCapIsRenderedAtThePhysicalPixelScale)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 100, 100);

        const auto single = drawRotary (laf, slider, 100, 0.3f, 1.0f);
        const auto doubled = drawRotary (laf, slider, 100, 0.3f, 2.0f);
        ASSERT_EQ (single.images.size(), 1u);
        ASSERT_EQ (doubled.images.size(), 1u);

        // At scale 2 the cap has twice the pixels but the same logical bounds, so the knob stays
        // sharp on high-density displays.
        EXPECT_EQ (doubled.images[0].image.getWidth(), 2 * single.images[0].image.getWidth());
        // Drawn at the same logical size.
        EXPECT_NEAR (doubled.images[0].bounds.getWidth(), single.images[0].bounds.getWidth(), 0.01f);
    }

    //==========================================================================
    TEST_F (GlassLookTest, LinearSliderThumbSizeFollowsItsThickness)
    {
        // Thickness maps to thumb diameter: 30 → 20, 20 → 16, and both 16 and 14 give 12, so 12
        // acts as a floor.
        const struct { int thickness; int diameter; } cases[] { { 30, 20 }, { 20, 16 }, { 16, 12 }, { 14, 12 } };

        for (const auto& c : cases)
        {
            juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            use (slider, c.thickness, 160);

            RecordingContext context (40, 160);
            laf.drawLinearSlider (context.graphics(), 0, 0, c.thickness, 160, 60.0f, 156.0f, 4.0f,
                                  juce::Slider::LinearVertical, slider);

            const auto images = context.select ([] (const Op& op) { return op.kind == Kind::drawImage; });
            ASSERT_EQ (images.size(), 1u);
            // The image side is the diameter plus ceil(0.3 d) on each side, e.g. 20 + 2 × 6 = 32.
            const auto pad = (int) std::ceil (0.3f * (float) c.diameter);
            EXPECT_EQ (images[0].image.getWidth(), c.diameter + 2 * pad) << c.thickness;
            // The thumb image is centred on the slider position, 60.
            EXPECT_NEAR (images[0].bounds.getCentreY(), 60.0f, 0.01f);

            // Value fill from the thumb down to the track bottom (track 4..156).
            const auto fills = context.select ([] (const Op& op) { return op.isFill() && op.fill.isGradient(); });
            ASSERT_EQ (fills.size(), 1u);
            EXPECT_NEAR (fills[0].bounds.getY(), 60.0f, 0.01f);
            // For a vertical slider the minimum position 156 is at the bottom, so the value fill
            // runs from the thumb at 60 down to 156.
            EXPECT_NEAR (fills[0].bounds.getBottom(), 156.0f, 0.01f);
        }
    }

    TEST_F (GlassLookTest, LinearSliderAtTheBottomDrawsNoValueFill)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        use (slider, 160, 24);

        RecordingContext context (160, 24);
        // A position of −30 lies before the minimum at 4, so neither the gradient value fill nor
        // the 0x33 accent fill is drawn.
        laf.drawLinearSlider (context.graphics(), 0, 0, 160, 24, -30.0f, 4.0f, 156.0f, juce::Slider::LinearHorizontal, slider);
        EXPECT_TRUE (context.select ([] (const Op& op) { return op.isFill() && op.fill.isGradient(); }).empty());
        EXPECT_TRUE (context.fillsOfColour (accent.withAlpha ((juce::uint8) 0x33)).empty());
    }

    TEST_F (GlassLookTest, BarAndTwoValueStylesFallBackToTheFramework)
    {
        // For LinearBar and TwoValueHorizontal, the override must match LookAndFeel_V4 exactly:
        // the same op count, no cap image and identical final pixels.
        for (const auto style : { juce::Slider::LinearBar, juce::Slider::TwoValueHorizontal })
        {
            juce::Slider slider (style, juce::Slider::NoTextBox);
            use (slider, 160, 24);

            RecordingContext ours (160, 24);
            laf.drawLinearSlider (ours.graphics(), 0, 0, 160, 24, 90.0f, 20.0f, 120.0f, style, slider);

            RecordingContext framework (160, 24);
            // The qualified call bypasses the override and runs the framework version directly.
            laf.LookAndFeel_V4::drawLinearSlider (framework.graphics(), 0, 0, 160, 24, 90.0f, 20.0f, 120.0f, style, slider);

            EXPECT_EQ (ours.ops().size(), framework.ops().size());
            EXPECT_TRUE (ours.select ([] (const Op& op) { return op.kind == Kind::drawImage; }).empty());

            EXPECT_TRUE (orlix::test::sameImages (ours.image(), framework.image()));
        }
    }

    TEST_F (GlassLookTest, ComboBoxIsGlassWithAMutedChevron)
    {
        juce::ComboBox box;
        use (box, 140, 28);

        RecordingContext context (140, 28);
        laf.drawComboBox (context.graphics(), 140, 28, false, 0, 0, 0, 0, box);

        EXPECT_EQ (context.fillsOfColour (palette::outline.withAlpha ((juce::uint8) 0xf2)).size(), 1u);
        // The chevron is the only textMuted fill, centred within 1 px of 14.8 px from the right
        // edge.
        const auto chevrons = context.fillsOfColour (palette::textMuted);
        ASSERT_EQ (chevrons.size(), 1u);
        EXPECT_NEAR (chevrons[0].bounds.getCentreX(), 140.0f - 14.8f, 1.0f);
        // The box has no focus, so no 0xa6 accent ring is drawn.
        EXPECT_TRUE (context.fillsOfColour (accent.withAlpha ((juce::uint8) 0xa6)).empty());
    }
}
