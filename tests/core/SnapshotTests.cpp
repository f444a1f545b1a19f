/*
 * Tests the A/B snapshots. The processor holds two stored parameter trees, slotA and slotB, next
 * to the live parameters.state. storeSlot copies the live state into a slot, recallSlot copies a
 * slot into the live state, and switchToSlot stores the current slot before loading the other one.
 * The tests check that every copy is deep, that recall and switch leave nothing to undo, that
 * asking for the current slot changes nothing, and that the preset name and view properties travel
 * inside a snapshot.
 */
#include "tests/core/StateTestHelpers.h"

using namespace orlix::test;

namespace
{
    // Band 0's gain. Its default reads back as 0, which the tests use to tell an untouched
    // snapshot from an edited one.
    const auto gain0 = bandId (0, bandGain);

    float slotValue (const juce::ValueTree& slot, const juce::String& id)
    {
        // Reads the value stored in a PARAM child inside a snapshot, so it sees what the slot
        // holds rather than the live parameter.
        return (float) paramChild (slot, id)["value"];
    }

    // An edit the way the editor makes one: inside a named transaction, recorded when flushed.
    void userEdit (ZentrelAudioProcessor& p, const juce::String& id, float value)
    {
        p.undoManager.beginNewTransaction ("Change gain");
        setParameter (p, id, value);
        // copyState flushes the parameter values into the state tree, and that write is what the
        // undo manager records; without it the edit would leave nothing to undo.
        p.parameters.copyState();
    }
}

TEST (Snapshots, NewInstanceHoldsTwoSeparateDefaultSnapshots)
{
    ZentrelAudioProcessor p;
    EXPECT_TRUE (p.isSlotA());
    EXPECT_FALSE (p.legacyDynamicTiming.load());
    EXPECT_TRUE (p.slotA.isEquivalentTo (p.parameters.copyState()));
    EXPECT_TRUE (p.slotB.isEquivalentTo (p.slotA));
    // ValueTree == compares identity, so these checks show the two snapshots and the live state
    // are three separate trees even though their contents match.
    EXPECT_FALSE (p.slotA == p.slotB);
    EXPECT_FALSE (p.slotA == p.parameters.state);
}

TEST (Snapshots, StoreAndRecallAreDeepCopies)
{
    ZentrelAudioProcessor p;
    setParameter (p, gain0, 2.0f);
    // false picks A and true picks B, as the slotA reads below show.
    p.storeSlot (false);
    EXPECT_FLOAT_EQ (slotValue (p.slotA, gain0), 2.0f);

    // Storing copies: editing the live state afterwards leaves the snapshot alone.
    userEdit (p, gain0, 9.0f);
    EXPECT_FLOAT_EQ (slotValue (p.slotA, gain0), 2.0f);

    p.recallSlot (false);
    EXPECT_FLOAT_EQ (rawValue (p, gain0), 2.0f);
    EXPECT_TRUE (p.isSlotA());
    EXPECT_TRUE (nothingToUndo (p));

    // Recalling copies too: the live state keeps no link to the snapshot.
    userEdit (p, gain0, -4.0f);
    EXPECT_FLOAT_EQ (slotValue (p.slotA, gain0), 2.0f);
    EXPECT_FALSE (p.parameters.state == p.slotA);

    p.recallSlot (true);
    // B was never stored, so recalling it gives the default 0.
    EXPECT_FLOAT_EQ (rawValue (p, gain0), 0.0f);
    EXPECT_FALSE (p.isSlotA());
    EXPECT_TRUE (nothingToUndo (p));
}

TEST (Snapshots, SwitchKeepsTheEditsOfBothSlots)
{
    ZentrelAudioProcessor p;
    userEdit (p, gain0, 3.0f);                    // edit A

    // Returns true when it changed slots; the live state goes into A before B is loaded.
    EXPECT_TRUE (p.switchToSlot (true));          // A stored, B (defaults) loaded
    EXPECT_FALSE (p.isSlotA());
    EXPECT_FLOAT_EQ (rawValue (p, gain0), 0.0f);
    EXPECT_TRUE (nothingToUndo (p));

    userEdit (p, gain0, -5.0f);                   // edit B
    EXPECT_TRUE (p.switchToSlot (false));
    EXPECT_FLOAT_EQ (rawValue (p, gain0), 3.0f);
    EXPECT_TRUE (p.isSlotA());

    EXPECT_TRUE (p.switchToSlot (true));
    EXPECT_FLOAT_EQ (rawValue (p, gain0), -5.0f);
    EXPECT_TRUE (nothingToUndo (p));
}

TEST (Snapshots, SwitchingToTheCurrentSlotDoesNothing)
{
    for (bool onB : { false, true })
    {
        SCOPED_TRACE (onB ? "on B" : "on A");
        ZentrelAudioProcessor p;
        setParameter (p, gain0, 1.0f);
        // B gets a value that differs from both the default and the later edit, so any unwanted
        // reload would show in the live value.
        p.storeSlot (true);
        if (onB)
            ASSERT_TRUE (p.switchToSlot (true));

        userEdit (p, gain0, 6.0f);
        const auto slotA = p.slotA.createCopy();
        const auto slotB = p.slotB.createCopy();

        // Asking for the slot that is already current returns false and stores nothing, loads
        // nothing and keeps the pending undo step, unlike a real switch.
        EXPECT_FALSE (p.switchToSlot (onB));

        EXPECT_FLOAT_EQ (rawValue (p, gain0), 6.0f);
        EXPECT_EQ (p.isSlotA(), ! onB);
        EXPECT_TRUE (p.slotA.isEquivalentTo (slotA));
        EXPECT_TRUE (p.slotB.isEquivalentTo (slotB));
        EXPECT_TRUE (p.undoManager.canUndo());
    }
}

TEST (Snapshots, SnapshotsCarryViewPropertiesAndPresetName)
{
    ZentrelAudioProcessor p;
    EXPECT_EQ (p.getPresetName(), "");

    p.setPresetName ("Warm");
    // Set without an undo manager, so this view property changes no history; it still travels
    // inside the stored snapshot.
    p.parameters.state.setProperty ("uiWidth", 1400, nullptr);
    p.storeSlot (true);
    p.setPresetName ("Other");
    p.parameters.state.setProperty ("uiWidth", 900, nullptr);

    p.recallSlot (true);
    EXPECT_EQ (p.getPresetName(), "Warm");
    EXPECT_EQ ((int) p.parameters.state["uiWidth"], 1400);
    EXPECT_TRUE (nothingToUndo (p));
}

TEST (PresetName, WrittenWithoutUndoAndKeptInTheBlob)
{
    ZentrelAudioProcessor p;
    p.setPresetName ("Warm");
    EXPECT_EQ (p.getPresetName(), "Warm");
    EXPECT_TRUE (nothingToUndo (p));

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    ZentrelAudioProcessor restored;
    load (restored, blob);
    EXPECT_EQ (restored.getPresetName(), "Warm");
}
