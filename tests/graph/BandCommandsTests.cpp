/*
 * Tests for the band editing commands, the band context menu and the pure helpers that pick, step
 * and clamp bands. Each test sets band slots through the fixture's activate, set and settle
 * helpers, runs one or more commands, then checks the parameter values, the order of recorded
 * writes and gestures, and the undo history names. history() lists the newest transaction first,
 * so expected arrays read backwards in time. The menu tests look items up by id or by flattened
 * text, because sub-menu items are checked as well as top-level ones.
 */
#include "graph/BandCommands.h"
#include "tests/graph/support/GraphTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using namespace zentrel::ui;

    struct BandCommandsTest : testing::Test, orlix::test::ProcessorFixture
    {
        // Base classes are built before members, so the processor and table already exist when the
        // commands object takes references to them.
        BandCommands commands { processor.parameters, table, processor.undoManager };

        // Runs after every test, so each command must close exactly the gestures it opens,
        // including on paths that write nothing.
        void TearDown() override
        {
            EXPECT_TRUE (recorder.balanced()) << "a change gesture was left open or ended twice";
        }
    };

    // Flattens the whole menu, sub-menus included, in display order: a sub-menu's header comes
    // before its items, and separators show up as empty strings.
    std::vector<juce::String> texts (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> result;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            result.push_back (it.getItem().text);
        return result;
    }

    // The pointer refers into the menu, so it is valid only while that menu lives; nullptr when no
    // item at any depth has the id.
    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return &it.getItem();
        return nullptr;
    }

    // The keys as the platform names them: the Mac's signs there, words on
    // Linux and Windows, where the command modifier is Ctrl.
   #if JUCE_MAC
    const juce::String removeText = juce::String (juce::CharPointer_UTF8 ("Remove band   \xe2\x8c\xab"));
    const juce::String undoKeys = juce::String (juce::CharPointer_UTF8 ("   \xe2\x8c\x98Z"));
    const juce::String redoKeys = juce::String (juce::CharPointer_UTF8 ("   \xe2\x87\xa7\xe2\x8c\x98Z"));
   #else
    // Item text is the label, three spaces, then the key names, and the menu tests compare the
    // whole string.
    const juce::String removeText = "Remove band   Delete";
    const juce::String undoKeys = "   Ctrl+Z";
    const juce::String redoKeys = "   Ctrl+Shift+Z";
   #endif
}

TEST_F (BandCommandsTest, AddTakesTheFirstFreeSlotWritesActiveLastAndKeepsTheSlotsDynamicSettings)
{
    activate ({ 0, 1, 2, 3, 4 });
    set (2, "dynThresh", -40.0f);
    set (2, "dynRange", -9.0f);
    set (2, "dynAttack", 33.0f);
    set (2, "dynRelease", 500.0f);
    set (2, "type", 4.0f);
    set (2, "dyn", 1.0f);
    settle();

    // With slots 0 to 4 active, 5 is the lowest inactive slot.
    EXPECT_EQ (commands.addBand (2500.0, 4.0f, false), 5);
    EXPECT_EQ (value (5, "active"), 1.0f);
    ASSERT_FALSE (recorder.writes.empty());
    EXPECT_EQ (recorder.writes.back(), parameter (5, "active")->getParameterIndex());

    // Removal only clears active, which is why slot 2 keeps the dynamic values set above for the
    // re-add to find.
    commands.removeBand (2);
    EXPECT_EQ (value (2, "active"), 0.0f);
    EXPECT_FLOAT_EQ (value (2, "dynThresh"), -40.0f) << "removal leaves the other values alone";

    // Clears the recorder so the write and gesture checks below count only the second add.
    recorder.clear();
    // Slot 2 is now the lowest free slot. Frequency, gain, shape, slope, channel and source are
    // overwritten (type 4 becomes 0), while the four dynamic settings keep their earlier values.
    EXPECT_EQ (commands.addBand (440.0, -6.0f, true), 2);
    EXPECT_NEAR (value (2, "freq"), 440.0f, 0.5f);
    EXPECT_NEAR (value (2, "gain"), -6.0f, 0.01f);
    EXPECT_NEAR (value (2, "q"), 0.707f, 0.001f);
    EXPECT_EQ (value (2, "type"), 0.0f);
    EXPECT_EQ (value (2, "slope"), 0.0f);
    EXPECT_EQ (value (2, "channel"), 0.0f);
    EXPECT_EQ (value (2, "dyn"), 1.0f);
    EXPECT_EQ (value (2, "dynSource"), 0.0f);
    EXPECT_EQ (value (2, "on"), 1.0f);
    EXPECT_FLOAT_EQ (value (2, "dynThresh"), -40.0f);
    EXPECT_FLOAT_EQ (value (2, "dynRange"), -9.0f);
    EXPECT_FLOAT_EQ (value (2, "dynAttack"), 33.0f);
    EXPECT_FLOAT_EQ (value (2, "dynRelease"), 500.0f);
    EXPECT_EQ (recorder.writes.back(), parameter (2, "active")->getParameterIndex());

    // One gesture per write.
    for (auto* suffix : { "freq", "gain", "q", "type", "slope", "channel", "dyn", "dynSource", "on", "active" })
        EXPECT_EQ (recorder.beginsOf (parameter (2, suffix)), 1) << suffix;

    EXPECT_EQ (history(), juce::StringArray ({ "Add band", "Remove band", "Add band" }));
}

TEST_F (BandCommandsTest, AddWithEveryBandInUseChangesNothingAndOpensNoTransaction)
{
    // All 24 slots are in use, so no free slot exists.
    activate ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 });
    // An earlier transaction lets the test show that the failed add leaves the history and the
    // gesture count at exactly this one.
    commands.changeValue (transactionNames::changeQ, 3, "q", 2.0f);

    EXPECT_EQ (commands.addBand (1000.0, 0.0f, false), -1);
    EXPECT_EQ (history(), juce::StringArray ({ "Change Q" }));
    EXPECT_TRUE (recorder.begins.size() == 1u);

    // Band -1 is empty space; the add item is still listed but disabled when no slot is free.
    const auto menu = buildBandMenu ({ table, processor.undoManager, -1, true });
    ASSERT_NE (findItem (menu, bandMenuIds::addBand), nullptr);
    EXPECT_FALSE (findItem (menu, bandMenuIds::addBand)->isEnabled);
}

TEST_F (BandCommandsTest, NearestRemainingBandLooksBelowBeforeAbove)
{
    struct Case { std::initializer_list<int> active; int removed; int expected; };
    // Traced: removing 4 from {3,4,5} gives 3 before 5; from {4,5,9} nothing is below, so 5;
    // removing 0 from {0,23} searches all the way up to 23; 23 in the last case was never active,
    // and 22 is the answer.
    const Case cases[] {
        { { 3, 4, 5 }, 4, 3 },
        { { 4, 5, 9 }, 4, 5 },
        { { 4 }, 4, -1 },
        { { 0, 23 }, 0, 23 },
        { { 1, 2, 22 }, 23, 22 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from its own active set, so earlier removals do not carry over.
        activate (c.active);
        commands.removeBand (c.removed);
        EXPECT_EQ (findNearestActiveBand (table, c.removed), c.expected) << "removed " << c.removed;
    }
}

TEST_F (BandCommandsTest, StepActiveBandWrapsBothWaysAndStartsFromTheFirstWhenTheSelectionIsNotActive)
{
    activate ({ 2, 5, 9 });
    // Forward from 5 gives 9, and forward from 9 wraps to 2; backward from 2 wraps to 9.
    EXPECT_EQ (stepActiveBand (table, 5, 1), 9);
    EXPECT_EQ (stepActiveBand (table, 9, 1), 2);
    EXPECT_EQ (stepActiveBand (table, 2, -1), 9);
    // An inactive selection counts as the first active band, 2, before the step: +1 gives 5, -1
    // wraps to 9, and 7 also gives 5.
    EXPECT_EQ (stepActiveBand (table, -1, 1), 5);
    EXPECT_EQ (stepActiveBand (table, -1, -1), 9);
    EXPECT_EQ (stepActiveBand (table, 7, 1), 5);

    activate ({ 6 });
    EXPECT_EQ (stepActiveBand (table, -1, 1), 6);

    // With no active band, any step gives -1.
    activate ({});
    EXPECT_EQ (stepActiveBand (table, 3, 1), -1);
}

TEST_F (BandCommandsTest, NudgeStepsByModifierAndClampsToTheParameterAndTheEditCeiling)
{
    struct Case { int freqSteps, gainSteps; juce::ModifierKeys mods; float gain0, freq0; double rate; float gain, freq; };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto cmd = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto both = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier);
    // Steps traced from these cases: gain moves 0.5 dB, 0.1 with Shift and 3 with the command key,
    // so 28 + 3 is clamped to 30. Frequency is multiplied by 1.0059, 1.0005 or 1.0595 per step. At
    // 44.1 kHz, 20900 x 1.0595 is about 22143, which is capped at 0.95 x 22050 = 20947.5, and 10 /
    // 1.0595 stays at the 10 Hz floor.
    const Case cases[] {
        { 0, 1, {}, 0.0f, 1000.0f, 48000.0, 0.5f, 1000.0f },
        { 0, -2, shift, 1.0f, 1000.0f, 48000.0, 0.8f, 1000.0f },
        { 0, 1, cmd, 28.0f, 1000.0f, 48000.0, 30.0f, 1000.0f },                         // the parameter's limit, not 31
        { 0, 1, both, 0.0f, 1000.0f, 48000.0, 0.1f, 1000.0f },                          // Shift wins
        { 12, 0, {}, 0.0f, 1000.0f, 48000.0, 0.0f, 1000.0f * std::pow (1.0059f, 12.0f) },
        { 1, 0, cmd, 0.0f, 440.0f, 48000.0, 0.0f, 440.0f * 1.0595f },
        { -3, 0, shift, 0.0f, 1000.0f, 48000.0, 0.0f, 1000.0f * std::pow (1.0005f, -3.0f) },
        { 1, 0, cmd, 0.0f, 20900.0f, 44100.0, 0.0f, 20947.5f },                           // 0.95 x Nyquist
        { -1, 0, cmd, 0.0f, 10.0f, 44100.0, 0.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        activate ({ 3 });
        set (3, "gain", c.gain0);
        set (3, "freq", c.freq0);
        settle();

        // nudgeBand returns true for an active band even when clamping leaves every value
        // unchanged.
        EXPECT_TRUE (commands.nudgeBand (3, c.freqSteps, c.gainSteps, c.mods, c.rate));
        EXPECT_NEAR (value (3, "gain"), c.gain, 0.006f) << c.gainSteps << " " << c.mods.getRawFlags();
        EXPECT_NEAR (value (3, "freq"), c.freq, c.freq * 2.0e-4f) << c.freqSteps << " " << c.mods.getRawFlags();
        // A transaction is expected only when a value moved, so the 10 Hz case must leave the
        // history empty.
        EXPECT_EQ (history(), c.gain != c.gain0 || c.freq != c.freq0 ? juce::StringArray ({ "Nudge band" }) : juce::StringArray());
    }

    // An inactive band is left alone, without a transaction.
    activate ({ 4 });
    // Slot 3 is inactive once only 4 is active, so the nudge returns false before any write.
    EXPECT_FALSE (commands.nudgeBand (3, 1, 1, {}, 48000.0));
    EXPECT_TRUE (history().isEmpty());
    EXPECT_TRUE (recorder.writes.empty());
}

TEST_F (BandCommandsTest, ToggleResetAndChoiceChangesWriteWhatTheyNameUnderTheirOwnTransaction)
{
    activate ({ 1 });
    set (1, "type", 4.0f);
    set (1, "slope", 3.0f);
    set (1, "freq", 250.0f);
    set (1, "gain", 7.0f);
    set (1, "q", 3.0f);
    set (1, "channel", 2.0f);
    set (1, "dyn", 1.0f);
    set (1, "dynSource", 1.0f);
    set (1, "dynRange", -6.0f);
    set (1, "on", 0.0f);
    settle();

    // Slot 2 is inactive, so the toggle refuses it.
    EXPECT_FALSE (commands.toggleBand (2));
    EXPECT_TRUE (commands.toggleBand (1));
    EXPECT_EQ (value (1, "on"), 1.0f);

    // Reset restores gain, Q, channel, dynamic flag, source and on, but keeps shape, slope,
    // frequency and the dynamic range set above.
    commands.resetBand (1);
    EXPECT_EQ (value (1, "gain"), 0.0f);
    EXPECT_NEAR (value (1, "q"), 0.707f, 0.001f);
    EXPECT_EQ (value (1, "channel"), 0.0f);
    EXPECT_EQ (value (1, "dyn"), 0.0f);
    EXPECT_EQ (value (1, "dynSource"), 0.0f);
    EXPECT_EQ (value (1, "on"), 1.0f);
    EXPECT_EQ (value (1, "type"), 4.0f);
    EXPECT_EQ (value (1, "slope"), 3.0f);
    EXPECT_NEAR (value (1, "freq"), 250.0f, 0.1f);
    EXPECT_FLOAT_EQ (value (1, "dynRange"), -6.0f);

    commands.toggleDynamic (1);
    EXPECT_EQ (value (1, "dyn"), 1.0f);
    commands.changeValue (transactionNames::changeShape, 1, "type", 2.0f);
    // Five slopes are offered (indices 0 to 4), so 9 is stored as 4.
    commands.changeValue (transactionNames::changeSlope, 1, "slope", 9.0f);   // clamped to the last slope
    commands.changeValue (transactionNames::changePlacement, 1, "channel", 4.0f);
    commands.changeValue (transactionNames::changeDynamicSource, 1, "dynSource", 1.0f);
    EXPECT_EQ (value (1, "type"), 2.0f);
    EXPECT_EQ (value (1, "slope"), 4.0f);
    EXPECT_EQ (value (1, "channel"), 4.0f);
    EXPECT_EQ (value (1, "dynSource"), 1.0f);

    // Newest first: the last change made, the source, heads the list.
    EXPECT_EQ (history(), juce::StringArray ({ "Change dynamic source", "Change placement", "Change slope", "Change shape",
                                               "Toggle dynamic", "Reset band", "Toggle band" }));
}

TEST_F (BandCommandsTest, EachEditStaysInItsOwnTransactionAndUndoRightAfterAnEditRevertsThatEdit)
{
    // Nothing pumps the message loop here, so the parameter state's timer
    // never copies values into the tree on its own: without a flush before
    // each new transaction, the nudge would be recorded under "Toggle band"
    // and the first undo would revert both.
    activate ({ 0 });
    set (0, "gain", 2.0f);
    settle();

    // Two plain gain steps of 0.5 dB take 2 to 3 dB.
    commands.nudgeBand (0, 0, 2, {}, 48000.0);
    commands.toggleBand (0);
    EXPECT_EQ (value (0, "on"), 0.0f);

    // The first undo reverts only the toggle; the gain stays at 3 dB, which it would not if both
    // shared a transaction.
    EXPECT_TRUE (commands.undo());
    EXPECT_EQ (value (0, "on"), 1.0f);
    EXPECT_NEAR (value (0, "gain"), 3.0f, 0.006f);

    EXPECT_TRUE (commands.undo());
    EXPECT_NEAR (value (0, "gain"), 2.0f, 0.006f);
    // The activate and set calls made no transaction, so after two undos nothing is left.
    EXPECT_FALSE (commands.undo());

    EXPECT_TRUE (commands.redo());
    EXPECT_NEAR (value (0, "gain"), 3.0f, 0.006f);
    EXPECT_EQ (value (0, "on"), 1.0f);
    EXPECT_TRUE (commands.redo());
    EXPECT_EQ (value (0, "on"), 0.0f);
    EXPECT_FALSE (commands.redo());
}

TEST_F (BandCommandsTest, MenuOfAnActiveBandOffersItsChoicesTickedAndDisablesDynamicOnPassAndNotchShapes)
{
    activate ({ 0, 2, 7 });
    set (7, "type", 4.0f);
    set (7, "slope", 2.0f);
    set (7, "channel", 3.0f);
    set (2, "dyn", 1.0f);
    set (2, "on", 0.0f);
    settle();

    // Slot 7 is the third active slot (after 0 and 2), hence the title "Band 3"; type 4 is High
    // Pass, so Slope is listed.
    const auto pass = buildBandMenu ({ table, processor.undoManager, 7, true });
    EXPECT_EQ (texts (pass), (std::vector<juce::String> {
        "Band 3", "Shape", "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass",
        "Slope", "12 dB/oct", "24 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct",
        "Stereo placement", "Stereo", "Left", "Right", "Mid", "Side", "",
        "Dynamic", "Dynamic source", "Internal", "External sidechain",
        "Bypass band", "Reset band", removeText, "", "Undo " + undoKeys, "Redo " + redoKeys }));

    // Ids are a base per group plus the stored index: shape 100 + 4, slope 200 + 2, placement 300
    // + 3, source 500 + 0.
    for (int id : { 104, 202, 303, 500 })
        EXPECT_TRUE (findItem (pass, id)->isTicked) << id;
    for (int id : { 100, 105, 200, 204, 300, 501, 401 })
        EXPECT_FALSE (findItem (pass, id)->isTicked) << id;
    // Undo and redo are disabled because only set calls, not transactions, have happened so far.
    EXPECT_FALSE (findItem (pass, bandMenuIds::toggleDynamic)->isEnabled);
    EXPECT_FALSE (findItem (pass, bandMenuIds::undo)->isEnabled);
    EXPECT_FALSE (findItem (pass, bandMenuIds::redo)->isEnabled);

    // A bell: no slope, dynamic enabled and ticked, "Enable band" when off;
    // without a sidechain bus no source sub-menu.
    const auto bell = buildBandMenu ({ table, processor.undoManager, 2, false });
    // Slot 2 is the second active slot, hence "Band 2"; it is switched off, so the toggle item
    // reads "Enable band".
    const auto bellTexts = texts (bell);
    EXPECT_EQ (bellTexts.front(), "Band 2");
    EXPECT_EQ (std::count (bellTexts.begin(), bellTexts.end(), "Slope"), 0);
    EXPECT_EQ (std::count (bellTexts.begin(), bellTexts.end(), "Dynamic source"), 0);
    EXPECT_EQ (findItem (bell, bandMenuIds::toggleBand)->text, "Enable band");
    EXPECT_TRUE (findItem (bell, bandMenuIds::toggleDynamic)->isEnabled);
    EXPECT_TRUE (findItem (bell, bandMenuIds::toggleDynamic)->isTicked);

    // Type 3 is Notch, which disables the dynamic item just as the pass shape did.
    set (2, "type", 3.0f);
    EXPECT_FALSE (findItem (buildBandMenu ({ table, processor.undoManager, 2, true }), bandMenuIds::toggleDynamic)->isEnabled);

    // Where nothing can feed the sidechain (the standalone program), the
    // external source is shown but cannot be chosen; the internal one can.
    for (const auto connectable : { true, false })
    {
        // The fifth field only decides whether the external source item can be chosen.
        const auto menu = buildBandMenu ({ table, processor.undoManager, 0, true, connectable });
        EXPECT_TRUE (findItem (menu, bandMenuIds::dynamicSourceBase)->isEnabled);
        EXPECT_EQ (findItem (menu, bandMenuIds::dynamicSourceBase + 1)->isEnabled, connectable);
    }
}

TEST_F (BandCommandsTest, MenuOfEmptySpaceOrAnInactiveBandOffersOnlyAddingAndTheHistory)
{
    activate ({ 0 });

    // -1 is empty space and 5 is an inactive slot; both get the same short menu.
    for (int band : { -1, 5 })
    {
        const auto menu = buildBandMenu ({ table, processor.undoManager, band, true });
        EXPECT_EQ (texts (menu), (std::vector<juce::String> { "Add band here", "", "Undo " + undoKeys, "Redo " + redoKeys }));
        EXPECT_TRUE (findItem (menu, bandMenuIds::addBand)->isEnabled);
    }
}

TEST_F (BandCommandsTest, UndoAndRedoItemsNameTheirTransactions)
{
    activate ({ 0 });
    // Opened by hand, so the flush below is needed for the frequency change to be recorded under
    // this name.
    commands.beginUndoTransaction (transactionNames::moveBand);
    set (0, "freq", 300.0f);
    commands.flushParameterState();

    auto menu = buildBandMenu ({ table, processor.undoManager, 0, true });
    EXPECT_EQ (findItem (menu, bandMenuIds::undo)->text, "Undo Move band" + undoKeys);
    EXPECT_TRUE (findItem (menu, bandMenuIds::undo)->isEnabled);
    EXPECT_EQ (findItem (menu, bandMenuIds::redo)->text, "Redo " + redoKeys);

    // Once undone, the name moves from the undo item to the redo item, and the undo item falls
    // back to bare keys.
    commands.undo();
    menu = buildBandMenu ({ table, processor.undoManager, 0, true });
    EXPECT_EQ (findItem (menu, bandMenuIds::undo)->text, "Undo " + undoKeys);
    EXPECT_FALSE (findItem (menu, bandMenuIds::undo)->isEnabled);
    EXPECT_EQ (findItem (menu, bandMenuIds::redo)->text, "Redo Move band" + redoKeys);
    EXPECT_TRUE (findItem (menu, bandMenuIds::redo)->isEnabled);
}

TEST (BandEditMaths, FrequencyEditsStayBetween10HzAndNinetyFivePercentOfNyquist)
{
    // 0.95 x 22050 = 20947.5; at 96 kHz the ceiling is 45600, so 30000 and 44000 pass unchanged,
    // and 5 Hz rises to the 10 Hz floor.
    EXPECT_DOUBLE_EQ (clampEditFrequency (30000.0, 44100.0), 20947.5);
    EXPECT_DOUBLE_EQ (clampEditFrequency (30000.0, 96000.0), 30000.0);
    EXPECT_DOUBLE_EQ (clampEditFrequency (44000.0, 96000.0), 44000.0);
    EXPECT_DOUBLE_EQ (clampEditFrequency (5.0, 44100.0), 10.0);
}
