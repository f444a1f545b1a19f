#pragma once

// Band values as editable text and typed text back into values: frequency
// (with a "k" form from 1 kHz and note names such as "A4" on input), gain, Q,
// slope and plain numbers with an optional unit.  Pure functions: no state, no
// locale, callable from any thread.
//
// Formatters have the shape String (double); parsers double (text, fallback)
// and return the fallback for any text they do not accept, so that callers
// can pass the current value (or a sentinel they recognise).

#include <juce_core/juce_core.h>

namespace zentrel::ui
{
    // From 1000 Hz: kHz with three decimals and "k" ("1.000k"); below: Hz with
    // three decimals ("440.000").  The choice is made on the value itself.
    juce::String formatFrequency (double hz);

    // One decimal, no plus sign ("-3.0", "2.5"); gains.
    juce::String formatOneDecimal (double value);

    // Two decimals ("0.71"); Q.
    juce::String formatTwoDecimals (double value);

    // The slope in dB/oct of slope index `slopeIndex` rounded half away from
    // zero (non-finite: 0) and clamped to 0..4: "12", "24", "48", "72", "96".
    juce::String formatSlope (double slopeIndex);

    // A plain decimal number: optional sign, digits with at most one point, no
    // exponent, no separators.  Trimmed and lower-cased first; a non-empty
    // `unitSuffix` (given in lower case) is dropped from the end when present.
    // Non-finite results give the fallback.
    double parseNumber (const juce::String& text, double fallback, const juce::String& unitSuffix);

    // A gain in dB, any sign, with or without "dB".
    double parseGain (const juce::String& text, double fallback);

    // A number above zero (Q).
    double parsePositive (const juce::String& text, double fallback);

    // A slope in dB/oct (with or without "dB/oct") to the index of the nearest
    // of 12, 24, 48, 72, 96 (ties go to the smaller slope), as a double.
    double parseSlope (const juce::String& text, double fallback);

    // Hertz from a note name ("A4", "D#4", "Bb3", octaves −1 to 11) or a
    // number with optional "k" and "Hz" ("1.5 kHz", "440hz").  Zero and
    // negative values give the fallback.
    double parseFrequency (const juce::String& text, double fallback);

    // Semitone of a note letter within its octave (C 0 ... B 11), or −1.
    int noteLetterSemitone (juce::juce_wchar letter) noexcept;
}
