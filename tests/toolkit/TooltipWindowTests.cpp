/*
 * Tests the tooltip in four layers: layoutTooltipText, which bolds a heading and wraps by word
 * within a width; placeTooltip, which sets a card beside the pointer inside its parent;
 * GlassTooltipLookAndFeel, which sizes and draws the card; and GlassTooltipWindow, which shows it
 * as a child of an editor. Drawing is checked through a RecordingContext, whose recorded fills and
 * glyphs are compared with palette colours and with the line count of the layout. Every layout
 * here uses a width of 316.
 */
#include <gtest/gtest.h>

#include "toolkit/GlassPalette.h"
#include "toolkit/TooltipWindow.h"
#include "tests/toolkit/support/RecordingContext.h"

#include <cmath>
#include <set>

namespace
{
    using orlix::test::RecordingContext;
    using loom3::ui::GlassTooltipLookAndFeel;
    namespace palette = loom3::glass::palette;

    // Built from UTF-8 bytes so the separator is the same character whatever the compiler does
    // with narrow literals.
    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");

    // Counts filled in by stylingOf; coloursMatchStyles stays true until one run has the wrong
    // colour for its weight.
    struct Styling
    {
        int boldGlyphs = 0;
        int regularGlyphs = 0;
        bool boldFirst = false;
        bool coloursMatchStyles = true;
    };

    // How the glyphs of a tooltip layout are styled: bold ones must be primary
    // text and regular ones secondary text.
    Styling stylingOf (const juce::TextLayout& layout)
    {
        Styling s;
        bool first = true;

        for (const auto& line : layout)
            for (auto* run : line.runs)
            {
                // Empty runs are skipped, so they neither add to the counts nor decide boldFirst.
                if (run->glyphs.isEmpty())
                    continue;

                const auto bold = run->font.isBold();
                (bold ? s.boldGlyphs : s.regularGlyphs) += run->glyphs.size();

                // Only the first run with glyphs sets boldFirst, so a heading must open the layout
                // to count as first.
                if (first)
                    s.boldFirst = bold;
                first = false;

                if (run->colour != (bold ? palette::textPrimary : loom3::glass::secondaryText))
                    s.coloursMatchStyles = false;
            }

        return s;
    }

    TEST (TooltipText, HeadingBeforeTheSeparatorIsBoldWithinFortySevenCharacters)
    {
        const auto longest = juce::String::repeatedString ("H", 47);

        struct Case { juce::String text; int boldGlyphs; };
        // Expected counts are the heading's letters, e.g. 6 for BYPASS, so the space before the
        // separator adds no bold glyph; a 48-character heading, a missing space around the dash, a
        // plain hyphen or an empty heading all give no bold at all.
        const Case cases[] = {
            { "BYPASS " + emDash + " bypasses the whole EQ; click-free crossfade", 6 },
            { "A " + emDash + " b", 1 },
            { longest + " " + emDash + " rest", 47 },
            { longest + "H " + emDash + " rest", 0 },          // separator after the 47th character
            { " " + emDash + " starts with the separator", 0 },
            { "NO SEPARATOR here", 0 },
            { "HYPHEN - is not the separator", 0 },
            { "BAND" + emDash + "no spaces around the dash", 0 },
            { "ONE " + emDash + " two " + emDash + " three", 3 },  // the first separator counts
            { "", 0 },
        };

        for (const auto& c : cases)
        {
            const auto styling = stylingOf (loom3::ui::layoutTooltipText (c.text, 316.0f));
            SCOPED_TRACE (c.text);

            EXPECT_EQ (styling.boldGlyphs, c.boldGlyphs);
            EXPECT_TRUE (styling.coloursMatchStyles);

            // Where a heading exists it must open the text and leave regular glyphs after it.
            if (c.boldGlyphs > 0)
            {
                EXPECT_TRUE (styling.boldFirst);
                EXPECT_GT (styling.regularGlyphs, 0) << "the separator and the rest are regular";
            }
        }
    }

    TEST (TooltipText, WrapsByWordWithinTheWidth)
    {
        const juce::String text = "EQ " + emDash + " a rather long explanation that cannot possibly fit on one line of a tooltip card";
        const auto layout = loom3::ui::layoutTooltipText (text, 316.0f);

        // More than one line shows wrapping happened, and the measured width staying within 316
        // shows no line was left overlong.
        EXPECT_GT (layout.getNumLines(), 1);
        EXPECT_LE (layout.getWidth(), 316.0f);
        EXPECT_EQ (loom3::ui::layoutTooltipText ("short", 316.0f).getNumLines(), 1);
    }

    // Placement of a 100 × 40 card in a 400 × 300 parent at (50, 20).
    TEST (TooltipPlacement, OpensTowardsTheMiddleAndStaysInsideTheParent)
    {
        const juce::Rectangle<int> parent (50, 20, 400, 300);   // centre (250, 170)
        const juce::Point<int> size (100, 40);

        struct Case { juce::Point<int> pointer; juce::Rectangle<int> expected; const char* what; };
        // At or left of the centre's x the card's x is pointer + 18, right of it pointer − width −
        // 12; at or above the centre's y its y is pointer + 22, below it pointer − height − 8. The
        // result is then moved inside the parent: for (600, 60), 600 − 112 = 488 becomes 350 = 450
        // − 100, and for (100, 400), 400 − 48 = 352 becomes 280 = 320 − 40.
        const Case cases[] = {
            { { 100, 60 },  { 118, 82, 100, 40 },  "upper left: right of and below the pointer" },
            { { 400, 60 },  { 288, 82, 100, 40 },  "upper right: left of the pointer" },
            { { 100, 250 }, { 118, 202, 100, 40 }, "lower left: above the pointer" },
            { { 400, 250 }, { 288, 202, 100, 40 }, "lower right: left of and above" },
            { { 250, 170 }, { 268, 192, 100, 40 }, "on the centre counts as left and upper" },
            { { 251, 171 }, { 139, 123, 100, 40 }, "one past the centre flips both" },
            { { 440, 60 },  { 328, 82, 100, 40 },  "near the right edge, still inside" },
            { { 60, 310 },  { 78, 262, 100, 40 },  "near the bottom edge" },
            { { 440, 300 }, { 328, 252, 100, 40 }, "bottom right corner" },
            { { 340, 30 },  { 228, 52, 100, 40 },  "right half near the top" },
            { { 445, 25 },  { 333, 47, 100, 40 },  "top right corner" },
            { { 10, 5 },    { 50, 27, 100, 40 },   "pointer left of the parent: clamped to its left edge" },
            { { 430, 5 },   { 318, 27, 100, 40 },  "pointer above the parent" },
            { { 200, 320 }, { 218, 272, 100, 40 }, "pointer on the bottom edge" },
            { { 600, 60 },  { 350, 82, 100, 40 },  "pointer right of the parent: clamped to its right edge" },
            { { 100, 400 }, { 118, 280, 100, 40 }, "pointer below the parent: clamped to its bottom edge" },
        };

        for (const auto& c : cases)
        {
            const auto bounds = loom3::ui::placeTooltip (size, c.pointer, parent);
            EXPECT_EQ (bounds, c.expected) << c.what;
            EXPECT_TRUE (parent.contains (bounds)) << c.what;
        }
    }

    TEST (TooltipPlacement, ACardLargerThanTheParentIsCutToIt)
    {
        const juce::Rectangle<int> parent (10, 10, 80, 30);

        EXPECT_EQ (loom3::ui::placeTooltip ({ 200, 60 }, { 20, 15 }, parent), juce::Rectangle<int> (10, 10, 80, 30));
        // Only the oversized direction is cut: with (200, 20) at (85, 35) the width becomes 80 at
        // x 10 and y = 35 − 20 − 8 = 7 is moved to 10; with (60, 60) the x of 85 − 60 − 12 = 13
        // fits and the height is cut to 30.
        EXPECT_EQ (loom3::ui::placeTooltip ({ 200, 20 }, { 85, 35 }, parent), juce::Rectangle<int> (10, 10, 80, 20));
        EXPECT_EQ (loom3::ui::placeTooltip ({ 60, 60 }, { 85, 35 }, parent), juce::Rectangle<int> (13, 10, 60, 30));
    }

    TEST (TooltipPlacement, BoundsAreTheTextSizePlusPaddingBesideThePointer)
    {
        GlassTooltipLookAndFeel look;
        const juce::Rectangle<int> parent (0, 0, 1200, 720);

        for (const auto& text : { juce::String ("Output"),
                                  "BYPASS " + emDash + " bypasses the whole EQ; click-free crossfade",
                                  "Q " + emDash + " the width of the band around its frequency; higher values make it narrower and more surgical" })
        {
            const auto layout = loom3::ui::layoutTooltipText (text, 316.0f);
            // The card is the wrapped text rounded up plus padding, 24 across and 18 down, so a
            // card is at most 340 wide.
            const auto w = (int) std::ceil (layout.getWidth()) + 24;
            const auto h = (int) std::ceil (layout.getHeight()) + 18;

            // Upper left of a 1200 × 720 parent the card sits at (118, 122); lower right it sits
            // 12 left of and 8 above the pointer, as in placeTooltip.
            EXPECT_EQ (look.getTooltipBounds (text, { 100, 100 }, parent), juce::Rectangle<int> (118, 122, w, h)) << text;
            EXPECT_EQ (look.getTooltipBounds (text, { 1000, 600 }, parent), juce::Rectangle<int> (1000 - w - 12, 600 - h - 8, w, h)) << text;
            EXPECT_LE (w, 316 + 24);
        }
    }

    // The card is sized from the text's width rounded up; drawing must show
    // the text on as many lines as that size was measured for, never pushing
    // a word below the card.
    TEST (TooltipDrawing, TextKeepsTheLinesTheCardWasSizedFor)
    {
        GlassTooltipLookAndFeel look;

        for (const auto& text : { juce::String ("Output trim"),
                                  "BYPASS " + emDash + " bypasses the whole EQ; click-free crossfade",
                                  juce::String ("Gain of the selected band in decibels"),
                                  "FREQ " + emDash + " centre or corner frequency of the band; type a note name such as A4 for its pitch" })
        {
            // Pointer at the origin of a large parent, so only the card's size matters here.
            const auto bounds = look.getTooltipBounds (text, { 0, 0 }, { 0, 0, 2000, 2000 });
            const auto expectedLines = loom3::ui::layoutTooltipText (text, 316.0f).getNumLines();

            RecordingContext context (bounds.getWidth(), bounds.getHeight());
            look.drawTooltip (context.graphics(), text, bounds.getWidth(), bounds.getHeight());

            std::set<int> baselines;
            // Each glyph's vertical translation is its baseline; rounding lets glyphs on one line
            // fall into one value, so the set's size is the number of drawn lines.
            for (const auto& op : context.select ([] (const auto& o) { return o.kind == RecordingContext::Kind::drawGlyph; }))
            {
                baselines.insert ((int) std::lround (op.transform.getTranslationY()));
                // A baseline at or below the card's height would put that line outside the card.
                EXPECT_LT (op.transform.getTranslationY(), (float) bounds.getHeight()) << text;
            }

            EXPECT_EQ ((int) baselines.size(), expectedLines) << text;
        }
    }

    TEST (TooltipDrawing, CardBodyHighlightAndOutline)
    {
        GlassTooltipLookAndFeel look;
        RecordingContext context (200, 40);
        look.drawTooltip (context.graphics(), "BYPASS " + emDash + " off", 200, 40);

        const auto& ops = context.ops();
        ASSERT_FALSE (ops.empty());

        // First the card body: a vertical gradient from the brightened popup
        // colour to the panel colour, both at 0xfb.
        const auto& body = ops.front();
        // The body fill is recorded before anything else; bounds inset by half a pixel on each
        // side give 0.5..199.5 by 0.5..39.5 in a 200 × 40 card, matching the gradient's end
        // points.
        ASSERT_EQ (body.kind, RecordingContext::Kind::fillPath);
        ASSERT_TRUE (body.fill.isGradient());
        const auto& gradient = *body.fill.gradient;
        EXPECT_EQ (gradient.getColour (0), palette::popup.brighter (0.05f).withAlpha ((juce::uint8) 0xfb));
        EXPECT_EQ (gradient.getColour (gradient.getNumColours() - 1), palette::panel.withAlpha ((juce::uint8) 0xfb));
        EXPECT_FLOAT_EQ (gradient.point1.y, 0.5f);
        EXPECT_FLOAT_EQ (gradient.point2.y, 39.5f);
        EXPECT_EQ (body.bounds, juce::Rectangle<float> (0.5f, 0.5f, 199.0f, 39.0f));

        // Exactly one fill uses the highlight colour; it starts at x 4.7 and is 8.4 narrower than
        // the body's 199, which is 190.6.
        const auto highlights = context.fillsOfColour (palette::textPrimary.withAlpha ((juce::uint8) 0x0e));
        ASSERT_EQ (highlights.size(), 1u);
        EXPECT_NEAR (highlights[0].bounds.getX(), 4.7f, 0.01f);
        EXPECT_NEAR (highlights[0].bounds.getWidth(), 199.0f - 8.4f, 0.01f);

        // The outline is also a single fill, and some text must have been drawn.
        EXPECT_EQ (context.fillsOfColour (palette::outline).size(), 1u);
        EXPECT_GT (context.glyphCount(), 0);
    }

    TEST (TooltipWindow, UsesItsOwnGlassLookAndPlacesTipsInsideItsParent)
    {
        juce::Component editor;
        editor.setBounds (0, 0, 600, 400);

        {
            loom3::ui::GlassTooltipWindow window (&editor, 700);

            EXPECT_EQ (window.getName(), "tooltip");
            EXPECT_FALSE (window.isOpaque());
            EXPECT_EQ (window.getParentComponent(), &editor);
            EXPECT_NE (dynamic_cast<GlassTooltipLookAndFeel*> (&window.getLookAndFeel()), nullptr);

            const auto tip = "BYPASS " + emDash + " bypasses the whole EQ; click-free crossfade";
            // (580, 390) lies in the lower right of the 600 × 400 editor, so the card opens left
            // of and above the pointer.
            window.displayTip ({ 580, 390 }, tip);

            const auto bounds = window.getBounds();
            EXPECT_TRUE (editor.getLocalBounds().contains (bounds));
            EXPECT_LT (bounds.getRight(), 580) << "right half: left of the pointer";
            EXPECT_LT (bounds.getBottom(), 390) << "lower half: above the pointer";

            window.hideTip();
        }

        // The window was destroyed with its block and the editor now has no child, so destruction
        // took it out of its parent.
        EXPECT_EQ (editor.getNumChildComponents(), 0);
    }
}
