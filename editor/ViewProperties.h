#pragma once

// The properties of the parameter state that describe the view rather than
// the sound: the window's size, the band panel's placement and the display
// options.  They travel with the plug-in state, the A/B snapshots and user
// presets, and are written without undo.  The display options hold indices
// into the tables of editor/DisplaySettings.h.

#include <juce_data_structures/juce_data_structures.h>


namespace ViewPropertyIds
{
    inline const juce::Identifier uiWidth { "uiWidth" };
    inline const juce::Identifier uiHeight { "uiHeight" };
    inline const juce::Identifier compactViewRevision { "compactViewRevision" };
    inline const juce::Identifier panelPinned { "orlixPanelPinned" };
    inline const juce::Identifier panelX { "orlixPanelX" };
    inline const juce::Identifier panelY { "orlixPanelY" };
    inline const juce::Identifier dispRangeDb { "dispRangeDb" };
    inline const juce::Identifier anaRangeDb { "anaRangeDb" };
    inline const juce::Identifier anaTilt { "anaTilt" };
    inline const juce::Identifier anaSpeed { "anaSpeed" };
    inline const juce::Identifier anaRes { "anaRes" };
    inline const juce::Identifier anaShowBoth { "anaShowBoth" };
    inline const juce::Identifier anaFreeze { "anaFreeze" };
}
