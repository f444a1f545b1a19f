/*
 * Checks that the toolkit's font factory and ease-out curve behave as the UI code below them
 * expects. The first test is a guard: it measures a string's width and renders a five-letter word
 * into a RecordingContext. It counts glyph ops and inked pixels, so later font assertions cannot
 * pass on a machine with no usable fonts. The font test sweeps both weights over several heights.
 * The easing test pins the endpoints, two interior samples, clamping of out-of-range, infinite and
 * NaN inputs, and a monotonic rise over 200 steps.
 */
#include <gtest/gtest.h>

#include "toolkit/Easing.h"
#include "toolkit/Fonts.h"
#include "tests/toolkit/support/RecordingContext.h"

#include <limits>

namespace
{
    using loom3::ui::easeOut;
    using loom3::ui::makeFont;

    // Guard: every text claim below is meaningless when no font was found.
    TEST (GlassFonts, TextHasWidthSoFontsAreInstalled)
    {
        // A width above 20 px for an eight-character string at 13 px shows the metrics came from a
        // real font, not an empty fallback.
        const auto font = makeFont (13.0f, false);
        ASSERT_GT (font.getStringWidthFloat ("Orlix EQ"), 20.0f)
            << "No usable font: install fonts-dejavu-core";

        // White text on a fresh surface means any pixel with nonzero alpha was inked by a glyph.
        orlix::test::RecordingContext context (120, 30);
        auto& g = context.graphics();
        g.setColour (juce::Colours::white);
        g.setFont (makeFont (13.0f, true));
        g.drawText ("Orlix", 0, 0, 120, 30, juce::Justification::centred, false);

        // One glyph op per character of the five-letter word.
        EXPECT_EQ (context.glyphCount(), 5);

        // Glyph ops alone don't prove rasterisation; more than 20 pixels with any alpha shows
        // outlines were actually filled.
        int inked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                inked += context.image().getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        ASSERT_GT (inked, 20) << "Text drew no pixels: no glyph outlines were found";
    }

    TEST (GlassFonts, MakeFontSetsPixelHeightAndStyleWithoutKerning)
    {
        for (const auto bold : { false, true })
        {
            for (const auto height : { 9.5f, 10.5f, 13.0f, 21.0f })
            {
                // Whatever the height or weight, the font must use the default sans serif face
                // with zero extra kerning; the bold flag must also select the named Bold style.
                const auto font = makeFont (height, bold);
                EXPECT_FLOAT_EQ (font.getHeight(), height);
                EXPECT_EQ (font.isBold(), bold);
                EXPECT_EQ (font.getTypefaceStyle(), bold ? "Bold" : "Regular");
                EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
                EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
            }
        }

        // The bold face is a real bold face: it runs wider than the regular one.
        EXPECT_GT (makeFont (13.0f, true).getStringWidthFloat ("BAND 12"),
                   makeFont (13.0f, false).getStringWidthFloat ("BAND 12"));
    }

    TEST (GlassEasing, EaseOutFollowsTheCurve)
    {
        // The endpoints are exact; the interior samples show the fast early rise, already past
        // 0.82 a quarter of the way in.
        EXPECT_FLOAT_EQ (easeOut (0.0f), 0.0f);
        EXPECT_FLOAT_EQ (easeOut (1.0f), 1.0f);
        EXPECT_NEAR (easeOut (0.25f), 0.8256f, 1e-3f);
        EXPECT_NEAR (easeOut (0.5f), 0.9718f, 1e-3f);

        // Out-of-range inputs clamp.
        EXPECT_FLOAT_EQ (easeOut (-3.0f), 0.0f);
        EXPECT_FLOAT_EQ (easeOut (7.0f), 1.0f);
        EXPECT_FLOAT_EQ (easeOut (std::numeric_limits<float>::infinity()), 1.0f);
        EXPECT_FLOAT_EQ (easeOut (-std::numeric_limits<float>::infinity()), 0.0f);
        // NaN is expected to land on the start value rather than propagate into the animation.
        EXPECT_FLOAT_EQ (easeOut (std::numeric_limits<float>::quiet_NaN()), 0.0f);   // 0 / 0 progress

        // Rises monotonically within 0..1.
        auto previous = 0.0f;
        // 200 evenly spaced samples in (0, 1]; each must be no lower than the previous one and
        // never overshoot 1, with the step index printed on failure.
        for (int i = 1; i <= 200; ++i)
        {
            const auto value = easeOut ((float) i / 200.0f);
            EXPECT_GE (value, previous) << i;
            EXPECT_LE (value, 1.0f);
            previous = value;
        }
    }
}
