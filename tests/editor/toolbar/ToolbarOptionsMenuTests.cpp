/*
 * Tests the toolbar's options menu: the items it builds from the parameters and the state tree,
 * what each result id does when passed to handleOptionsMenuResult, and the dialog for a custom
 * mono-maker frequency. walkMenu flattens a menu into entries with a submenu path, which describe
 * turns into text lines for comparison. Parameter items must change their parameter within one
 * begin/end gesture, display items write the state tree without undo and call the display-changed
 * hook, and unknown ids leave everything alone. The last tests check that an open dialog or menu
 * goes away with the toolbar.
 */
#include "tests/editor/toolbar/ToolbarTestSupport.h"

#include "editor/DisplaySettings.h"

using namespace orlix::test;
using zentrel::ui::Toolbar;

namespace
{
    // One line per entry, prefixed by its submenu path: separators end in "---", submenu headers
    // in " >", items carry "#id", then " *" when ticked and " (off)" when disabled, so the ticked
    // 120 Hz item gives "Mono-maker frequency/120 Hz #805 *".
    juce::StringArray describe (const std::vector<MenuEntry>& entries)
    {
        juce::StringArray lines;
        for (const auto& e : entries)
        {
            if (e.separator)
                lines.add (e.path + "---");
            else if (e.hasSubMenu)
                lines.add (e.path + e.text + " >");
            else
                lines.add (e.path + e.text + " #" + juce::String (e.id) + (e.ticked ? " *" : "") + (e.enabled ? "" : " (off)"));
        }
        return lines;
    }
}

TEST_F (ToolbarFixture, OptionsMenuWithDefaults)
{
    // The list is also the map of result ids: 100s quality, 200s curve range, 300s analyzer range,
    // 400s tilt, 500s speed, 600s resolution, 700 to 704 toggles, 799 the custom frequency, 800 to
    // 811 the preset frequencies. Joined into one string, a failure shows the whole menu.
    const juce::StringArray expected {
        "Quality >",
        "Quality/Zero Latency #100 *",
        "Quality/2x Oversampled #101",
        "Quality/4x Oversampled #102",
        "Proportional Q #700",
        "Auto gain #701",
        "Mono below 120 Hz #702",
        "Mono-maker frequency >",
        "Mono-maker frequency/30 Hz #800",
        "Mono-maker frequency/40 Hz #801",
        "Mono-maker frequency/60 Hz #802",
        "Mono-maker frequency/80 Hz #803",
        "Mono-maker frequency/100 Hz #804",
        "Mono-maker frequency/120 Hz #805 *",
        "Mono-maker frequency/150 Hz #806",
        "Mono-maker frequency/200 Hz #807",
        "Mono-maker frequency/250 Hz #808",
        "Mono-maker frequency/300 Hz #809",
        "Mono-maker frequency/400 Hz #810",
        "Mono-maker frequency/500 Hz #811",
        "Mono-maker frequency/---",
        "Mono-maker frequency/Other... #799",
        "---",
        "Curve range >",
        "Curve range/3 dB #200",
        "Curve range/6 dB #201",
        "Curve range/12 dB #202",
        "Curve range/18 dB #203 *",
        "Curve range/30 dB #204",
        "Analyzer >",
        "Analyzer/Show pre and post together #703",
        "Analyzer/Freeze #704",
        "Analyzer/---",
        "Analyzer/Range >",
        "Analyzer/Range/60 dB #300",
        "Analyzer/Range/90 dB #301 *",
        "Analyzer/Range/120 dB #302",
        "Analyzer/Tilt >",
        "Analyzer/Tilt/None #400",
        "Analyzer/Tilt/3.0 dB/oct #401",
        "Analyzer/Tilt/4.5 dB/oct #402 *",
        "Analyzer/Tilt/6.0 dB/oct #403",
        "Analyzer/Speed >",
        "Analyzer/Speed/Slow #500",
        "Analyzer/Speed/Medium #501 *",
        "Analyzer/Speed/Fast #502",
        "Analyzer/Resolution >",
        "Analyzer/Resolution/Low (4096) #600",
        "Analyzer/Resolution/Medium (8192) #601 *",
        "Analyzer/Resolution/High (16384) #602",
    };

    EXPECT_EQ (describe (walkMenu (toolbar->buildOptionsMenu())).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST_F (ToolbarFixture, OptionsMenuTicksFollowTheState)
{
    // Every setting moves off its default, so each tick below must come from the state:
    // dispRangeDb 0 ticks #200 where the default ticks #203.
    set ("quality", 2.0f);
    set ("propQ", 1.0f);
    set ("autoGain", 1.0f);
    set ("monoOn", 1.0f);
    auto& tree = parameters.state;
    tree.setProperty ("dispRangeDb", 0, nullptr);
    tree.setProperty ("anaRangeDb", 2, nullptr);
    tree.setProperty ("anaTilt", 0, nullptr);
    tree.setProperty ("anaSpeed", 2, nullptr);
    tree.setProperty ("anaRes", 0, nullptr);
    tree.setProperty ("anaShowBoth", true, nullptr);
    tree.setProperty ("anaFreeze", true, nullptr);

    const auto entries = walkMenu (toolbar->buildOptionsMenu());

    for (const auto id : { 102, 700, 701, 702, 200, 302, 400, 502, 600, 703, 704 })
    {
        const auto* entry = findEntry (entries, id);
        ASSERT_NE (entry, nullptr) << id;
        EXPECT_TRUE (entry->ticked) << id;
    }

    // Each tick of the defaults has moved, so no group ticks two items.
    for (const auto id : { 100, 101, 203, 301, 402, 501, 601 })
        EXPECT_FALSE (findEntry (entries, id)->ticked) << id;

    for (const auto& e : entries)
        EXPECT_TRUE (e.enabled) << e.text;
}

TEST_F (ToolbarFixture, MonoFrequencyItemsFollowTheRoundedFrequency)
{
    // The text rounds to whole Hz, so 132.6 reads as 133. A value matching a preset (120 is #805,
    // 30 is #800) ticks that preset and leaves "Other..." plain; any other value puts the tick and
    // the number on "Other (n Hz)..."; tickedChoice -1 means no preset is ticked.
    struct Case { float hz; const char* monoText; const char* otherText; bool otherTicked; int tickedChoice; };

    for (const auto& c : { Case { 120.0f, "Mono below 120 Hz", "Other...", false, 805 },
                           Case { 133.0f, "Mono below 133 Hz", "Other (133 Hz)...", true, -1 },
                           Case { 132.6f, "Mono below 133 Hz", "Other (133 Hz)...", true, -1 },
                           Case { 30.0f, "Mono below 30 Hz", "Other...", false, 800 } })
    {
        SCOPED_TRACE (c.hz);
        set ("monoFreq", c.hz);
        const auto entries = walkMenu (toolbar->buildOptionsMenu());

        EXPECT_EQ (findEntry (entries, 702)->text, c.monoText);
        EXPECT_EQ (findEntry (entries, 799)->text, c.otherText);
        EXPECT_EQ (findEntry (entries, 799)->ticked, c.otherTicked);

        // All twelve presets are checked, so exactly the expected one, or none, carries the tick.
        for (int id = 800; id <= 811; ++id)
            EXPECT_EQ (findEntry (entries, id)->ticked, id == c.tickedChoice) << id;
    }
}

TEST_F (ToolbarFixture, EditorItemsComeLastAfterASeparator)
{
    // Items the editor adds through this hook must follow the toolbar's own.
    toolbar->onBuildOptionsMenu = [] (juce::PopupMenu& menu)
    {
        menu.addSectionHeader ("OPTIONS");
        menu.addItem (0x4c330001, "Show tooltips");
    };

    const auto entries = walkMenu (toolbar->buildOptionsMenu());
    std::vector<MenuEntry> top;
    for (const auto& e : entries)
        if (e.path.isEmpty())
            top.push_back (e);

    // Among top-level entries only (empty path), the last three must be the separator, the header
    // and the item.
    ASSERT_GE (top.size(), 3u);
    EXPECT_TRUE (top[top.size() - 3].separator);
    EXPECT_EQ (top[top.size() - 2].text, "OPTIONS");
    EXPECT_EQ (top.back().text, "Show tooltips");

    // Their ids are not the toolbar's: choosing one changes nothing here.
    const auto before = parameters.copyState().toXmlString();
    toolbar->handleOptionsMenuResult (0x4c330001);
    EXPECT_EQ (parameters.copyState().toXmlString(), before);
}

TEST_F (ToolbarFixture, ParameterItemsAreHostGestures)
{
    struct Case { int id; const char* parameterId; float expected; };

    // The cases run in order on the same parameters, so the repeated 700 first turns propQ on and
    // then off: toggle ids flip the current value.
    for (const auto& c : { Case { 101, "quality", 1.0f }, Case { 102, "quality", 2.0f }, Case { 100, "quality", 0.0f },
                           Case { 700, "propQ", 1.0f }, Case { 700, "propQ", 0.0f },
                           Case { 701, "autoGain", 1.0f }, Case { 701, "autoGain", 0.0f },
                           Case { 702, "monoOn", 1.0f }, Case { 702, "monoOn", 0.0f } })
    {
        SCOPED_TRACE (c.id);

        // Listens to the one parameter directly, so exactly one begin and one end are required per
        // menu result.
        struct GestureCounter : juce::AudioProcessorParameter::Listener
        {
            int begins = 0, ends = 0;
            void parameterValueChanged (int, float) override {}
            void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        } counter;

        auto& p = parameter (c.parameterId);
        p.addListener (&counter);
        toolbar->handleOptionsMenuResult (c.id);
        p.removeListener (&counter);

        EXPECT_FLOAT_EQ (value (c.parameterId), c.expected);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
    }

    // The display-changed hook is for display items only; parameter items must not call it.
    EXPECT_EQ (displayChangedCalls, 0);
}

// monoOn starts off; each preset id 800 + k sets monoFreq to choice k and switches the mono-maker
// on, even after it was switched off again.
TEST_F (ToolbarFixture, FrequencyChoicesSwitchTheMonoMakerOn)
{
    ASSERT_FLOAT_EQ (value ("monoOn"), 0.0f);

    for (size_t k = 0; k < zentrel::ui::monoFrequencyChoicesHz.size(); ++k)
    {
        set ("monoOn", 0.0f);
        toolbar->handleOptionsMenuResult (800 + (int) k);
        EXPECT_NEAR (value ("monoFreq"), (float) zentrel::ui::monoFrequencyChoicesHz[k], 0.01f);
        EXPECT_FLOAT_EQ (value ("monoOn"), 1.0f);
    }

    // 702 is a toggle, so it turns the mono-maker back off.
    toolbar->handleOptionsMenuResult (702);
    EXPECT_FLOAT_EQ (value ("monoOn"), 0.0f);
}

TEST_F (ToolbarFixture, DisplayItemsWriteTheTreeWithoutUndo)
{
    struct Case { int id; const char* property; juce::var expected; };

    // Each id writes its index in its choice list: 204 writes 4 to dispRangeDb, 302 writes 2; 703
    // and 704 appear twice because they toggle.
    const Case cases[] {
        { 200, "dispRangeDb", 0 }, { 204, "dispRangeDb", 4 },
        { 300, "anaRangeDb", 0 }, { 302, "anaRangeDb", 2 },
        { 401, "anaTilt", 1 }, { 403, "anaTilt", 3 },
        { 500, "anaSpeed", 0 }, { 502, "anaSpeed", 2 },
        { 600, "anaRes", 0 }, { 602, "anaRes", 2 },
        { 703, "anaShowBoth", true }, { 703, "anaShowBoth", false },
        { 704, "anaFreeze", true }, { 704, "anaFreeze", false },
    };

    // A flush and a cleared history, so any undo step found later can only come from these
    // results.
    parameters.copyState();
    processor.undoManager.clearUndoHistory();
    int expectedCalls = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        toolbar->handleOptionsMenuResult (c.id);
        EXPECT_EQ (parameters.state.getProperty (c.property), c.expected);
        // Each display result calls the hook exactly once.
        EXPECT_EQ (displayChangedCalls, ++expectedCalls);
    }

    // Flushed again before the check, so the writes would show as undo steps had they used the
    // undo manager.
    parameters.copyState();
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (ToolbarFixture, UnknownIdsDoNothing)
{
    const auto before = parameters.copyState().toXmlString();

    // Ids in the gaps and just past each used range, such as 705 after the last toggle and 812
    // after the last preset, plus 0 and -1, change nothing, call no hook and open no dialog.
    for (const auto id : { 0, -1, 1, 99, 120, 199, 220, 620, 699, 705, 798, 812, 900 })
        toolbar->handleOptionsMenuResult (id);

    EXPECT_EQ (parameters.copyState().toXmlString(), before);
    EXPECT_EQ (displayChangedCalls, 0);
    EXPECT_EQ (topAlertWindow(), nullptr);
}

//==============================================================================
TEST_F (ToolbarFixture, MonoDialogTextsAndTypedValues)
{
    struct Case { const char* typed; float expectedHz; };

    // Typed text is read with units and note names and held to 20 to 500 Hz: "0.1k" is 100 Hz,
    // "10" is raised to 20, "2 kHz" is lowered from 2000 to 500, "A4" is 440.
    for (const auto& c : { Case { "0.1k", 100.0f }, Case { "10", 20.0f }, Case { "2 kHz", 500.0f },
                           Case { "A4", 440.0f }, Case { "75.5 Hz", 75.5f } })
    {
        SCOPED_TRACE (c.typed);
        set ("monoOn", 0.0f);
        // Each case starts off at 150 Hz, so the dialog's initial text and the switch-on after Set
        // are tested every time.
        set ("monoFreq", 150.0f);

        toolbar->handleOptionsMenuResult (799);
        auto* dialog = toolbar->getMonoFrequencyDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (topAlertWindow(), dialog);

        EXPECT_EQ (dialog->getName(), "Mono-maker frequency");
        EXPECT_EQ (alertMessage (*dialog), "Sum to mono below (20 to 500 Hz):");
        // The field opens with the current frequency and its unit.
        EXPECT_EQ (dialog->getTextEditorContents ("hz"), "150 Hz");
        EXPECT_EQ (buttonTexts (*dialog), juce::StringArray ({ "Set", "Cancel" }));

        dialog->getTextEditor ("hz")->setText (c.typed);
        clickAlertButton (*dialog, "Set");

        // Set closes the dialog at once, with no pump needed.
        EXPECT_EQ (toolbar->getMonoFrequencyDialog(), nullptr);
        EXPECT_NEAR (value ("monoFreq"), c.expectedHz, 0.01f);
        EXPECT_FLOAT_EQ (value ("monoOn"), 1.0f);
        EXPECT_EQ (topAlertWindow(), nullptr);
    }
}

TEST_F (ToolbarFixture, MonoDialogKeysAndCancel)
{
    set ("monoFreq", 150.0f);

    // Return acts as "Set".
    toolbar->handleOptionsMenuResult (799);
    toolbar->getMonoFrequencyDialog()->getTextEditor ("hz")->setText ("60");
    pressKey (*toolbar->getMonoFrequencyDialog(), juce::KeyPress::returnKey);
    // A key closes the dialog only after messages are pumped, unlike the button click below, which
    // is checked at once.
    pumpUntil ([&] { return toolbar->getMonoFrequencyDialog() == nullptr; });
    EXPECT_NEAR (value ("monoFreq"), 60.0f, 0.01f);

    // Escape and "Cancel" change nothing.
    toolbar->handleOptionsMenuResult (799);
    toolbar->getMonoFrequencyDialog()->getTextEditor ("hz")->setText ("300");
    pressKey (*toolbar->getMonoFrequencyDialog(), juce::KeyPress::escapeKey);
    pumpUntil ([&] { return toolbar->getMonoFrequencyDialog() == nullptr; });
    EXPECT_NEAR (value ("monoFreq"), 60.0f, 0.01f);

    toolbar->handleOptionsMenuResult (799);
    toolbar->getMonoFrequencyDialog()->getTextEditor ("hz")->setText ("300");
    clickAlertButton (*toolbar->getMonoFrequencyDialog(), "Cancel");
    EXPECT_EQ (toolbar->getMonoFrequencyDialog(), nullptr);
    EXPECT_NEAR (value ("monoFreq"), 60.0f, 0.01f);
    EXPECT_EQ (topAlertWindow(), nullptr);
}

TEST_F (ToolbarFixture, MonoDialogSaysWhyTextIsRefused)
{
    // Refused text raises a warning and leaves both parameters as they were; "0" and "-50" are
    // refused, not raised to 20 as "10" is.
    for (const auto* typed : { "abc", "0", "-50", "", "1e3", "k" })
    {
        SCOPED_TRACE (typed);
        set ("monoOn", 0.0f);
        set ("monoFreq", 150.0f);

        toolbar->handleOptionsMenuResult (799);
        toolbar->getMonoFrequencyDialog()->getTextEditor ("hz")->setText (typed);
        clickAlertButton (*toolbar->getMonoFrequencyDialog(), "Set");

        // The warning appears later, so it is waited for.
        auto* warning = waitForAlertWindow();
        ASSERT_NE (warning, nullptr);
        EXPECT_EQ (warning->getName(), "Mono-maker frequency");
        EXPECT_EQ (alertMessage (*warning), "Invalid value or unit. The parameter is unchanged.");
        clickAlertButton (*warning, "OK");
        EXPECT_EQ (topAlertWindow(), nullptr);

        EXPECT_NEAR (value ("monoFreq"), 150.0f, 0.01f);
        EXPECT_FLOAT_EQ (value ("monoOn"), 0.0f);
    }
}

TEST_F (ToolbarFixture, MonoDialogGoesWithTheToolbar)
{
    // An open dialog goes with the toolbar; its late answer does nothing.
    toolbar->handleOptionsMenuResult (799);
    ASSERT_NE (topAlertWindow(), nullptr);
    // The toolbar is deleted while its dialog is up; the pump lets the dialog's removal run.
    toolbar.reset();
    pumpMessages (30);
    EXPECT_EQ (topAlertWindow(), nullptr);
}

// Run once for each menu; both must take their popup windows off the desktop when the toolbar is
// deleted.
TEST_F (ToolbarFixture, OpenMenusCloseWithTheToolbar)
{
    auto& desktop = juce::Desktop::getInstance();
    // Opening a menu adds to this count and closing must bring it back.
    const auto windowsBefore = desktop.getNumComponents();

    for (const auto presetMenu : { false, true })
    {
        SCOPED_TRACE (presetMenu ? "preset menu" : "options menu");

        // The menus draw with the toolbar's look-and-feel, which the editor
        // deletes right after the toolbar.
        auto lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();
        // A fresh toolbar each round, since the previous one was deleted at the end of the last.
        toolbar = std::make_unique<Toolbar> (processor, processor.parameters, table);
        toolbar->setLookAndFeel (lookAndFeel.get());

        if (presetMenu)
            toolbar->showPresetMenu();
        else
            toolbar->showOptionsMenu();

        ASSERT_TRUE (pumpUntil ([&] { return desktop.getNumComponents() > windowsBefore; }));

        // The look-and-feel is detached and the toolbar deleted before the look-and-feel itself,
        // in the editor's order.
        toolbar->setLookAndFeel (nullptr);
        toolbar.reset();
        lookAndFeel.reset();   // asserts if a menu still used it
        EXPECT_TRUE (pumpUntil ([&] { return desktop.getNumComponents() == windowsBefore; }));
    }
}
