#pragma once

#include <juce_data_structures/juce_data_structures.h>

// User presets: XML files of the parameter state in a per-user folder shared by
// the plug-in and the standalone program, named after the preset + ".olx".

// The per-user application-data folder as the platform reports it (on Linux
// JUCE's user application data directory, ~/.config); an empty path when it
// cannot be found. Nothing is created.
juce::File getPlatformApplicationDataFolder();

// Makes getPlatformApplicationDataFolder() answer `folder` instead of asking
// the platform, so tests never touch the real home; an empty file undoes it.
void overridePlatformApplicationDataFolder (const juce::File& folder);

// <application data>/Corvell/Orlix EQ/Presets (not created here).
juce::File getUserPresetFolder();

// The ".olx" files directly in the preset folder, in userPresetStemLess order;
// empty when the folder does not exist.
juce::Array<juce::File> listUserPresets();

// Orders preset files by their names without the extension, ignoring case.
bool userPresetStemLess (const juce::File& a, const juce::File& b);

// The file saveUserPreset writes for `name`: the trimmed name made legal as a
// file name + ".olx" in the preset folder; a null file when the name leaves
// nothing to name a file by.
juce::File getUserPresetFile (const juce::String& name);

// Writes `state` as the user preset `name` (trimmed), creating the folder when
// needed and replacing a file of the same name. Returns an empty text on
// success, else the error text to show the user.
juce::String saveUserPreset (const juce::String& name, const juce::ValueTree& state);

// The name to show for a preset file: its "orlixPresetName" when present and
// not empty, else the file name without its extension.
juce::String readUserPresetName (const juce::File& file);

// The parameter state stored in a user preset file, migrated; an invalid tree
// when the file is missing, unreadable, not XML or not a parameter state.
juce::ValueTree readUserPresetState (const juce::File& file);
