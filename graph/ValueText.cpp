/*
 * Turns band values into editable text and typed text back into values, with no locale and no
 * state. Formatting goes through fixedDecimals, which drops the minus sign from any result that
 * rounds to zero. Parsing is layered: parseNumber checks every character itself before
 * getDoubleValue sees the text. The unit parsers strip their own suffix, call parseNumber with a
 * negative sentinel or the caller's fallback, and then range-check the result. parseFrequency
 * tries a note name first, so "A4" is read as a note, never as a number.
 */
#include "graph/ValueText.h"

#include "core/ParameterLayout.h"

#include <cmath>
#include <cstdlib>

namespace zentrel::ui
{
    namespace
    {
        // Fixed decimals, never "-0.0": a value that rounds to zero carries no sign.
        juce::String fixedDecimals (double value, int decimals)
        {
            auto text = juce::String (value, decimals);
            // For example, -0.0004 at three decimals gives "-0.000", which holds only these
            // characters, so it becomes "0.000"; "-0.010" keeps its sign.
            if (text.startsWithChar ('-') && text.containsOnly ("-0."))
                text = text.substring (1);
            return text;
        }

        bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
    }

    juce::String formatFrequency (double hz)
    {
        // For example, 1500 gives "1.500k" and 999.5 gives "999.500".
        if (hz >= 1000.0)
            return fixedDecimals (hz / 1000.0, 3) + "k";

        return fixedDecimals (hz, 3);
    }

    juce::String formatOneDecimal (double value)  { return fixedDecimals (value, 1); }
    juce::String formatTwoDecimals (double value) { return fixedDecimals (value, 2); }

    juce::String formatSlope (double slopeIndex)
    {
        // NaN and infinity give 0, and the ±1e9 clamp keeps lround within long range; 2.5 rounds
        // away from zero to index 3.
        const long rounded = std::isfinite (slopeIndex) ? std::lround (juce::jlimit (-1.0e9, 1.0e9, slopeIndex)) : 0L;
        // Out-of-range indices are pinned: -1 shows the first entry and 7 the last.
        const auto index = (size_t) juce::jlimit (0L, (long) slopeDbPerOctave.size() - 1, rounded);
        return juce::String (slopeDbPerOctave[index]);
    }

    double parseNumber (const juce::String& text, double fallback, const juce::String& unitSuffix)
    {
        auto t = text.trim().toLowerCase();

        // The text is already lower-cased, so "dB" and "DB" both match "db".
        if (unitSuffix.isNotEmpty() && t.endsWith (unitSuffix))
            t = t.dropLastCharacters (unitSuffix.length()).trimEnd();

        if (t.isEmpty())
            return fallback;

        int digits = 0;
        bool seenPoint = false;
        int index = 0;

        // A sign is accepted only first, a point only once, digits always; anything else,
        // including "e", inner spaces or commas, gives the fallback.
        for (auto p = t.getCharPointer(); ! p.isEmpty(); ++index)
        {
            const auto c = p.getAndAdvance();

            if (c == '+' || c == '-')
            {
                if (index != 0)
                    return fallback;
            }
            else if (c == '.')
            {
                if (seenPoint)
                    return fallback;
                seenPoint = true;
            }
            else if (isAsciiDigit (c))
            {
                ++digits;
            }
            else
            {
                return fallback;
            }
        }

        // Rejects "+", "-" and "." alone; "-.5" passes with one digit.
        if (digits == 0)
            return fallback;

        const auto value = t.getDoubleValue();
        // A finite check catches digit strings too long for a double.
        return std::isfinite (value) ? value : fallback;
    }

    double parseGain (const juce::String& text, double fallback)
    {
        return parseNumber (text, fallback, "db");
    }

    double parsePositive (const juce::String& text, double fallback)
    {
        const auto value = parseNumber (text, fallback, {});
        // Zero and negative numbers give the fallback.
        return value > 0.0 ? value : fallback;
    }

    double parseSlope (const juce::String& text, double fallback)
    {
        // The sentinel -1 fails the test below, as does NaN; the 10000 cap keeps roundToInt in int
        // range.
        const auto a = parseNumber (text, -1.0, "db/oct");
        if (! (a >= 0.0) || a > 10000.0)
            return fallback;

        const auto b = juce::roundToInt (a);

        size_t best = 0;
        // Strict less-than keeps the earlier, smaller slope on a tie: 36 is 12 from both 24 and 48
        // and gives index 1.
        for (size_t i = 1; i < slopeDbPerOctave.size(); ++i)
            if (std::abs (slopeDbPerOctave[i] - b) < std::abs (slopeDbPerOctave[best] - b))
                best = i;

        return (double) best;
    }

    int noteLetterSemitone (juce::juce_wchar letter) noexcept
    {
        switch (letter)
        {
            case 'C': return 0;
            case 'D': return 2;
            case 'E': return 4;
            case 'F': return 5;
            case 'G': return 7;
            case 'A': return 9;
            case 'B': return 11;
            default:  return -1;
        }
    }

    namespace
    {
        // The frequency of a note name, or a negative value when `text` is none.
        double parseNoteName (const juce::String& text)
        {
            const auto u = text.trim().toUpperCase();
            if (u.length() < 2)
                return -1.0;

            // Lower-case letters return -1, so the text is upper-cased first.
            auto semitone = noteLetterSemitone (u[0]);
            if (semitone < 0)
                return -1.0;

            int octaveStart = 1;
            if (u[1] == '#')
            {
                semitone += 1;
                octaveStart = 2;
            }
            else if (u[1] == 'B' && u.length() >= 3)
            {
                semitone -= 1;
                octaveStart = 2;
            }

            const auto octaveText = u.substring (octaveStart);
            const auto digitsText = octaveText.startsWithChar ('-') ? octaveText.substring (1) : octaveText;

            // One or two octave digits after an optional minus: "A-1" and "C11" pass, "C100" does
            // not.
            if (digitsText.length() < 1 || digitsText.length() > 2 || ! digitsText.containsOnly ("0123456789"))
                return -1.0;

            const auto octave = std::atol (octaveText.toRawUTF8());
            // C-1 is note 0, and A4 is 12 × 5 + 9 = 69; the note limit of 150 stops at F#11, so
            // B11 (155) is rejected.
            const auto note = 12 * (octave + 1) + semitone;

            if (octave < -1 || octave > 11 || note < 0 || note > 150)
                return -1.0;

            // Equal temperament from A4 = 440 Hz: A3, note 57, gives 220 Hz.
            return 440.0 * std::pow (2.0, (double) (note - 69) / 12.0);
        }
    }

    double parseFrequency (const juce::String& text, double fallback)
    {
        const auto noteHz = parseNoteName (text);
        if (noteHz > 0.0)
            return noteHz;

        auto t = text.trim().toLowerCase();

        // "hz" is cut before "k", so "1.5 kHz" becomes "1.5 k", then "1.5" with kilo set.
        if (t.endsWith ("hz"))
            t = t.dropLastCharacters (2).trimEnd();

        bool kilo = false;
        if (t.isNotEmpty() && t.getLastCharacter() == 'k')
        {
            t = t.dropLastCharacters (1).trimEnd();
            kilo = true;
        }

        // The sentinel -1 sends rejected text, zero and negatives alike, to the fallback.
        const auto value = parseNumber (t, -1.0, {});
        if (! (value > 0.0))
            return fallback;

        const auto hz = kilo ? value * 1000.0 : value;
        return std::isfinite (hz) ? hz : fallback;
    }
}
