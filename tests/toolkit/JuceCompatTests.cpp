/*
 * Pins the compat helpers. approximatelyEqual is checked for a tolerance relative to the larger
 * magnitude, an absolute floor near zero, non-finite inputs, and integer and double arguments.
 * exactlyEqual is checked for plain == semantics and use in a constant expression. FontOptions is
 * checked for its defaults and for the font it builds.
 */
#include <gtest/gtest.h>

#include "toolkit/JuceCompat.h"

#include <cmath>
#include <limits>

namespace
{
    using loom3::compat::approximatelyEqual;
    using loom3::compat::exactlyEqual;

    TEST (JuceCompat, ApproximatelyEqualUsesRelativeEpsilonAndAbsoluteMinimum)
    {
        // eps is the float spacing at 1.0 and tiny is the smallest normal float. The cases
        // straddle these as the relative and absolute tolerances.
        constexpr auto eps = std::numeric_limits<float>::epsilon();
        constexpr auto tiny = std::numeric_limits<float>::min();

        EXPECT_TRUE (approximatelyEqual (1.0f, 1.0f));
        EXPECT_TRUE (approximatelyEqual (1.0f, 1.0f + eps));            // one ulp above 1
        // 1 + eps passes but 1 + 4 eps fails, so the relative tolerance at 1.0 lies between one
        // and four steps.
        EXPECT_FALSE (approximatelyEqual (1.0f, 1.0f + 4.0f * eps));
        EXPECT_TRUE (approximatelyEqual (1000.0f, std::nextafter (1000.0f, 2000.0f)));
        // Float spacing near 1000 is 2^-14 ≈ 6.1e-5, so 1000.001 is about sixteen steps away and
        // must fail.
        EXPECT_FALSE (approximatelyEqual (1000.0f, 1000.001f));
        EXPECT_FALSE (approximatelyEqual (1.0f, 1.001f));

        // Relative to the larger magnitude, also for negative numbers (7.0.5
        // compared against max(a, b), which is wrong for negatives).
        EXPECT_TRUE (approximatelyEqual (-2.0f, -2.0f - 2.0f * eps));

        // Around zero only the absolute tolerance holds.
        EXPECT_TRUE (approximatelyEqual (0.0f, tiny));
        EXPECT_TRUE (approximatelyEqual (0.0f, -0.0f));
        // Near zero, only a difference up to about tiny passes; 4 × tiny fails.
        EXPECT_FALSE (approximatelyEqual (0.0f, 4.0f * tiny));

        // Non-finite values are equal only to themselves.
        constexpr auto inf = std::numeric_limits<float>::infinity();
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (approximatelyEqual (inf, inf));
        EXPECT_FALSE (approximatelyEqual (inf, -inf));
        // NaN compares unequal even to itself.
        EXPECT_FALSE (approximatelyEqual (nan, nan));
        EXPECT_FALSE (approximatelyEqual (1.0f, nan));

        // Integer arguments are compared without any tolerance, so 3 and 4 differ.
        EXPECT_TRUE (approximatelyEqual (3, 3));
        EXPECT_FALSE (approximatelyEqual (3, 4));
        EXPECT_TRUE (approximatelyEqual (0.1, std::nextafter (0.1, 1.0)));
        // For doubles the tolerance uses double epsilon, so a difference of 1e-7 around 0.1 fails.
        EXPECT_FALSE (approximatelyEqual (0.1, 0.1000001));
    }

    TEST (JuceCompat, ExactlyEqualComparesValues)
    {
        EXPECT_TRUE (exactlyEqual (0.5f, 0.5f));
        EXPECT_FALSE (exactlyEqual (0.5f, std::nextafter (0.5f, 1.0f)));
        // +0 and -0 compare equal under ==, and exactlyEqual keeps that.
        EXPECT_TRUE (exactlyEqual (0.0, -0.0));
        EXPECT_TRUE (exactlyEqual (7, 7));
        // The static_assert shows exactlyEqual works in a constant expression.
        static_assert (exactlyEqual (2.0, 2.0));
    }

    TEST (JuceCompat, FontOptionsBuildTheDefaultSansSerifFont)
    {
        const loom3::compat::FontOptions defaults;
        // Default options give height 14 and style "Regular".
        EXPECT_FLOAT_EQ (defaults.getHeight(), 14.0f);
        EXPECT_EQ (defaults.getStyle(), "Regular");

        // Each withX call returns modified options, so the calls chain before makeFont. The
        // typeface name comes from the default sans-serif font.
        const auto font = loom3::compat::FontOptions{}.withHeight (10.5f).withStyle ("Bold").withKerningFactor (0.08f).makeFont();
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
        EXPECT_TRUE (font.isBold());
        EXPECT_FLOAT_EQ (font.getHeight(), 10.5f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.08f);

        const auto plain = loom3::compat::FontOptions (12.0f).makeFont();
        EXPECT_FALSE (plain.isBold());
        EXPECT_FLOAT_EQ (plain.getHeight(), 12.0f);
        // Unset kerning stays 0, and the height from the constructor is kept.
        EXPECT_FLOAT_EQ (plain.getExtraKerningFactor(), 0.0f);
    }
}
