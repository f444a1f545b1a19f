/*
 * Tests the text formatters at their rounding boundaries and the parsers that turn typed text into
 * values, returning the caller's fallback for any text they refuse. A helper runs one parser over
 * a list of cases, with fallback as the expected result for each refusal. Two wrappers bind
 * parseNumber's unit argument so that it fits the same two-argument signature as the other
 * parsers.
 */
#include "graph/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zentrel::ui;

namespace
{
    // No case expects -12345 as a parsed value, so a match means the parser refused the text.
    constexpr double fallback = -12345.0;

    struct ParseCase
    {
        const char* text;
        // Compared with a tolerance, so the wrappers' and parsers' double results need not be
        // exact.
        double expected;   // `fallback` where the text must be refused
    };

    // Case text is decoded as UTF-8 so multibyte input reaches the parser as characters. On a
    // failure the quoted text is streamed to name the case.
    void expectParses (double (*parse) (const juce::String&, double), std::initializer_list<ParseCase> cases,
                       double tolerance = 1.0e-9)
    {
        for (const auto& c : cases)
            EXPECT_NEAR (parse (juce::String::fromUTF8 (c.text), fallback), c.expected, tolerance) << "'" << c.text << "'";
    }

    // With "db" as the unit, the suffix is accepted in any letter case and with or without a
    // space, as the cases below show.
    double parseNumberDb (const juce::String& text, double fb) { return parseNumber (text, fb, "db"); }
    // An empty unit means any trailing letters make the text invalid.
    double parseNumberPlain (const juce::String& text, double fb) { return parseNumber (text, fb, {}); }

    // Equal-tempered pitch of MIDI note n.
    double noteHz (int n) { return 440.0 * std::pow (2.0, (n - 69) / 12.0); }
}

TEST (ValueText, FormatsAtTheirBoundaries)
{
    // Frequencies below 1000 get three decimals and no suffix, and from 1000 up they are divided
    // by 1000 with a "k". The slope cases show a 0..4 index clamped and rounded to 12, 24, 48, 72
    // or 96; NaN and infinity give 12.
    const struct { juce::String text; const char* expected; } cases[] {
        { formatFrequency (999.9996), "1000.000" },   // the "k" form is chosen on the value, not its rounding
        { formatFrequency (1000.0), "1.000k" },
        { formatFrequency (12500.0), "12.500k" },
        { formatFrequency (20000.0), "20.000k" },
        { formatFrequency (440.0), "440.000" },
        { formatFrequency (10.0), "10.000" },
        { formatOneDecimal (-3.0), "-3.0" },
        { formatOneDecimal (2.5), "2.5" },
        { formatOneDecimal (2.0), "2.0" },
        { formatOneDecimal (-0.0), "0.0" },            // no "-0.0" for a value that shows as zero
        { formatOneDecimal (-0.04), "0.0" },
        { formatOneDecimal (-0.05), "-0.1" },
        { formatTwoDecimals (0.707), "0.71" },
        { formatTwoDecimals (-0.001), "0.00" },
        { formatTwoDecimals (40.0), "40.00" },
        { formatSlope (0.0), "12" },
        { formatSlope (1.0), "24" },
        { formatSlope (2.5), "72" },                   // halves round away from zero
        { formatSlope (1.49), "24" },
        { formatSlope (-1.0), "12" },
        { formatSlope (9.0), "96" },
        { formatSlope (std::numeric_limits<double>::quiet_NaN()), "12" },
        { formatSlope (std::numeric_limits<double>::infinity()), "12" },
        { formatSlope (1.0e300), "96" },
    };

    // Each formatter's juce::String is compared with the expected ASCII text.
    for (const auto& c : cases)
        EXPECT_EQ (c.text, juce::String (c.expected));
}

TEST (ValueText, PlainNumbersWithAndWithoutUnits)
{
    // Accepted: surrounding spaces, a leading "+", a leading or trailing dot, and a unit in any
    // case. Refused: exponents, commas, hex, two signs, a sign at the end, inner spaces, a
    // repeated unit and text with no digits.
    expectParses (parseNumberDb, {
        { " 12 dB", 12.0 }, { "12dB", 12.0 }, { "12 DB ", 12.0 }, { "+.5", 0.5 }, { "5.", 5.0 },
        { "-6", -6.0 }, { "0", 0.0 }, { "-0", 0.0 },
        { "-", fallback }, { ".", fallback }, { "+", fallback }, { "1.2.3", fallback }, { "1e3", fallback },
        { "1,5", fallback }, { "3 4", fallback }, { "db", fallback }, { "", fallback }, { "   ", fallback },
        { "5-", fallback }, { "--5", fallback }, { "12 dB dB", fallback }, { "0x10", fallback },
    });

    // Without a unit, a unit is just a stray character.
    expectParses (parseNumberPlain, { { "12", 12.0 }, { "12db", fallback }, { "\xc2\xbd", fallback } });

    // Digits beyond what a double holds are not a value.
    EXPECT_EQ (parseNumber (juce::String::repeatedString ("9", 400), fallback, {}), fallback);
}

TEST (ValueText, GainAndPositiveNumbers)
{
    // parseGain reads a signed number with an optional dB unit.
    expectParses (parseGain, { { "-6 db", -6.0 }, { "+3", 3.0 }, { "4.5dB", 4.5 }, { "abc", fallback } });
    // parsePositive refuses zero, including "-0", as well as negatives, so only values above 0
    // pass.
    expectParses (parsePositive, { { "0.7", 0.7 }, { "0", fallback }, { "-1", fallback }, { "-0", fallback },
                                   { "40", 40.0 }, { "q", fallback } });
}

TEST (ValueText, FrequenciesAsNumbersWithKiloAndHertz)
{
    // "k" multiplies by 1000, so "1.5 kHz" gives 1500 and "0.1k" gives 100. "Hz" alone adds
    // nothing. Zero and negative frequencies are refused, as are doubled or spelled-out prefixes.
    expectParses (parseFrequency, {
        { "1k", 1000.0 }, { "1 k", 1000.0 }, { "1khz", 1000.0 }, { "1.5 kHz", 1500.0 }, { "440hz", 440.0 },
        { "440 Hz", 440.0 }, { "  250  ", 250.0 }, { "0.1k", 100.0 }, { "12.5K", 12500.0 },
        { "0", fallback }, { "-20", fallback }, { "k", fallback }, { "hz", fallback }, { "", fallback },
        { "1kk", fallback }, { "1 kilo", fallback }, { "1e3", fallback },
    });
}

TEST (ValueText, FrequenciesAsNoteNames)
{
    // Note names map to n = 12 × (octave + 1) + pitch class, priced by noteHz. For example, A10 is
    // 12 × 11 + 9 = 141, which gives 440 × 2^6 = 28160. A-1 is 9, which gives 440 / 32 = 13.75.
    // Letters match in any case, and a second "b" is a flat. An octave is required and must be a
    // whole number.
    expectParses (parseFrequency, {
        { "A4", 440.0 }, { "a4", 440.0 }, { " A4 ", 440.0 },
        { "D#4", noteHz (63) }, { "Bb3", noteHz (58) }, { "BB3", noteHz (58) }, { "bb3", noteHz (58) },
        { "C4", noteHz (60) }, { "C-1", noteHz (0) }, { "A-1", 13.75 }, { "A10", 28160.0 },
        { "E11", noteHz (148) }, { "F#11", noteHz (150) },   // the highest note accepted
        { "G11", fallback },   // n = 151
        { "Cb-1", fallback },  // n = -1
        { "A#", fallback }, { "E", fallback }, { "B", fallback }, { "H4", fallback }, { "A123", fallback },
        { "A-", fallback }, { "A4.5", fallback }, { "A12", fallback }, { "A-2", fallback },
    }, 1.0e-6);

    // An absolute check of the same note pitches that does not go through noteHz.
    EXPECT_NEAR (parseFrequency ("D#4", fallback), 311.13, 0.005);
    EXPECT_NEAR (parseFrequency ("Bb3", fallback), 233.08, 0.005);
}

TEST (ValueText, SlopesToTheNearestIndexTiesToTheSmaller)
{
    // The text maps to an index into 12/24/48/72/96. A midpoint such as 18, 36, 60 or 84 goes to
    // the lower slope, anything from 96 up to at least 10000 gives 4, and 0 gives index 0.
    // Negatives and 20000 are refused. Of the units, "dB/oct" passes but a bare "dB" does not.
    expectParses (parseSlope, {
        { "12", 0 }, { "24", 1 }, { "48", 2 }, { "72", 3 }, { "96", 4 }, { "24 dB/oct", 1 }, { "24db/oct", 1 },
        { "18", 0 }, { "36", 1 }, { "60", 2 }, { "84", 3 },                     // ties: the smaller slope
        { "18.5", 0 }, { "19", 1 }, { "100", 4 }, { "0", 0 }, { "10000", 4 },
        { "-12", fallback }, { "20000", fallback }, { "24 dB", fallback }, { "steep", fallback },
    });

    // Halves round to even before the nearest slope is chosen.
    EXPECT_EQ (parseSlope ("36.5", fallback), 1.0);   // 36 -> tie -> 24
    // 35.5 rounds to even, giving 36, which then ties between 24 and 48 and goes to index 1.
    EXPECT_EQ (parseSlope ("35.5", fallback), 1.0);   // 36 -> tie -> 24
    // 37.5 rounds to 38, which is 10 from 48 but 14 from 24.
    EXPECT_EQ (parseSlope ("37.5", fallback), 2.0);   // 38 -> 48
}
