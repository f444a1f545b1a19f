/*
 * Tests ZentrelLookAndFeel through LookAndFeelFixture, which supplies laf, use and setFlag. Each
 * test draws a control into a RecordingContext and checks the recorded fills and glyphs by colour,
 * position and font. Component properties such as orlixPlate, orlixCompact, orlixRangeRing and
 * corvellInactiveToggle select drawing styles. laf.uiScale scales fonts and sizes, so tests set it
 * before drawing. The tests cover the colour table, fonts, toggles, plate buttons, popup items,
 * the combo box, the resizer, the rotary knob styles, what fades when disabled, and drawing at
 * tiny sizes.
 */
#include <gtest/gtest.h>

#include "toolkit/Fonts.h"
#include "toolkit/GlassPalette.h"
#include "toolkit/Theme.h"
#include "toolkit/ZentrelLookAndFeel.h"
#include "tests/toolkit/support/LookAndFeelFixture.h"
#include "tests/toolkit/support/RecordingContext.h"

namespace
{
    using orlix::test::RecordingContext;
    using Kind = RecordingContext::Kind;
    using Op = RecordingContext::Op;
    using zentrel::ui::ZentrelLookAndFeel;
    namespace theme = zentrel::ui::theme;

    // Predicates for select that pick out glyph and image ops.
    bool isGlyph (const Op& op) { return op.kind == Kind::drawGlyph; }
    bool isImage (const Op& op) { return op.kind == Kind::drawImage; }

    using orlix::test::sameImages;
    using ZentrelLookTest = orlix::test::LookAndFeelFixture<ZentrelLookAndFeel>;

    //==========================================================================
    TEST_F (ZentrelLookTest, ColourIdsAndScale)
    {
        EXPECT_FLOAT_EQ (laf.uiScale, 1.0f);
        EXPECT_EQ (laf.getAccent(), theme::accent);
        EXPECT_EQ (laf.getAccentBright(), theme::accentBright);

        // Each pair is a colour id and the colour laf must return for it. The text box outline and
        // background are fully transparent.
        const std::pair<int, juce::Colour> table[] {
            { juce::Slider::textBoxTextColourId, theme::textPrimary },
            { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
            { juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000) },
            { juce::Slider::rotarySliderFillColourId, theme::accentFill },
            { juce::Slider::rotarySliderOutlineColourId, theme::controlBackground },
            { juce::ComboBox::backgroundColourId, theme::controlBackground },
            { juce::ComboBox::textColourId, theme::textPrimary },
            { juce::ComboBox::outlineColourId, theme::outline },
            { juce::ComboBox::arrowColourId, theme::textMuted },
            { juce::ComboBox::focusedOutlineColourId, theme::accentFill },
            { juce::PopupMenu::backgroundColourId, theme::popupBackground },
            { juce::PopupMenu::textColourId, theme::textSecondary },
            { juce::PopupMenu::highlightedBackgroundColourId, theme::accentFill.withAlpha ((juce::uint8) 0x29) },
            { juce::PopupMenu::highlightedTextColourId, theme::textPrimary },
            { juce::ToggleButton::textColourId, theme::textMuted },
            { juce::TextButton::textColourOnId, theme::textOnAccent },
            { juce::TextButton::textColourOffId, theme::textMuted },
            { juce::TextButton::buttonColourId, theme::controlBackground },
            { juce::TextButton::buttonOnColourId, theme::accentFill },
            // Kept from the glass look.
            { juce::TextEditor::highlightColourId, theme::accent.withAlpha ((juce::uint8) 0x59) },
            { juce::ResizableWindow::backgroundColourId, theme::windowBackground },
        };

        for (const auto& [id, colour] : table)
            EXPECT_EQ (laf.findColour (id), colour) << juce::String::toHexString (id);
    }

    TEST_F (ZentrelLookTest, FontsFollowTheInterfaceScale)
    {
        juce::TextButton button ("A");
        juce::ComboBox box;

        // At scale 2 a 30 px high button gets a bold 21 px font with 0.08 kerning, which is 10.5 ×
        // 2.
        laf.uiScale = 2.0f;
        const auto buttonFont = laf.getTextButtonFont (button, 30);
        EXPECT_FLOAT_EQ (buttonFont.getHeight(), 21.0f);
        EXPECT_FLOAT_EQ (buttonFont.getExtraKerningFactor(), 0.08f);
        EXPECT_TRUE (buttonFont.isBold());

        // These cases fit the smaller of half the box height and 12 × scale. For example, 16 → 8,
        // 100 at 1.5 → 18, and 30 at 1.75 → min(15, 21) = 15.
        const struct { float scale; int height; float font; } cases[] {
            { 1.0f, 16, 8.0f }, { 1.0f, 100, 12.0f }, { 1.5f, 100, 18.0f }, { 1.75f, 30, 15.0f } };

        for (const auto& c : cases)
        {
            laf.uiScale = c.scale;
            box.setSize (120, c.height);
            EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), c.font) << c.scale << " " << c.height;
            EXPECT_TRUE (laf.getComboBoxFont (box).isBold());
        }
    }

    TEST_F (ZentrelLookTest, ComboBoxTextIsPlacedLeftInPrimaryText)
    {
        juce::ComboBox box;
        juce::Label label;
        box.setSize (150, 30);
        label.setJustificationType (juce::Justification::centred);

        // On a 150 px box the label starts 8 px in and is 126 px wide, leaving 16 px on the right.
        // At height 30 the font is min(15, 12) = 12.
        laf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 0, 126, 30));
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), theme::textPrimary);
    }

    TEST_F (ZentrelLookTest, SliderTextBoxColours)
    {
        juce::Slider slider;
        std::unique_ptr<juce::Label> box (laf.createSliderTextBox (slider));
        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), theme::textPrimary);
        EXPECT_TRUE (box->findColour (juce::Label::backgroundColourId).isTransparent());
        EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent());
        // Compared as a raw ARGB value with alpha 0x4c.
        EXPECT_EQ (box->findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4cff4a2bu);
        EXPECT_EQ (box->findColour (juce::TextEditor::focusedOutlineColourId), theme::accentFill);
        EXPECT_EQ (box->findColour (juce::Label::backgroundWhenEditingColourId), theme::controlBackground);
    }

    //==========================================================================
    TEST_F (ZentrelLookTest, PlateToggleAtLargeScale)
    {
        // The text "DYN" gives three glyphs, and scale 1.75 multiplies each size below.
        juce::ToggleButton toggle ("DYN");
        use (toggle, 80, 20);
        setFlag (toggle, "orlixPlate");
        toggle.setToggleState (true, juce::dontSendNotification);
        laf.uiScale = 1.75f;

        RecordingContext context (80, 20);
        laf.drawToggleButton (context.graphics(), toggle, false, false);

        const auto dots = context.fillsOfColour (theme::accent);
        ASSERT_EQ (dots.size(), 1u);
        // 5.6 px wide, 7 px from the left edge, level with the middle of the text line.
        EXPECT_NEAR (dots[0].bounds.getWidth(), 5.6f, 0.01f);
        EXPECT_NEAR (dots[0].bounds.getHeight(), 5.6f, 0.01f);
        EXPECT_NEAR (dots[0].bounds.getX(), 7.0f, 0.01f);
        EXPECT_NEAR (dots[0].bounds.getCentreY(), 10.0f, 0.01f);

        const auto glyphs = context.select (isGlyph);
        ASSERT_EQ (glyphs.size(), 3u);
        // The text starts at 10 × 1.75 = 17.5, in a bold font of 9.5 × scale.
        EXPECT_NEAR (glyphs[0].transform.getTranslationX(), 17.5f, 0.01f);
        EXPECT_EQ (glyphs[0].colour(), theme::textPrimary);
        EXPECT_NEAR (glyphs[0].font.getHeight(), 9.5f * 1.75f, 1.0e-4f);
        EXPECT_TRUE (glyphs[0].font.isBold());
    }

    TEST_F (ZentrelLookTest, InactiveToggleLooksExactlyLikeAnOffOne)
    {
        for (const auto plate : { true, false })
        {
            juce::ToggleButton off ("DYN"), inactive ("DYN"), lit ("DYN");
            // All three buttons share a size and a plate setting, so the only differences are
            // toggle state and the inactive flag.
            for (auto* b : { &off, &inactive, &lit })
            {
                use (*b, 80, 24);
                setFlag (*b, "orlixPlate", plate);
            }
            inactive.setToggleState (true, juce::dontSendNotification);
            // A toggle that is on but flagged inactive must render pixel for pixel like one that
            // is off.
            setFlag (inactive, "corvellInactiveToggle");
            lit.setToggleState (true, juce::dontSendNotification);

            RecordingContext offDrawing (80, 24), inactiveDrawing (80, 24), litDrawing (80, 24);
            laf.drawToggleButton (offDrawing.graphics(), off, false, false);
            laf.drawToggleButton (inactiveDrawing.graphics(), inactive, false, false);
            laf.drawToggleButton (litDrawing.graphics(), lit, false, false);

            EXPECT_TRUE (sameImages (offDrawing.image(), inactiveDrawing.image())) << "plate " << plate;
            EXPECT_FALSE (sameImages (offDrawing.image(), litDrawing.image())) << "plate " << plate;

            const auto glyphs = inactiveDrawing.select (isGlyph);
            ASSERT_FALSE (glyphs.empty());
            EXPECT_EQ (glyphs[0].colour(), theme::textMuted);

            // A plate toggle draws one muted fill at alpha 0x8c. Without the plate, the lit
            // toggle's text turns textOnAccent.
            if (plate)
                EXPECT_EQ (inactiveDrawing.fillsOfColour (theme::textMuted.withAlpha ((juce::uint8) 0x8c)).size(), 1u);
            else
                EXPECT_EQ (litDrawing.select (isGlyph)[0].colour(), theme::textOnAccent);
        }
    }

    TEST_F (ZentrelLookTest, PlateTextButtonUnderlinesWhenOnAndTintsWhenHovered)
    {
        juce::TextButton button ("BELL");
        use (button, 60, 22);
        setFlag (button, "orlixPlate");

        RecordingContext plain (60, 22);
        // A plate that is neither on nor hovered draws no fill at all. Setting the flag also gives
        // textPrimary when on and textMuted when off.
        laf.drawButtonBackground (plain.graphics(), button, {}, false, false);
        EXPECT_TRUE (plain.select ([] (const Op& op) { return op.isFill(); }).empty());
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), theme::textPrimary);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), theme::textMuted);

        button.setToggleState (true, juce::dontSendNotification);
        RecordingContext on (60, 22);
        // On and highlighted: a 1 px underline at y 20, two pixels above the bottom of the 22 px
        // button, plus a faint textPrimary hover tint.
        laf.drawButtonBackground (on.graphics(), button, {}, true, false);
        const auto underline = on.fillsOfColour (theme::accent.withAlpha ((juce::uint8) 0xa6));
        ASSERT_EQ (underline.size(), 1u);
        EXPECT_EQ (underline[0].bounds, juce::Rectangle<float> (0.0f, 20.0f, 60.0f, 1.0f));
        EXPECT_EQ (on.fillsOfColour (theme::textPrimary.withAlpha ((juce::uint8) 0x14)).size(), 1u);

        RecordingContext text (60, 22);
        laf.uiScale = 1.5f;
        // "BELL" gives four glyphs, in textPrimary because the button is on, at 9.5 × 1.5.
        laf.drawButtonText (text.graphics(), button, false, false);
        const auto glyphs = text.select (isGlyph);
        ASSERT_EQ (glyphs.size(), 4u);
        EXPECT_EQ (glyphs[0].colour(), theme::textPrimary);
        EXPECT_NEAR (glyphs[0].font.getHeight(), 9.5f * 1.5f, 1.0e-4f);
    }

    TEST_F (ZentrelLookTest, PopupItems)
    {
        const juce::Rectangle<int> area (0, 0, 200, 24);
        const auto draw = [&] (bool separator, bool active, bool highlighted, bool ticked, bool hasSubMenu)
        {
            // The context is returned in a unique_ptr, so each call's recording stays with its
            // caller.
            auto context = std::make_unique<RecordingContext> (200, 24);
            laf.drawPopupMenuItem (context->graphics(), area, separator, active, highlighted, ticked, hasSubMenu,
                                   "Vocal Presence", "Ctrl+P", nullptr, nullptr);
            return context;
        };

        // Ticked, not highlighted, opening a submenu: a tick in the left
        // column, an arrow on the right, bold primary text after the tick.
        {
            const auto context = draw (false, true, false, true, true);
            const auto ticks = context->fillsOfColour (theme::accentFill);
            ASSERT_EQ (ticks.size(), 1u);
            // The tick must lie within x 8..26, left of the text column that starts at 28.
            EXPECT_GE (ticks[0].bounds.getX(), 8.0f);
            EXPECT_LE (ticks[0].bounds.getRight(), 26.0f);
            EXPECT_NEAR (ticks[0].bounds.getCentreY(), 12.0f, 2.0f);

            const auto arrows = context->fillsOfColour (theme::textMuted);
            ASSERT_EQ (arrows.size(), 1u);
            // The submenu arrow must lie within the rightmost 20 px and stop 8 px short of the
            // edge.
            EXPECT_GE (arrows[0].bounds.getX(), 200.0f - 20.0f);
            EXPECT_LE (arrows[0].bounds.getRight(), 200.0f - 8.0f);
            EXPECT_NEAR (arrows[0].bounds.getCentreY(), 12.0f, 1.0f);

            const auto glyphs = context->select (isGlyph);
            ASSERT_EQ (glyphs.size(), 13u);   // "Vocal Presence" only (a space draws no glyph)
            EXPECT_EQ (glyphs[0].colour(), theme::textPrimary);
            EXPECT_TRUE (glyphs[0].font.isBold());
            EXPECT_FLOAT_EQ (glyphs[0].font.getHeight(), 12.0f);
            EXPECT_NEAR (glyphs[0].transform.getTranslationX(), 28.0f, 0.01f);
        }

        // Neither ticked nor opening a submenu: the text alone, in the same
        // column as a ticked item's.
        {
            // A plain item draws no fill, and its text still starts at x 28, aligned with ticked
            // items.
            const auto context = draw (false, true, false, false, false);
            EXPECT_TRUE (context->select ([] (const Op& op) { return op.isFill(); }).empty());
            EXPECT_NEAR (context->select (isGlyph)[0].transform.getTranslationX(), 28.0f, 0.01f);
        }

        // A key written after the words, three spaces apart, stands apart on
        // the right in a smaller muted face.
        {
            RecordingContext context (240, 24);
            laf.drawPopupMenuItem (context.graphics(), { 0, 0, 240, 24 }, false, true, false, false, false,
                                   "Undo Move band   Ctrl+Z", {}, nullptr, nullptr);
            const auto glyphs = context.select (isGlyph);
            // Three spaces split off the key text. Its six glyphs are recorded first, then the
            // twelve of the words.
            ASSERT_EQ (glyphs.size(), 6u + 12u);   // "Ctrl+Z", then "UndoMoveband"
            EXPECT_EQ (glyphs[0].colour(), theme::textMuted);
            EXPECT_FLOAT_EQ (glyphs[0].font.getHeight(), 11.0f);
            // The key text must start after x 168, inside the rightmost 72 px.
            EXPECT_GT (glyphs[0].transform.getTranslationX(), 240.0f - 12.0f - 60.0f);
            EXPECT_EQ (glyphs[6].colour(), theme::textSecondary);
            EXPECT_FLOAT_EQ (glyphs[6].font.getHeight(), 12.0f);
            EXPECT_NEAR (glyphs[6].transform.getTranslationX(), 28.0f, 0.01f);
        }

        // The ideal width leaves room for the tick column, the bold face, the
        // arrow and the shortcut.
        {
            int width = 0, height = 0;
            laf.getIdealPopupMenuItemSize ("Undo Move band   Ctrl+Z", false, 0, width, height);
            // The needed width is the 28 px text indent, the bold words, a 24 px gap, the key text
            // and 26 px at the end.
            const auto needed = 28.0f + loom3::ui::makeFont (12.0f, true).getStringWidthFloat ("Undo Move band")
                              + 24.0f + loom3::ui::makeFont (11.0f, false).getStringWidthFloat ("Ctrl+Z") + 26.0f;
            EXPECT_GE ((float) width, needed);
            EXPECT_GT (height, 0);
        }

        // Only an active, highlighted item gets the two accent body fills. An inactive one keeps
        // muted text at alpha 0x80 and no body even when highlighted.
        const struct { bool active, highlighted, ticked; juce::Colour text; int bodies; } cases[] {
            { true, false, false, theme::textSecondary, 0 },
            { true, true, false, theme::textPrimary, 1 },
            { false, true, false, theme::textMuted.withAlpha ((juce::uint8) 0x80), 0 },
        };

        for (const auto& c : cases)
        {
            const auto context = draw (false, c.active, c.highlighted, c.ticked, false);
            EXPECT_EQ (context->select (isGlyph)[0].colour(), c.text);
            // Text that is not ticked is never bold.
            EXPECT_FALSE (context->select (isGlyph)[0].font.isBold());
            EXPECT_EQ ((int) context->fillsOfColour (theme::accentFill.withAlpha ((juce::uint8) 0x29)).size(), c.bodies);
            EXPECT_EQ ((int) context->fillsOfColour (theme::accentFill.withAlpha ((juce::uint8) 0x73)).size(), c.bodies);
        }

        const auto separator = draw (true, true, false, false, false);
        EXPECT_TRUE (separator->select (isGlyph).empty());
        const auto lines = separator->fillsOfColour (theme::outline.withAlpha ((juce::uint8) 0x80));
        ASSERT_EQ (lines.size(), 1u);
        // The separator is inset 8 px on each side, 200 - 16 = 184 wide, at half the item's
        // height.
        EXPECT_EQ (lines[0].bounds, juce::Rectangle<float> (8.0f, 12.0f, 184.0f, 1.0f));
    }

    TEST_F (ZentrelLookTest, ComboBoxChevronAndSurface)
    {
        juce::ComboBox box;
        use (box, 140, 28);

        RecordingContext context (140, 28);
        laf.drawComboBox (context.graphics(), 140, 28, false, 0, 0, 0, 0, box);
        // The box uses the same 0xf2 outline rim as paintGlassSurface.
        EXPECT_EQ (context.fillsOfColour (loom3::glass::palette::outline.withAlpha ((juce::uint8) 0xf2)).size(), 1u);
        const auto chevrons = context.fillsOfColour (theme::textMuted);
        ASSERT_EQ (chevrons.size(), 1u);
        // The chevron is centred 13.5 px left of the right edge.
        EXPECT_NEAR (chevrons[0].bounds.getCentreX(), 140.0f - 13.5f, 1.0f);
    }

    TEST_F (ZentrelLookTest, CornerResizerLines)
    {
        for (const auto over : { false, true })
        {
            RecordingContext context (20, 20);
            laf.drawCornerResizer (context.graphics(), 20, 20, over, false);
            // Hovered lines are textMuted at 0xd9; otherwise they are outline at 0xe6.
            const auto colour = over ? theme::textMuted.withAlpha ((juce::uint8) 0xd9) : theme::outline.withAlpha ((juce::uint8) 0xe6);
            const auto lines = context.fillsOfColour (colour);
            ASSERT_EQ (lines.size(), 3u);
            // Line i runs from (w - (4i + 3), h - 3) to (w - 3, h - (4i + 3)).
            for (int i = 1; i <= 3; ++i)
                EXPECT_NEAR (lines[(size_t) i - 1].bounds.getCentreX(), 20.0f - 3.0f - 2.0f * (float) i, 0.01f);
        }
    }

    //==========================================================================
    struct CompactDrawing
    {
        // Groups a rotary drawing's ops by the colours that identify each part.
        std::vector<Op> majorTicks, minorTicks, valueArcs, images, rings;
    };

    CompactDrawing drawCompact (ZentrelLookAndFeel& laf, juce::Slider& slider, float position)
    {
        RecordingContext context (80, 80);
        // Always drawn into an 80 x 80 area, with the start and end angles at ±2.4 radians.
        laf.drawRotarySlider (context.graphics(), 0, 0, 80, 80, position, -2.4f, 2.4f, slider);

        CompactDrawing d;
        d.majorTicks = context.fillsOfColour (loom3::glass::withAlphaFraction (theme::textMuted, 0.62f));
        d.minorTicks = context.fillsOfColour (loom3::glass::withAlphaFraction (theme::textMuted, 0.28f));
        d.valueArcs = context.fillsOfColour (theme::accentFill.withAlpha ((juce::uint8) 0xe6));
        d.images = context.select (isImage);
        d.rings = context.fillsOfColour (theme::accentFill.brighter (0.25f).withAlpha ((juce::uint8) 0xcc));
        return d;
    }

    TEST_F (ZentrelLookTest, CompactKnobHasSeventeenTicksAndACap)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 80, 80);
        setFlag (slider, "orlixCompact");

        const auto d = drawCompact (laf, slider, 0.3f);
        // 5 major plus 12 minor gives the seventeen ticks.
        EXPECT_EQ (d.majorTicks.size(), 5u);
        EXPECT_EQ (d.minorTicks.size(), 12u);
        EXPECT_EQ (d.valueArcs.size(), 1u);
        ASSERT_EQ (d.images.size(), 1u);

        // D = 40 - 2, N = D - 6 = 32: a 64 px cap.
        EXPECT_EQ (d.images[0].image.getWidth(), 64 + 2 * (int) std::ceil (0.3f * 64.0f));
        EXPECT_TRUE (d.rings.empty());
    }

    TEST_F (ZentrelLookTest, GainKnobsStartTheirArcAtTheMiddle)
    {
        // Names containing "gain" in any letter case are bipolar; "gai n" does not contain it.
        const struct { const char* name; bool bipolar; } cases[] {
            { "Band 3 Gain", true }, { "GAIN", true }, { "outputgAiN", true },
            { "Band 3 Q", false }, { "", false }, { "gai n", false } };

        for (const auto& c : cases)
        {
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            use (slider, 80, 80);
            slider.setName (c.name);
            setFlag (slider, "orlixCompact");

            // At 0.75 the arc ends right of the top; from the start it also covers the lower left.
            const auto d = drawCompact (laf, slider, 0.75f);
            ASSERT_EQ (d.valueArcs.size(), 1u) << c.name;
            const auto& arc = d.valueArcs[0].bounds;
            // A bipolar arc starts at the top middle, so its left edge stays right of 38. A
            // unipolar arc starts at the lower left, so its left edge is below 10.
            if (c.bipolar)
                EXPECT_GT (arc.getX(), 38.0f) << c.name;
            else
                EXPECT_LT (arc.getX(), 10.0f) << c.name;
            EXPECT_LT (arc.getY(), 5.0f) << c.name;
        }
    }

    TEST_F (ZentrelLookTest, RangeRingHasNoCapAndNoTicks)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 80, 80);
        setFlag (slider, "orlixCompact");
        setFlag (slider, "orlixRangeRing");

        const auto d = drawCompact (laf, slider, 0.25f);
        EXPECT_TRUE (d.images.empty());
        EXPECT_TRUE (d.majorTicks.empty());
        EXPECT_TRUE (d.minorTicks.empty());

        // The value runs from the middle down to the angle, left of the top.
        ASSERT_EQ (d.rings.size(), 1u);
        // At 0.25 the bipolar value lies left of the top, so the ring ends before x 42.
        EXPECT_LT (d.rings[0].bounds.getRight(), 42.0f);
    }

    TEST_F (ZentrelLookTest, RangeRingDotIsTheFillBrightenedKeepingItsAlpha)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        use (slider, 80, 80);
        setFlag (slider, "orlixCompact");
        setFlag (slider, "orlixRangeRing");
        const auto fill = juce::Colour (0x80ff4a2b);
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);

        RecordingContext context (80, 80);
        laf.uiScale = 1.5f;
        laf.drawRotarySlider (context.graphics(), 0, 0, 80, 80, 1.0f, -2.4f, 2.4f, slider);
        // The dot is the custom fill brightened by 0.35 and keeps its alpha of 0x80. It is 6 px
        // wide at scale 1.5.
        const auto dots = context.fillsOfColour (fill.brighter (0.35f));
        ASSERT_EQ (dots.size(), 1u);
        EXPECT_EQ (dots[0].colour().getAlpha(), 0x80);
        EXPECT_NEAR (dots[0].bounds.getWidth(), 6.0f, 0.01f);
    }

    //==========================================================================
    TEST_F (ZentrelLookTest, WhatFadesWhenDisabled)
    {
        juce::Component parent;
        juce::TextButton text ("A"), plate ("B");
        juce::ToggleButton toggle ("C");
        juce::ComboBox box;
        juce::Slider compact (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // Every control is a child of parent, so disabling parent disables them all.
        for (auto* c : std::initializer_list<juce::Component*> { &text, &plate, &toggle, &box, &compact })
        {
            parent.addAndMakeVisible (c);
            use (*c, 80, 80);
        }
        setFlag (plate, "orlixPlate");
        setFlag (compact, "orlixCompact");
        parent.setEnabled (false);

        // Only the text button caption and the compact knob fade through a layer. Surfaces,
        // plates, the toggle and the combo box record none.
        const struct { const char* what; std::function<void (juce::Graphics&)> paint; size_t layers; } cases[] {
            { "text button surface", [&] (juce::Graphics& g) { laf.drawButtonBackground (g, text, {}, false, false); }, 0 },
            { "text button caption", [&] (juce::Graphics& g) { laf.drawButtonText (g, text, false, false); }, 1 },
            { "plate surface", [&] (juce::Graphics& g) { laf.drawButtonBackground (g, plate, {}, false, false); }, 0 },
            { "plate caption", [&] (juce::Graphics& g) { laf.drawButtonText (g, plate, false, false); }, 0 },
            { "toggle", [&] (juce::Graphics& g) { laf.drawToggleButton (g, toggle, false, false); }, 0 },
            { "combo box", [&] (juce::Graphics& g) { laf.drawComboBox (g, 80, 80, false, 0, 0, 0, 0, box); }, 0 },
            { "compact knob", [&] (juce::Graphics& g) { laf.drawRotarySlider (g, 0, 0, 80, 80, 0.5f, -2.4f, 2.4f, compact); }, 1 },
        };

        for (const auto& c : cases)
        {
            RecordingContext context (80, 80);
            c.paint (context.graphics());
            const auto layers = context.layerOpacities();
            ASSERT_EQ (layers.size(), c.layers) << c.what;
            if (! layers.empty())
                EXPECT_FLOAT_EQ (layers[0], 0.38f) << c.what;
        }
    }
}

namespace
{
    // Controls squeezed to nothing (a collapsed layout) must draw without any
    // framework assertion, in every style.
    TEST_F (ZentrelLookTest, TinyControlsDrawWithoutComplaint)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        juce::TextButton button ("A");
        juce::ToggleButton toggle ("B");
        juce::ComboBox box;

        // Sizes run from 0 to 20 and are always drawn into a 24 x 24 context.
        for (const auto size : { 0, 1, 5, 12, 20 })
        {
            for (auto* c : std::initializer_list<juce::Component*> { &knob, &fader, &button, &toggle, &box })
                use (*c, size, size);

            for (const auto style : { 0, 1, 2 })   // glass, compact, range ring
            {
                knob.getProperties().set ("orlixCompact", style > 0);
                knob.getProperties().set ("orlixRangeRing", style > 1);
                button.getProperties().set ("orlixPlate", style > 0);
                toggle.getProperties().set ("orlixPlate", style > 0);
                // The button is on only in the range-ring pass, so the plate's on drawing is also
                // reached at every size.
                button.setToggleState (style == 2, juce::dontSendNotification);

                RecordingContext context (24, 24);
                auto& g = context.graphics();
                laf.drawRotarySlider (g, 0, 0, size, size, 0.7f, -2.4f, 2.4f, knob);
                // The fader is drawn at half its size, with a minimum of size and a maximum of 0.
                laf.drawLinearSlider (g, 0, 0, size, size, (float) size * 0.5f, (float) size, 0.0f, juce::Slider::LinearVertical, fader);
                laf.drawButtonBackground (g, button, {}, true, true);
                laf.drawButtonText (g, button, true, false);
                laf.drawToggleButton (g, toggle, true, false);
                laf.drawComboBox (g, size, size, style == 1, 0, 0, 0, 0, box);
                laf.drawCornerResizer (g, size, size, true, false);
            }
        }
    }
}
