#pragma once

// The display settings kept as properties of the parameter state tree (so they
// travel with the host project, the A/B snapshots and user presets): their
// names, defaults and the tables their indices point into.  Written without
// undo by the toolbar's options menu; read by the editor and the menu.

#include "graph/FftTraceTables.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace zentrel::ui
{
    // Vertical range of the EQ graph, +/- dB ("dispRangeDb").
    inline constexpr std::array<float, 5> curveRangeOptionsDb { 3.0f, 6.0f, 12.0f, 18.0f, 30.0f };

    // The analyser's display tilt ("anaTilt") and dB span ("anaRangeDb") are
    // analyzerTiltsDbPerOctave and analyzerRangesDb, with the analyser's tables.

    // The mono maker's frequencies offered in the options menu.
    inline constexpr std::array<int, 12> monoFrequencyChoicesHz { 30, 40, 60, 80, 100, 120, 150, 200, 250, 300, 400, 500 };

    namespace DisplayProperties
    {
        inline constexpr const char* curveRange     = "dispRangeDb";   // int index, default 3
        inline constexpr const char* analyzerRange  = "anaRangeDb";    // int index, default 1
        inline constexpr const char* analyzerTilt   = "anaTilt";       // int index, default 2
        inline constexpr const char* analyzerSpeed  = "anaSpeed";      // 0..2, default 1
        inline constexpr const char* analyzerRes    = "anaRes";        // 0..2, default 1
        inline constexpr const char* showBoth       = "anaShowBoth";   // bool, default false
        inline constexpr const char* freeze         = "anaFreeze";     // bool, default false

        inline constexpr int curveRangeDefault = 3;
        inline constexpr int analyzerRangeDefault = 1;
        inline constexpr int analyzerTiltDefault = 2;
        inline constexpr int analyzerSpeedDefault = 1;
        inline constexpr int analyzerResDefault = 1;
    }

    // A boolean property of `tree`; false when absent.
    inline bool getStateBool (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        return static_cast<bool> (tree.getProperty (name, false));
    }

    // An integer property of `tree`; `fallback` when absent.
    inline int getStateInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
    {
        return static_cast<int> (tree.getProperty (name, fallback));
    }
}
