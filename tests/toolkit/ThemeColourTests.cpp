/*
 * Pins the theme's colours: literal entries to exact ARGB words, the bright entries to the
 * framework's brighter (0.35f) of their base, and the aliases to the very objects they name. It
 * also checks that every listed theme and palette colour is fully opaque, that the toolkit palette
 * holds the same values as the theme, and that withAlphaFraction clamps a fraction to 0..1 and
 * rounds fraction × 255 to the nearest byte.
 */
#include <gtest/gtest.h>

#include "toolkit/GlassPalette.h"
#include "toolkit/Theme.h"

namespace
{
    namespace theme = zentrel::ui::theme;
    namespace palette = loom3::glass::palette;

    TEST (ThemeColours, LiteralEntriesHaveTheirValues)
    {
        // Each entry pairs a colour with its expected ARGB word; the hex is printed on failure so
        // the wrong entry is easy to find.
        const std::pair<juce::Colour, juce::uint32> table[] {
            { theme::windowBackground, 0xff050608 },  { theme::panelBackground, 0xff0b0d11 },
            { theme::popupBackground, 0xff14161c },   { theme::controlBackground, 0xff1b1f26 },
            { theme::controlBackgroundRaised, 0xff242933 }, { theme::outline, 0xff272c35 },
            { theme::textPrimary, 0xfff2f5f8 },       { theme::textSecondary, 0xffc4cad3 },
            { theme::textMuted, 0xff79818c },         { theme::textFaint, 0xff4e555f },
            { theme::textOnAccent, 0xff0b0d11 },      { theme::accent, 0xffff4a2b },
            { theme::spectrumPale, 0xffc6d6e4 },      { theme::spectrumBlue, 0xff86d4f2 },
        };

        for (const auto& [colour, argb] : table)
            EXPECT_EQ (colour.getARGB(), argb) << juce::String::toHexString ((int) argb);
    }

    TEST (ThemeColours, DerivedEntriesAreTheFrameworksBrightening)
    {
        // These two checks hold the relation; the byte checks below also catch a change in the
        // framework's brightening.
        EXPECT_EQ (theme::outlineBright, theme::outline.brighter (0.35f));
        EXPECT_EQ (theme::accentBright, theme::accent.brighter (0.35f));

        // The framework truncates: rounding would give other bytes.
        EXPECT_EQ (theme::outlineBright.getARGB(), 0xff5f6269u);
        EXPECT_EQ (theme::accentBright.getARGB(), 0xffff7861u);
    }

    TEST (ThemeColours, AliasesAreTheirSources)
    {
        // Comparing addresses passes only if each alias refers to the same object, so an alias
        // redefined as an equal copy fails here.
        EXPECT_EQ (&theme::accentFill, &theme::accent);
        EXPECT_EQ (&theme::accentLabel, &theme::accentBright);
        EXPECT_EQ (&theme::accentGlow, &theme::accentBright);
        // The numbers repeat the accent and bright accent words, so the aliases also show the
        // expected bytes.
        EXPECT_EQ (theme::accentFill.getARGB(), 0xffff4a2bu);
        EXPECT_EQ (theme::accentGlow.getARGB(), 0xffff7861u);
    }

    TEST (ThemeColours, EveryColourIsOpaque)
    {
        // isOpaque asks for alpha 0xff; toDisplayString (true) prints the alpha too, so a failure
        // shows the offending byte.
        for (const auto& c : { theme::windowBackground, theme::panelBackground, theme::popupBackground,
                               theme::controlBackground, theme::controlBackgroundRaised, theme::outline,
                               theme::outlineBright, theme::textPrimary, theme::textSecondary, theme::textMuted,
                               theme::textFaint, theme::textOnAccent, theme::accent, theme::accentBright,
                               theme::spectrumPale, theme::spectrumBlue, theme::accentFill, theme::accentLabel,
                               theme::accentGlow,
                               palette::panel, palette::outline, palette::textMuted, palette::control,
                               palette::textPrimary, palette::white, palette::black, palette::popup,
                               palette::controlRaised, palette::textFaint })
            EXPECT_TRUE (c.isOpaque()) << c.toDisplayString (true);
    }

    TEST (ThemeColours, ToolkitPaletteRepeatsTheProductValues)
    {
        EXPECT_EQ (palette::panel, theme::panelBackground);
        EXPECT_EQ (palette::outline, theme::outline);
        EXPECT_EQ (palette::textMuted, theme::textMuted);
        EXPECT_EQ (palette::control, theme::controlBackground);
        EXPECT_EQ (palette::textPrimary, theme::textPrimary);
        EXPECT_EQ (palette::popup, theme::popupBackground);
        EXPECT_EQ (palette::controlRaised, theme::controlBackgroundRaised);
        EXPECT_EQ (palette::textFaint, theme::textFaint);
        EXPECT_EQ (palette::white.getARGB(), 0xffffffffu);
        EXPECT_EQ (palette::black.getARGB(), 0xff000000u);
    }

    TEST (ThemeColours, AlphaFractionsRoundToTheNearestByteAfterClamping)
    {
        using loom3::glass::withAlphaFraction;
        // Out-of-range fractions clamp before scaling: -0.5 gives 0 and 3.0 gives 255 rather than
        // wrapping, and 0.6 × 255 gives 153.
        const struct { float fraction; int alpha; } cases[] {
            { 0.0f, 0 }, { 1.0f, 255 }, { -0.5f, 0 }, { 3.0f, 255 },
            { 0.38f, 97 },   // 96.9
            { 0.11f, 28 },   // 28.05
            { 0.6f, 153 },
            { 0.55f, 140 },  // 140.25
        };

        for (const auto& c : cases)
            EXPECT_EQ ((int) withAlphaFraction (palette::white, c.fraction).getAlpha(), c.alpha) << c.fraction;

        // Setting the alpha back to 0xff restores accent exactly, so withAlphaFraction leaves the
        // red, green and blue bytes alone.
        EXPECT_EQ (withAlphaFraction (theme::accent, 0.5f).withAlpha ((juce::uint8) 0xff), theme::accent);
    }
}
