#pragma once

// The spectrum analyser's option tables and its own colours.  The display
// options stored in the parameter state ("anaRes", "anaSpeed", "anaTilt",
// "anaRangeDb") are indices into these tables; every reader clamps the index
// to its table.  Kept apart from the view so that the editor and the options
// menu can read the tables without the analyser itself.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zentrel::ui
{
    // FFT orders by resolution index: 4096, 8192 and 16384 points.
    inline constexpr std::array<int, 3> analyzerFftOrders { 12, 13, 14 };

    // Per-tick smoothing of the drawn trace toward its target, by speed index
    // (Slow, Medium, Fast): rising and falling.
    inline constexpr std::array<float, 3> analyzerRiseCoefficients { 0.3f, 0.5f, 0.8f };
    inline constexpr std::array<float, 3> analyzerFallCoefficients { 0.07f, 0.16f, 0.34f };

    // Display tilt in dB per octave, pivoting at 1 kHz.
    inline constexpr std::array<float, 4> analyzerTiltsDbPerOctave { 0.0f, 3.0f, 4.5f, 6.0f };

    // Span shown below the top of +6 dB.
    inline constexpr std::array<float, 3> analyzerRangesDb { 60.0f, 90.0f, 120.0f };

    // The analyser's colours (opaque; alpha is applied where they draw).
    inline const juce::Colour analyzerFillMid   { 0xff357098 };
    inline const juce::Colour analyzerPreLine   { 0xff7fa8c8 };
    inline const juce::Colour analyzerFillFloor { 0xff1b2a44 };
    inline const juce::Colour analyzerGlow      { 0xff5ab6e6 };
    inline const juce::Colour analyzerPostLine  { 0xffaec6da };
}
