/*
 * Drives the toolbar's preset menu on a real processor, end to end. buildPresetMenu yields a
 * PopupMenu that walkMenu flattens into entries, and handlePresetMenuResult is fed item ids. Those
 * ids cover save (savePresetItem, 1), showing the folder (2), factory presets (100 plus index) and
 * user files (500 plus index into the file list passed with the id). Each test then checks the
 * parameters, the preset name and chip text, onStateReplaced calls, undo history and the files
 * under the temporary preset folder. The save dialog and every warning are modal alert windows, so
 * steps click buttons and pump messages before checking.
 */
#include "tests/editor/toolbar/ToolbarTestSupport.h"

#include "core/FactoryPresets.h"

using namespace orlix::test;
using zentrel::ui::Toolbar;

namespace
{
    // Saves the current state through the save dialog, typing `name`.
    void saveThroughDialog (Toolbar& toolbar, const juce::String& name)
    {
        // The name dialog opens through the menu result, like a menu click. A failing ASSERT here
        // returns only from this helper, so the calling test carries on.
        toolbar.handlePresetMenuResult (Toolbar::savePresetItem, {});
        auto* dialog = toolbar.getSavePresetDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name);
        clickAlertButton (*dialog, "Save");
    }

    // Keeps only user-file items: every id at or above userPresetItemBase (500, as the tests
    // expect) comes from a user file, while factory items start at 100 and the fixed actions are 1
    // and 2.
    std::vector<MenuEntry> userItems (const std::vector<MenuEntry>& entries)
    {
        std::vector<MenuEntry> result;
        for (const auto& e : entries)
            if (e.id >= Toolbar::userPresetItemBase)
                result.push_back (e);
        return result;
    }
}

TEST_F (ToolbarFixture, PresetMenuWithoutUserFiles)
{
    // With no user files the menu is a "Factory" header, one item per factory preset, a separator,
    // save and reveal, so factory.size() + 4 entries.
    const auto entries = walkMenu (toolbar->buildPresetMenu (listUserPresets()));
    const auto& factory = getFactoryPresets();

    ASSERT_EQ (entries.size(), factory.size() + 4);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Factory");

    for (size_t i = 0; i < factory.size(); ++i)
    {
        EXPECT_EQ (entries[i + 1].text, factory[i].name);
        // For example, the preset at index 3 is id 103, the one the undo-step test loads.
        EXPECT_EQ (entries[i + 1].id, 100 + (int) i);
        EXPECT_TRUE (entries[i + 1].enabled);
        EXPECT_FALSE (entries[i + 1].ticked);
    }

    // Counting from the end keeps these checks independent of how many factory presets there are.
    const auto tail = entries.size() - 3;
    EXPECT_TRUE (entries[tail].separator);
    EXPECT_EQ (entries[tail + 1].text, "Save current as...");
    EXPECT_EQ (entries[tail + 1].id, 1);
    EXPECT_TRUE (entries[tail + 1].enabled);
    EXPECT_EQ (entries[tail + 2].text, "Show presets folder");
    EXPECT_EQ (entries[tail + 2].id, 2);
    EXPECT_FALSE (entries[tail + 2].enabled);   // no presets folder yet

    // Once the folder exists, it can be shown (through the replaceable revealer).
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    // The menu is rebuilt because each item's enabled state is fixed when it is built; the empty
    // file list is enough for item 2.
    EXPECT_TRUE (findEntry (walkMenu (toolbar->buildPresetMenu ({})), 2)->enabled);
    // Item 2 goes through Toolbar::revealInFileBrowser, which SetUp replaced with a recorder, so
    // nothing opens on screen.
    toolbar->handlePresetMenuResult (2, {});
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], presetFolder());
}

TEST_F (ToolbarFixture, FactoryPresetSetsBandsAndNameAndKeepsTheRest)
{
    // If no preset is named "Warm", distance equals size, and the ASSERT below stops the test
    // before 100 + warm is used as an id.
    const auto warm = (int) std::distance (getFactoryPresets().begin(),
                                           std::find_if (getFactoryPresets().begin(), getFactoryPresets().end(),
                                                         [] (const FactoryPreset& p) { return p.name == "Warm"; }));
    ASSERT_LT (warm, (int) getFactoryPresets().size());

    auto& tree = parameters.state;
    // These tree properties are not parameters; non-default values let the checks below show that
    // a factory preset leaves them as they were.
    tree.setProperty ("dispRangeDb", 0, nullptr);
    tree.setProperty ("anaFreeze", true, nullptr);
    tree.setProperty ("uiWidth", 1480, nullptr);
    tree.setProperty ("uiHeight", 900, nullptr);
    // Band 9 is switched on so the check after loading shows the preset switched it back off.
    set (bandId (5, "gain"), 11.0f);
    set (bandId (9, "active"), 1.0f);

    toolbar->handlePresetMenuResult (100 + warm, {});

    const auto& bands = getFactoryPresets()[(size_t) warm].bands;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        EXPECT_FLOAT_EQ (value (bandId ((int) b, "active")), 1.0f);
        // The frequency tolerance scales with the value (1 Hz at 1 kHz), while gain uses a fixed
        // 0.01 dB.
        EXPECT_NEAR (value (bandId ((int) b, "freq")), bands[b].freq, bands[b].freq * 1e-3f);
        EXPECT_NEAR (value (bandId ((int) b, "gain")), bands[b].gain, 0.01f);
    }
    EXPECT_FLOAT_EQ (value (bandId (9, "active")), 0.0f);

    EXPECT_EQ (processor.getPresetName(), "Warm");
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Warm");
    // One replacement for the whole preset, not one per band.
    EXPECT_EQ (stateReplacedCalls, 1);

    EXPECT_EQ ((int) tree.getProperty ("dispRangeDb"), 0);
    EXPECT_TRUE ((bool) tree.getProperty ("anaFreeze"));
    EXPECT_EQ ((int) tree.getProperty ("uiWidth"), 1480);
    EXPECT_EQ ((int) tree.getProperty ("uiHeight"), 900);

    // The menu ticks it by name.
    const auto entries = walkMenu (toolbar->buildPresetMenu ({}));
    EXPECT_TRUE (findEntry (entries, 100 + warm)->ticked);
    EXPECT_FALSE (findEntry (entries, 100)->ticked);

    // Ids that name no preset do nothing.
    for (const auto id : { 0, -4, 3, 99, 100 + (int) getFactoryPresets().size(), 499 })
        toolbar->handlePresetMenuResult (id, {});
    // None of 0, -4, 3, 99, the id just past the last factory preset or 499 names a preset, and
    // the empty list leaves no user file to match, so nothing is replaced or renamed.
    EXPECT_EQ (stateReplacedCalls, 1);
    EXPECT_EQ (processor.getPresetName(), "Warm");
}

TEST_F (ToolbarFixture, UserPresetSavedListedAndLoadedBack)
{
    const auto gainId = bandId (0, "gain");
    set (gainId, 7.5f);
    parameters.state.setProperty ("anaTilt", 0, nullptr);
    processor.setPresetName ("Start");
    // The chip only shows the name after refreshPresetLabel, so the dialog's starting text is
    // checked against a name the toolbar has read.
    toolbar->refreshPresetLabel();
    // copyState flushes pending parameter changes into the tree, so the undo state read next
    // includes them.
    parameters.copyState();
    const auto undoBefore = processor.undoManager.canUndo();

    // The dialog starts from the current name; blanks around the name go.
    toolbar->handlePresetMenuResult (Toolbar::savePresetItem, {});
    auto* dialog = toolbar->getSavePresetDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    EXPECT_EQ (alertMessage (*dialog), "Name this preset:");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Start");
    EXPECT_EQ (buttonTexts (*dialog), juce::StringArray ({ "Save", "Cancel" }));
    // The blanks are trimmed: the file becomes "Drum Bus.olx" and the name "Drum Bus".
    dialog->getTextEditor ("name")->setText ("  Drum Bus  ");
    clickAlertButton (*dialog, "Save");

    // Neither the dialog nor any follow-up question (such as the overwrite prompt) is left open.
    EXPECT_EQ (toolbar->getSavePresetDialog(), nullptr);
    EXPECT_EQ (topAlertWindow(), nullptr);
    const auto file = presetFolder().getChildFile ("Drum Bus.olx");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.getPresetName(), "Drum Bus");
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Drum Bus");
    // Saving names the current state without replacing it, so onStateReplaced is not called.
    EXPECT_EQ (stateReplacedCalls, 0);
    EXPECT_EQ (processor.undoManager.canUndo(), undoBefore);   // saving leaves the state alone

    // Captured once, like the menu's list; the load below indexes into this same list.
    const auto files = listUserPresets();
    auto entries = walkMenu (toolbar->buildPresetMenu (files));
    const auto users = userItems (entries);
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].text, "Drum Bus");
    EXPECT_EQ (users[0].id, 500);
    EXPECT_TRUE (users[0].ticked);
    EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [] (const MenuEntry& e) { return e.header && e.text == "User"; }));
    // The save created the folder, so the reveal item is now enabled.
    EXPECT_TRUE (findEntry (entries, 2)->enabled);

    // Change things, then load it back: the whole state is replaced.
    set (gainId, -4.0f);
    parameters.state.setProperty ("anaTilt", 3, nullptr);
    processor.setPresetName ("Other");
    parameters.copyState();
    // Makes sure there is history for the load to clear.
    ASSERT_TRUE (processor.undoManager.canUndo());

    // Id 500 is index 0 of files, the only file, Drum Bus.
    toolbar->handlePresetMenuResult (500, files);

    EXPECT_FLOAT_EQ (value (gainId), 7.5f);
    // Unlike a factory preset, which kept the display properties, a user preset restores
    // non-parameter properties too.
    EXPECT_EQ ((int) parameters.state.getProperty ("anaTilt"), 0);
    EXPECT_EQ (processor.getPresetName(), "Drum Bus");
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Drum Bus");
    // Loading a user preset leaves no undo history behind.
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (stateReplacedCalls, 1);
    EXPECT_EQ (topAlertWindow(), nullptr);
}

TEST_F (ToolbarFixture, OnlyThePresetTheNameCameFromIsTickedWhenAFactoryAndAUserPresetShareIt)
{
    const auto& factory = getFactoryPresets();
    // Keeps the last match; -1 means no factory preset is named Warm.
    int warm = -1;
    for (size_t i = 0; i < factory.size(); ++i)
        if (factory[i].name == "Warm")
            warm = (int) i;
    ASSERT_GE (warm, 0);

    // Saved under a name with blanks around it: the trimmed name, the user's.
    saveThroughDialog (*toolbar, " Warm ");
    // The saved file and name use the trimmed name, the same name as the factory preset.
    EXPECT_TRUE (presetFolder().getChildFile ("Warm.olx").existsAsFile());
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Warm");

    // Rebuilds the menu with a fresh file list each call. It captures this, so it uses whichever
    // toolbar the fixture holds at call time.
    const auto tickedIds = [this]
    {
        juce::Array<int> ids;
        for (const auto& e : walkMenu (toolbar->buildPresetMenu (listUserPresets())))
            if (e.ticked)
                ids.add (e.id);
        return ids;
    };

    const auto userWarm = Toolbar::userPresetItemBase;   // the only user file
    // The same id as 100 + warm.
    const auto factoryWarm = Toolbar::factoryPresetItemBase + warm;

    // The user item is ticked but the factory item of the same name is not, so the toolbar tracks
    // where the name came from, not just the name.
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ userWarm })) << "just saved as the user's Warm";

    toolbar->handlePresetMenuResult (factoryWarm, listUserPresets());
    EXPECT_EQ (processor.getPresetName(), "Warm");
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ factoryWarm })) << "the factory Warm loaded";

    toolbar->handlePresetMenuResult (userWarm, listUserPresets());
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ userWarm })) << "the user's Warm loaded";

    // A new toolbar (the editor reopened) still knows which one it was.
    toolbar->handlePresetMenuResult (factoryWarm, listUserPresets());
    // The new Toolbar on the same processor ticks the factory item, so the origin outlives the
    // destroyed toolbar.
    toolbar = std::make_unique<Toolbar> (processor, processor.parameters, table);
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ factoryWarm })) << "after the editor was reopened";

    // A name from elsewhere (a host's project, a snapshot) names no origin:
    // the user's preset of that name stands for it, once.
    juce::MemoryBlock project;
    processor.getStateInformation (project);
    // A round trip through the saved state keeps the name (checked next) but, per the check after
    // it, not which preset it came from.
    processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (processor.getPresetName(), "Warm");
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ userWarm })) << "origin unknown";

    processor.setPresetName ("Telephone");
    // Whatever the name, exactly one item is ticked.
    EXPECT_EQ (tickedIds().size(), 1) << "a name only the factory has";
}

TEST_F (ToolbarFixture, CancelSavesNothing)
{
    toolbar->handlePresetMenuResult (Toolbar::savePresetItem, {});
    toolbar->getSavePresetDialog()->getTextEditor ("name")->setText ("Nope");
    clickAlertButton (*toolbar->getSavePresetDialog(), "Cancel");

    toolbar->handlePresetMenuResult (Toolbar::savePresetItem, {});
    toolbar->getSavePresetDialog()->getTextEditor ("name")->setText ("Nope");
    // Escape goes through the window's own key handling; the dialog closes later, hence the wait
    // until its pointer clears.
    pressKey (*toolbar->getSavePresetDialog(), juce::KeyPress::escapeKey);
    pumpUntil ([&] { return toolbar->getSavePresetDialog() == nullptr; });

    EXPECT_TRUE (listUserPresets().isEmpty());
    // A fresh processor's name is empty, and neither cancelled attempt changed it.
    EXPECT_EQ (processor.getPresetName(), "");
    EXPECT_EQ (topAlertWindow(), nullptr);
}

TEST_F (ToolbarFixture, SavingOverAnExistingPresetAsksFirst)
{
    const auto gainId = bandId (0, "gain");
    set (gainId, 2.0f);
    saveThroughDialog (*toolbar, "Keys");
    const auto file = presetFolder().getChildFile ("Keys.olx");
    const auto firstContent = file.loadFileAsString();

    set (gainId, -8.0f);
    // The state and name now differ from the saved file, so a replacement and a cancellation can
    // be told apart.
    processor.setPresetName ("Something");

    struct Case { const char* typed; const char* answer; bool replaced; };

    // "Keys?" makes the same file name as "Keys": the question names the
    // preset that would be lost.
    for (const auto& c : { Case { "Keys", "Cancel", false }, Case { " Keys? ", "Cancel", false }, Case { "Keys", "Replace", true } })
    {
        SCOPED_TRACE (juce::String (c.typed) + " " + c.answer);
        // Save finds an existing file, and the question appears asynchronously, hence
        // waitForAlertWindow.
        saveThroughDialog (*toolbar, c.typed);

        auto* question = waitForAlertWindow();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (alertMessage (*question), "A preset named Keys already exists. Replace it?");
        EXPECT_EQ (buttonTexts (*question), juce::StringArray ({ "Replace", "Cancel" }));
        clickAlertButton (*question, c.answer);
        EXPECT_EQ (topAlertWindow(), nullptr);

        if (c.replaced)
        {
            // Replace writes the live state (gain -8) and takes the name; Cancel leaves both file
            // and name.
            EXPECT_NE (file.loadFileAsString(), firstContent);
            EXPECT_EQ (processor.getPresetName(), "Keys");
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), firstContent);
            EXPECT_EQ (processor.getPresetName(), "Something");
        }
    }

    ASSERT_EQ (listUserPresets().size(), 1);
    // Loading the single file gives -8, proving the Replace case wrote the later state.
    processor.loadUserPreset (file);
    EXPECT_FLOAT_EQ (value (gainId), -8.0f);
}

TEST_F (ToolbarFixture, EachSaveErrorIsShownAndKeepsTheName)
{
    // Obstacles rather than permissions: the tests may run as root.
    struct Case
    {
        const char* name;
        std::function<void (ToolbarFixture&)> obstruct;
        std::function<juce::String (ToolbarFixture&)> expected;
        // False when the failure can only be provoked by calling savePreset with a given state.
        bool throughDialog;
    };

    const Case cases[] {
        { "   ", nullptr, [] (ToolbarFixture&) { return juce::String ("A preset needs a name."); }, true },
        { "Folder", [] (ToolbarFixture& f)
            {
                // A plain file where the maker's folder should be.
                ASSERT_TRUE (f.base.getChildFile ("Corvell").replaceWithText ("in the way"));
            },
          [] (ToolbarFixture&) { return juce::String ("Could not create the presets folder."); }, true },
        { "Blocked", [] (ToolbarFixture& f)
            {
                // A folder, not empty, where the preset file should be written.
                ASSERT_TRUE (f.presetFolder().getChildFile ("Blocked.olx").getChildFile ("keep").create().wasOk());
            },
          [] (ToolbarFixture& f) { return "Could not write " + f.presetFolder().getChildFile ("Blocked.olx").getFullPathName(); }, true },
        { "Empty state", nullptr, [] (ToolbarFixture&) { return juce::String ("Could not serialise the current state."); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set and shown before each case, so each failed save can be shown to keep it.
        processor.setPresetName ("Before");
        toolbar->refreshPresetLabel();

        // A failing ASSERT inside an obstruct lambda returns only from the lambda.
        if (c.obstruct)
            c.obstruct (*this);

        if (c.throughDialog)
            saveThroughDialog (*toolbar, c.name);
        else
            toolbar->savePreset (c.name, juce::ValueTree());   // a state that cannot be written out

        // The warning opens asynchronously after the failed save.
        auto* warning = waitForAlertWindow();
        ASSERT_NE (warning, nullptr);
        EXPECT_EQ (warning->getName(), "Could not save preset");
        EXPECT_EQ (alertMessage (*warning), c.expected (*this));
        EXPECT_EQ (buttonTexts (*warning), juce::StringArray ({ "OK" }));
        clickAlertButton (*warning, "OK");
        EXPECT_EQ (topAlertWindow(), nullptr);

        EXPECT_EQ (processor.getPresetName(), "Before");
        EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Before");

        // Removes the folder case's blocking file and whatever a case created under that path, so
        // the next case starts clean.
        base.getChildFile ("Corvell").deleteRecursively();
    }
}

TEST_F (ToolbarFixture, UnreadableOrVanishedPresetSaysSoAndChangesNothing)
{
    saveThroughDialog (*toolbar, "Gone");
    // Truncated XML; the next file is well-formed but has another root tag. Both give the same
    // message.
    ASSERT_TRUE (presetFolder().getChildFile ("Broken.olx").replaceWithText ("<PARAMETERS"));
    ASSERT_TRUE (presetFolder().getChildFile ("Foreign.olx").replaceWithText ("<OTHER a=\"1\"/>"));

    const auto files = listUserPresets();   // the menu's list, taken when it opened
    // Gone, Broken and Foreign.
    ASSERT_EQ (files.size(), 3);

    const auto gainId = bandId (0, "gain");
    set (gainId, 3.0f);
    processor.setPresetName ("Current");
    toolbar->refreshPresetLabel();
    // The whole state as XML, so any change at all would show.
    const auto before = parameters.copyState().toXmlString();

    // Deleted while the menu was open.
    const auto gone = files.indexOf (presetFolder().getChildFile ("Gone.olx"));
    ASSERT_GE (gone, 0);
    // Deleted after the list was taken, as if removed while the menu was open.
    ASSERT_TRUE (files[gone].deleteFile());

    struct Case { const char* file; juce::String message; };

    for (const auto& c : { Case { "Gone.olx", "The preset file " + presetFolder().getChildFile ("Gone.olx").getFullPathName() + " no longer exists." },
                           Case { "Broken.olx", "Could not read " + presetFolder().getChildFile ("Broken.olx").getFullPathName() + " as an Orlix EQ preset." },
                           Case { "Foreign.olx", "Could not read " + presetFolder().getChildFile ("Foreign.olx").getFullPathName() + " as an Orlix EQ preset." } })
    {
        SCOPED_TRACE (c.file);
        // Looked up by file, so nothing depends on the order listUserPresets returns.
        const auto index = files.indexOf (presetFolder().getChildFile (c.file));
        ASSERT_GE (index, 0);

        toolbar->handlePresetMenuResult (500 + index, files);

        auto* warning = waitForAlertWindow();
        ASSERT_NE (warning, nullptr);
        EXPECT_EQ (warning->getName(), "Could not load preset");
        EXPECT_EQ (alertMessage (*warning), c.message);
        clickAlertButton (*warning, "OK");

        // The state, chip text and replace count stay as they were after each failure.
        EXPECT_EQ (parameters.copyState().toXmlString(), before);
        EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Current");
        EXPECT_EQ (stateReplacedCalls, 0);
    }

    // An id beyond the captured list does nothing at all.
    toolbar->handlePresetMenuResult (500 + files.size(), files);
    // Id 500 + 3 is one past the list, so it neither loads nor warns.
    EXPECT_EQ (topAlertWindow(), nullptr);
}

TEST_F (ToolbarFixture, PresetNamedByFileWhenItsNameAttributeIsEmpty)
{
    saveThroughDialog (*toolbar, "Lead");
    const auto file = presetFolder().getChildFile ("Lead.olx");
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    // An empty name attribute makes the menu text and the loaded name fall back to the file name
    // without its extension.
    xml->setAttribute ("orlixPresetName", "");
    ASSERT_TRUE (xml->writeTo (file));

    const auto files = listUserPresets();
    EXPECT_EQ (userItems (walkMenu (toolbar->buildPresetMenu (files)))[0].text, "Lead");

    // A different name, so the fallback is visible after loading.
    processor.setPresetName ("x");
    toolbar->handlePresetMenuResult (500, files);
    EXPECT_EQ (processor.getPresetName(), "Lead");
}

TEST_F (ToolbarFixture, SaveDialogGoesWithTheToolbar)
{
    toolbar->handlePresetMenuResult (Toolbar::savePresetItem, {});
    ASSERT_NE (topAlertWindow(), nullptr);
    toolbar.reset();
    // Destroying the toolbar closes its dialog asynchronously; pumping lets that happen, and no
    // preset gets saved.
    pumpMessages (30);
    EXPECT_EQ (topAlertWindow(), nullptr);
    EXPECT_TRUE (listUserPresets().isEmpty());
}
