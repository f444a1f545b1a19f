/*
 * Checks that buildUiParameterTable turns a parameter state into a table of raw-value pointers,
 * with one per band and band parameter and a fixed row of globals. IDs it cannot find leave null
 * pointers, and readUiValue reads those as a caller-given fallback. The first test runs against
 * the full processor's state. The second runs against a state holding a single band parameter.
 */
#include "core/PluginProcessor.h"
#include "graph/UiParameterTable.h"
#include "tests/support/BareProcessor.h"

#include <gtest/gtest.h>

TEST (UiParameterTable, PointsAtEveryBandParameterAndTheSevenGlobalsInTheEditorsOrder)
{
    ZentrelAudioProcessor processor;
    const auto table = buildUiParameterTable (processor.parameters);

    // Each cell [band][column] must be the very atomic the state returns for the ID built from
    // that band number and the column's suffix. The table's column order is therefore the order of
    // bandParameterSuffixes.
    for (int band = 0; band < kNumBands; ++band)
        for (int column = 0; column < kNumBandParameters; ++column)
            EXPECT_EQ (table.bands[(size_t) band][(size_t) column],
                       processor.parameters.getRawParameterValue (
                           makeBandParameterId (band, bandParameterSuffixes[(size_t) column])))
                << band << " " << column;

    // The position in this list is the index into table.globals that each ID must land at.
    const char* expectedGlobals[] { "bypass", "output", "quality", "propQ", "autoGain", "monoOn", "monoFreq" };
    for (size_t i = 0; i < std::size (expectedGlobals); ++i)
    {
        EXPECT_NE (table.globals[i], nullptr) << expectedGlobals[i];
        EXPECT_EQ (table.globals[i], processor.parameters.getRawParameterValue (expectedGlobals[i])) << expectedGlobals[i];
    }

    EXPECT_EQ (table.band (7, bandFreq), table.bands[7][bandFreq]);
    // Band 99 reads the same pointer as band 23, so band() keeps an out-of-range band on the last
    // row instead of reading past the array.
    EXPECT_EQ (table.band (99, bandGain), table.bands[23][bandGain]);
    EXPECT_EQ (table.global (uiGlobalPropQ), processor.parameters.getRawParameterValue ("propQ"));
}

TEST (UiParameterTable, UnknownIdsLeaveNullPointersThatReadAsTheFallback)
{
    // A parameter state with only one of the IDs the table looks for.
    orlix::test::BareProcessor bare;

    // This layout holds only band3_gain (range -30..30, default 4.5), so every other lookup the
    // table makes fails.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "band3_gain", 1 }, "gain",
                                                             juce::NormalisableRange<float> (-30.0f, 30.0f), 4.5f));
    juce::AudioProcessorValueTreeState state (bare, nullptr, "PARAMETERS", std::move (layout));

    const auto table = buildUiParameterTable (state);
    EXPECT_NE (table.band (3, bandGain), nullptr);
    // Through a non-null pointer, readUiValue loads the stored value, here the default 4.5.
    EXPECT_FLOAT_EQ (readUiValue (table.band (3, bandGain)), 4.5f);
    EXPECT_EQ (table.band (3, bandFreq), nullptr);
    EXPECT_EQ (table.global (uiGlobalBypass), nullptr);
    // Through a null pointer, the second argument comes back; -1 keeps it apart from any loaded
    // value.
    EXPECT_FLOAT_EQ (readUiValue (table.global (uiGlobalBypass), -1.0f), -1.0f);
}
