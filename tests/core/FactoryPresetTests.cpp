/*
 * Tests the factory preset table and what picking a preset does to the processor: which band
 * columns it writes, which it keeps, the preset name it sets and the undo history it leaves. Most
 * tests first call scramble so every band holds values that differ from both the preset rows and
 * the reset defaults, making each change visible. applyFactoryPreset acts on the parameter state
 * alone, while loadFactoryPreset on the processor also names the state and adds one undo step.
 * Calls to copyState decide when pending parameter changes reach the history, so the tests place
 * them to fix where undo steps begin and end.
 */
#include "core/FactoryPresets.h"
#include "tests/core/StateTestHelpers.h"

using namespace orlix::test;

namespace
{
    // Gives every band non-default values in every column, so the test sees
    // which ones a preset resets and which it keeps.
    void scramble (ZentrelAudioProcessor& p)
    {
        // Covers every band up to kNumBands, not only those a preset fills, so the reset checks
        // also reach unused bands.
        for (int b = 0; b < kNumBands; ++b)
        {
            // Active 1 and on 0 are each the opposite of what a preset gives some bands: unused
            // ones must drop to active 0, and loaded ones must rise to on 1.
            setParameter (p, bandId (b, bandActive), 1.0f);
            setParameter (p, bandId (b, bandOn), 0.0f);
            setParameter (p, bandId (b, bandGain), 5.0f);
            setParameter (p, bandId (b, bandFreq), 777.0f);
            setParameter (p, bandId (b, bandQ), 4.0f);
            // Notch, slope 3 and left placement match no preset row, so kept and reset shape
            // columns can be told apart.
            setParameter (p, bandId (b, bandType), (float) filterNotch);
            setParameter (p, bandId (b, bandSlope), 3.0f);
            setParameter (p, bandId (b, bandChannel), (float) channelLeft);
            // Each dynamics value differs from both the reset defaults checked below and the
            // de-ess band's values, so a missing or wrong write shows up.
            setParameter (p, bandId (b, bandDyn), 1.0f);
            setParameter (p, bandId (b, bandDynThresh), -50.0f);
            setParameter (p, bandId (b, bandDynRange), 6.0f);
            setParameter (p, bandId (b, bandDynAttack), 50.0f);
            setParameter (p, bandId (b, bandDynRelease), 500.0f);
            setParameter (p, bandId (b, bandDynSource), 1.0f);
        }
    }

    // Values a preset writes into the dynamics columns of every band except the single dynamic
    // band in the table.
    void expectDynamicSectionReset (ZentrelAudioProcessor& p, int b)
    {
        EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandDyn)), 0.0f);
        EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandDynThresh)), -24.0f);
        EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandDynRange)), 0.0f);
        EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandDynAttack)), 10.0f);
        EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandDynRelease)), 120.0f);
        EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandDynSource)), 0.0f);
    }
}

TEST (FactoryPresets, Table)
{
    const auto& presets = getFactoryPresets();
    const char* names[] { "Default (6-Band)", "Empty", "Vocal Presence", "Bass Tighten", "Bright Master",
                          "Warm", "Telephone", "Wide Master", "De-Ess (Dynamic)" };
    // Counts line up with names by index; a preset's bands fill band slots from 0 upward.
    const size_t bandCounts[] { 6, 0, 4, 3, 3, 3, 3, 3, 2 };
    ASSERT_EQ (presets.size(), 9u);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, names[i]);
        EXPECT_EQ (presets[i].bands.size(), bandCounts[i]) << names[i];
    }

    const auto& vocal = presets[2].bands;
    EXPECT_FLOAT_EQ (vocal[0].freq, 80.0f);
    EXPECT_EQ (vocal[0].type, filterHighPass);
    EXPECT_EQ (vocal[0].slope, 1);
    EXPECT_FLOAT_EQ (vocal[1].gain, -3.5f);
    EXPECT_FLOAT_EQ (vocal[1].q, 1.1f);
    EXPECT_EQ (presets[3].bands[0].slope, 2);
    EXPECT_EQ (presets[6].bands[1].type, filterLowPass);

    // Exactly one dynamic band exists: preset 8 (De-Ess) at band 1, its bell.
    ASSERT_EQ (getFactoryDynamicBands().size(), 1u);
    const auto& d = getFactoryDynamicBands()[0];
    EXPECT_EQ (d.preset, 8);
    EXPECT_EQ (d.band, 1);
}

TEST (FactoryPresets, EveryPresetLoadsItsBandsAndResetsTheRest)
{
    const auto& presets = getFactoryPresets();
    for (int index = 0; index < (int) presets.size(); ++index)
    {
        SCOPED_TRACE (presets[(size_t) index].name);
        ZentrelAudioProcessor p;
        scramble (p);
        // A non-parameter property on the state tree, used as a marker that the preset leaves view
        // properties alone.
        p.parameters.state.setProperty ("uiWidth", 1234, nullptr);
        applyFactoryPreset (p.parameters, index);

        const auto& bands = presets[(size_t) index].bands;
        for (int b = 0; b < kNumBands; ++b)
        {
            SCOPED_TRACE (b);
            // For example, Bass Tighten has 3 bands, so bands 0 to 2 are loaded and every band
            // from 3 on must be inactive.
            const auto loaded = b < (int) bands.size();
            EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandActive)), loaded ? 1.0f : 0.0f);

            if (loaded)
            {
                const auto& s = bands[(size_t) b];
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandOn)), 1.0f);
                // Tolerance scales with the frequency: for a 12000 Hz row it allows 0.12 Hz.
                EXPECT_NEAR (rawValue (p, bandId (b, bandFreq)), s.freq, s.freq * 1.0e-5f);
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandGain)), s.gain);
                EXPECT_NEAR (rawValue (p, bandId (b, bandQ)), s.q, 1.0e-5f);
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandType)), (float) s.type);
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandSlope)), (float) s.slope);
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandChannel)), (float) s.channel);
            }
            else
            {
                // Unused bands keep their shape and values; placement and dynamics reset.
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandOn)), 0.0f);
                // Gain 5, frequency 777, Q 4, notch and slope 3 are the scrambled values, so
                // unused bands keep them.
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandGain)), 5.0f);
                EXPECT_NEAR (rawValue (p, bandId (b, bandFreq)), 777.0f, 0.01f);
                EXPECT_NEAR (rawValue (p, bandId (b, bandQ)), 4.0f, 1.0e-5f);
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandType)), (float) filterNotch);
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandSlope)), 3.0f);
                // Placement drops from the scrambled left back to 0.
                EXPECT_FLOAT_EQ (rawValue (p, bandId (b, bandChannel)), 0.0f);
            }

            // Skips the one dynamic band (preset 8, band 1), whose values
            // DeEssSwitchesOnItsDynamicBand checks instead.
            if (index != 8 || b != 1)
                expectDynamicSectionReset (p, b);
        }

        // Only band parameters change: the view properties stay.
        EXPECT_EQ ((int) p.parameters.state["uiWidth"], 1234);
    }
}

TEST (FactoryPresets, DeEssSwitchesOnItsDynamicBand)
{
    ZentrelAudioProcessor p;
    scramble (p);
    applyFactoryPreset (p.parameters, 8);

    // Band 0 of De-Ess is the 100 Hz high pass, band 1 the bell with dynamics on.
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandType)), (float) filterHighPass);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandFreq)), 100.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (1, bandType)), (float) filterBell);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (1, bandDyn)), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (1, bandDynThresh)), -30.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (1, bandDynRange)), -8.0f);
    EXPECT_NEAR (rawValue (p, bandId (1, bandDynAttack)), 2.0f, 1.0e-5f);
    EXPECT_NEAR (rawValue (p, bandId (1, bandDynRelease)), 60.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (1, bandDynSource)), 0.0f);

    // The snapshot reads the same parameters, so source 0 must come out as not external.
    const auto s = p.getBandSnapshot (1);
    EXPECT_TRUE (s.active && s.on && s.dyn && ! s.externalSource);
}

TEST (FactoryPresets, OutOfRangeIndexChangesNothing)
{
    ZentrelAudioProcessor p;
    scramble (p);
    p.setPresetName ("Mine");
    // Every parameter value before the calls; none may differ afterwards, and the name Mine must
    // stay.
    const auto before = allValues (p);

    // Minus one, one past the last of nine presets, and a far value; both entry points are tried
    // with each.
    for (int index : { -1, 9, 1000 })
    {
        applyFactoryPreset (p.parameters, index);
        p.loadFactoryPreset (index);
    }

    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getPresetName(), "Mine");
}

TEST (FactoryPresets, LoadingNamesTheState)
{
    ZentrelAudioProcessor p;
    // Index 5 is Warm; its first band is the 120 Hz low shelf.
    p.loadFactoryPreset (5);
    EXPECT_EQ (p.getPresetName(), "Warm");
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandFreq)), 120.0f);
}

TEST (FactoryPresets, OneUndoStepOfItsOwn)
{
    ZentrelAudioProcessor p;
    p.undoManager.beginNewTransaction ("Change gain");
    setParameter (p, bandId (0, bandGain), 6.0f);
    p.parameters.copyState();   // the parameter state records the edit when it flushes

    // Index 1 is Empty, so band 0 goes from active to inactive.
    p.loadFactoryPreset (1);
    p.parameters.copyState();
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandActive)), 0.0f);

    // Undo takes back the preset alone; the user's edit is the step before it.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandActive)), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 6.0f);

    // The second undo reaches the step before the preset and returns the gain to its default 0.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 0.0f);
}

TEST (FactoryPresets, EveryRowAsPublished)
{
    // freq, gain, q, shape, slope, placement per band, written out independently of the table.
    struct Row { float freq, gain, q; int type, slope, channel; };
    // Short local names let the rows below read like the published table.
    constexpr int bell = filterBell, lowShelf = filterLowShelf, highShelf = filterHighShelf,
                  highPass = filterHighPass, lowPass = filterLowPass;
    constexpr int stereo = channelStereo, mid = channelMid, side = channelSide;
    const std::vector<std::pair<const char*, std::vector<Row>>> expected {
        { "Default (6-Band)", { { 30, 0, 0.707f, lowShelf, 0, stereo }, { 100, 0, 0.707f, bell, 0, stereo },
                                { 500, 0, 0.707f, bell, 0, stereo }, { 2500, 0, 0.707f, bell, 0, stereo },
                                { 8000, 0, 0.707f, bell, 0, stereo }, { 12000, 0, 0.707f, highShelf, 0, stereo } } },
        { "Empty", {} },
        { "Vocal Presence", { { 80, 0, 0.7f, highPass, 1, stereo }, { 300, -3.5f, 1.1f, bell, 0, stereo },
                              { 3500, 4, 1.0f, bell, 0, stereo }, { 12000, 3, 0.7f, highShelf, 0, stereo } } },
        { "Bass Tighten", { { 30, 0, 0.7f, highPass, 2, stereo }, { 80, 2.5f, 1.0f, bell, 0, stereo },
                            { 250, -3, 1.2f, bell, 0, stereo } } },
        { "Bright Master", { { 40, 1.5f, 0.7f, lowShelf, 0, stereo }, { 3000, 1.5f, 0.8f, bell, 0, stereo },
                             { 14000, 2.5f, 0.7f, highShelf, 0, stereo } } },
        { "Warm", { { 120, 2, 0.7f, lowShelf, 0, stereo }, { 3000, -2, 1.0f, bell, 0, stereo },
                    { 9000, -2.5f, 0.7f, highShelf, 0, stereo } } },
        { "Telephone", { { 400, 0, 0.7f, highPass, 1, stereo }, { 3000, 0, 0.7f, lowPass, 1, stereo },
                         { 1200, 4, 1.2f, bell, 0, stereo } } },
        { "Wide Master", { { 90, -2, 0.8f, bell, 0, side }, { 200, 1, 0.7f, lowShelf, 0, mid },
                           { 9000, 2, 0.7f, highShelf, 0, side } } },
        { "De-Ess (Dynamic)", { { 100, 0, 0.7f, highPass, 0, stereo }, { 7000, 0, 3.0f, bell, 0, stereo } } },
    };

    const auto& presets = getFactoryPresets();
    ASSERT_EQ (presets.size(), expected.size());
    // Pins the numeric values of the types and placements, so the numbers in the rows mean what
    // their names say.
    EXPECT_EQ ((int) filterHighPass, 4);
    EXPECT_EQ ((int) filterLowPass, 5);
    EXPECT_EQ ((int) channelMid, 3);
    EXPECT_EQ ((int) channelSide, 4);

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& [name, rows] = expected[i];
        SCOPED_TRACE (name);
        EXPECT_EQ (presets[i].name, name);
        ASSERT_EQ (presets[i].bands.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
        {
            const auto& got = presets[i].bands[k];
            const auto& want = rows[k];
            // Exact comparison: each table entry must hold the same float literal as these rows,
            // not just a close one.
            EXPECT_EQ (got.freq, want.freq) << "band " << k;
            EXPECT_EQ (got.gain, want.gain) << "band " << k;
            EXPECT_EQ (got.q, want.q) << "band " << k;
            EXPECT_EQ (got.type, want.type) << "band " << k;
            EXPECT_EQ (got.slope, want.slope) << "band " << k;
            EXPECT_EQ (got.channel, want.channel) << "band " << k;
        }
    }

    ASSERT_EQ (getFactoryDynamicBands().size(), 1u);
    const auto& d = getFactoryDynamicBands()[0];
    EXPECT_EQ (d.preset, 8);
    EXPECT_EQ (d.band, 1);
    // The dynamic band's values are also checked exactly, including the negative range that lowers
    // the band.
    EXPECT_EQ (d.threshold, -30.0f);
    EXPECT_EQ (d.range, -8.0f);
    EXPECT_EQ (d.attack, 2.0f);
    EXPECT_EQ (d.release, 60.0f);
}

TEST (FactoryPresets, AnEditNotYetRecordedStaysInItsOwnUndoStep)
{
    // The parameter state records values on a timer: an edit made just before
    // the preset is chosen may not be in the history yet. Undoing the preset
    // must still leave that edit in place.
    ZentrelAudioProcessor p;
    p.undoManager.beginNewTransaction ("Change gain");
    setParameter (p, bandId (0, bandGain), 6.0f);

    // No copyState between the edit and the preset, so the gain change is still pending when the
    // preset loads.
    p.loadFactoryPreset (1);
    p.parameters.copyState();

    // The first undo must remove the preset and nothing more, leaving band 0 active with its 6 dB
    // gain.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandActive)), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 6.0f);

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 0.0f);
}

TEST (FactoryPresets, TheNextEditDoesNotTakeThePresetIntoItsUndoStep)
{
    ZentrelAudioProcessor p;
    // No copyState after the preset, so it is not yet in the history when the next edit begins.
    p.loadFactoryPreset (1);

    // The next edit opens its transaction before the parameter state has recorded the preset.
    p.undoManager.beginNewTransaction ("Change gain");
    setParameter (p, bandId (0, bandGain), 6.0f);
    p.parameters.copyState();

    // Undoing the edit must bring the gain back to 0 without also undoing the Empty preset.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandActive)), 0.0f) << "undoing the edit must leave the preset";

    // The second undo then removes the preset and brings band 0 back to active.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandActive)), 1.0f);
}

TEST (FactoryPresets, TheUndoStepIsNamedAndCarriesThePresetNameWithTheCurve)
{
    ZentrelAudioProcessor p;
    p.setPresetName ("Mine");
    // Values and name before any preset, the state the second undo must return to.
    const auto mine = allValues (p);

    p.loadFactoryPreset (5);   // Warm
    const auto warm = allValues (p);
    p.loadFactoryPreset (6);   // Telephone
    const auto telephone = allValues (p);
    p.parameters.copyState();

    // Each of the two loads adds one step with the same description.
    EXPECT_EQ (p.undoManager.getUndoDescriptions().joinIntoString ("|"), "Load preset|Load preset");

    struct Step { bool undo; const std::vector<float>& values; const char* name; };
    // Two undos walk back to Mine, then two redos forward to Telephone, so the name must follow
    // the values in both directions.
    const Step steps[] {
        { true,  warm,      "Warm" },
        { true,  mine,      "Mine" },
        { false, warm,      "Warm" },
        { false, telephone, "Telephone" },
    };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (step.undo ? p.undoManager.undo() : p.undoManager.redo());
        EXPECT_EQ (allValues (p), step.values) << step.name;
        EXPECT_EQ (p.getPresetName(), step.name);

        // The name is still the live state's plain property, as hosts and the
        // blob know it.
        EXPECT_EQ (stateTreeOf (p).getChildWithName (StateTreeIds::parameters)[StateTreeIds::presetName].toString(), step.name);
    }

    // The preset already loaded changes nothing and adds no step.
    p.loadFactoryPreset (6);
    // Flushes any pending change first, so a stray step would show in the count.
    p.parameters.copyState();
    EXPECT_EQ (p.undoManager.getUndoDescriptions().size(), 2);

    // A state load clears the history as before; the name stays what it loaded.
    juce::MemoryBlock blob;
    // Round trip through the saved state into a fresh processor, which must take the name along
    // and start with an empty history.
    p.getStateInformation (blob);
    ZentrelAudioProcessor q;
    q.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (q.getPresetName(), "Telephone");
    EXPECT_TRUE (nothingToUndo (q));
}
