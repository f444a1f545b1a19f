#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Names inside the parameter state tree and the state blob.
namespace StateTreeIds
{
    inline const juce::Identifier parameters { "PARAMETERS" };
    inline const juce::Identifier param { "PARAM" };
    inline const juce::Identifier id { "id" };
    inline const juce::Identifier value { "value" };
    inline const juce::Identifier orlixVersion { "orlixVersion" };
    inline const juce::Identifier presetName { "presetName" };
}

// The format number written into the blob and the parameter state.
inline constexpr int currentStateVersion = 3;

// Brings a stored "PARAMETERS" tree up to date and returns it as a deep copy;
// anything else gives an invalid tree.
//  - A "value" that is not a finite number within the float range ("nan",
//    "inf", 1e999) is removed, so that parameter takes its default on loading.
//  - Every band's "dynSource" missing from an older tree is added with value 0
//    (the internal detector signal), after the existing children.
juce::ValueTree migrateParameterTree (const juce::ValueTree& tree);
