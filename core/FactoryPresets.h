#pragma once

#include "core/ParameterLayout.h"

#include <vector>

// The nine presets built into the plug-in. Each is a list of band settings that
// goes to band slots 0, 1, ... through the host-notifying parameter path, so the
// host, the views and the undo history see ordinary parameter changes.

struct FactoryPreset
{
    juce::String name;
    std::vector<BandSetting> bands;
};

// A band of a factory preset whose dynamic section is switched on.
struct FactoryDynamicBand
{
    int preset = 0;
    int band = 0;
    float threshold = -24.0f;   // dB
    float range = 0.0f;         // dB
    float attack = 10.0f;       // ms
    float release = 120.0f;     // ms
};

const std::vector<FactoryPreset>& getFactoryPresets();
const std::vector<FactoryDynamicBand>& getFactoryDynamicBands();

// The name of the undo step a factory preset opens.
inline constexpr const char* loadPresetTransactionName = "Load preset";

// Applies factory preset `index` to the parameters of `state`: resets every
// band's switch, placement and dynamic section, loads the preset's bands and
// switches on its dynamic bands. The changes open a new undo transaction named
// loadPresetTransactionName and are recorded in it at once. An index out of
// range changes nothing.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, int index);
