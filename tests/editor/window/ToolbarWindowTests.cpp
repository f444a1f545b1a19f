// The toolbar inside the real editor window: A/B, presets and the options
// menu driven through the windows' peers, as a user drives them.

#include "tests/editor/support/EditorHarness.h"

#include "core/UserPresets.h"
#include "tests/support/PeerInput.h"

using namespace orlix::test;

namespace
{
    // The editor's housekeeping interval; the undo test waits up to three of these for the preset
    // chip to catch up with a restored state.
    constexpr int tickMs = ZentrelAudioProcessorEditor::housekeepingIntervalMs;

    // The newest window on the desktop other than `except` (a popup menu or a dialog).
    juce::Component* newestWindowExcept (const juce::Component* except)
    {
        auto& desktop = juce::Desktop::getInstance();
        // Desktop components are walked from the highest index down, so the first showing one
        // other than `except` is taken as the newest window; with nothing else showing the result
        // is null.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != except && c->isShowing())
                return c;
        return nullptr;
    }

    // Moves onto a point of a window of its own, waits, then clicks it there.
    void clickInWindow (juce::Component& window, juce::Point<int> at)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // One base time stamps all three events: the press comes 300 ms after the move and the
        // release 100 ms after the press, so the event times agree with the waits between them.
        const auto time = juce::Time::currentTimeMillis();
        const auto send = [&] (juce::ModifierKeys mods, juce::int64 when)
        {
            // The global modifier state is set before each event, so code that reads it rather
            // than the event sees the same buttons.
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, when);
        };

        // A move with no buttons held first, so the window knows the mouse is over the item before
        // the press.
        send ({}, time);
        pumpMessages (300);   // menus ignore clicks right after they open
        send (juce::ModifierKeys::leftButtonModifier, time + 300);
        pumpMessages (20);
        send ({}, time + 400);
        pumpMessages (50);
    }

    // Opens the menu behind a chip and chooses the item with this text.
    void chooseFromMenu (EditorHarness& harness, juce::Component& chip, const juce::String& itemText)
    {
        auto* editor = harness.editor();
        // The chip's centre in editor coordinates; the click opens the menu as a window of its
        // own.
        harness.click (centreIn (*editor, chip));

        juce::Component* item = nullptr;
        juce::Component* menu = nullptr;
        // `menu` is taken again on each poll, so the wait ends only once the newest window holds
        // the item.
        harness.pumpUntil ([&]
        {
            menu = newestWindowExcept (editor);
            item = menu != nullptr ? findMenuItem (*menu, itemText) : nullptr;
            return item != nullptr;
        });
        ASSERT_NE (item, nullptr) << "no menu item " << itemText;

        // The item's centre in the menu's own coordinates, which is what its peer expects.
        clickInWindow (*menu, centreIn (*menu, *item));
        // Ends once the menu is no longer the newest window: it has closed, or a newer one, such
        // as the save dialog, has opened over it.
        harness.pumpUntil ([&] { return newestWindowExcept (editor) != menu; });
    }

    void typeInto (juce::Component& window, const juce::String& text)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);

        // Typed through the window's peer, so the keys go wherever that window's keyboard focus
        // is.
        orlix::test::typeText (*peer, text);
        pumpMessages (20);
    }
}

TEST_F (EditorWindowTest, ABSwitchesBackAndForthKeepingBothSettings)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_NE (analyzer, nullptr);

    auto& slots = toolbar->getSlotSelector();
    // A quarter and three quarters of the way across the selector at half its height, turned into
    // editor coordinates for the harness's click; the test expects these to pick slots A and B.
    const auto slotA = editor.getLocalPoint (&slots, juce::Point<int> (slots.getWidth() / 4, slots.getHeight() / 2));
    const auto slotB = editor.getLocalPoint (&slots, juce::Point<int> (slots.getWidth() * 3 / 4, slots.getHeight() / 2));

    auto& gain = *p.parameters.getParameter ("band1_gain");
    // The parameter takes a normalised value, so 5.0 is converted from the parameter's own range
    // to 0..1 first.
    gain.setValueNotifyingHost (gain.convertTo0to1 (5.0f));
    toolbar->handleOptionsMenuResult (300);   // analyser range 60 dB in slot A
    EXPECT_EQ (analyzer->getRangeIndex(), 0);

    harness.click (slotB);
    EXPECT_FALSE (p.isSlotA());
    EXPECT_EQ (analyzer->getRangeIndex(), 1) << "slot B's display settings are applied at once";
    // Switching slots adds nothing to the undo history.
    EXPECT_TRUE (harness.undoHistory().isEmpty());

    // Slot B gets -7 while A keeps 5; switching back and forth then shows each slot keeping its
    // own value.
    gain.setValueNotifyingHost (gain.convertTo0to1 (-7.0f));
    harness.click (slotA);
    EXPECT_TRUE (p.isSlotA());
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 5.0f);
    EXPECT_EQ (analyzer->getRangeIndex(), 0);

    harness.click (slotB);
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), -7.0f);

    // The editor keeps its size whatever size the snapshot was stored at.
    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (editor.getHeight(), 720);
}

TEST_F (EditorWindowTest, APresetSavedFromTheToolbarIsListedAndLoadsBack)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    ASSERT_NE (toolbar, nullptr);

    auto& gain = *p.parameters.getParameter ("band2_gain");
    gain.setValueNotifyingHost (gain.convertTo0to1 (4.5f));

    chooseFromMenu (harness, toolbar->getPresetChip(), "Save current as...");
    auto* dialog = toolbar->getSavePresetDialog();
    ASSERT_NE (dialog, nullptr);
    // The dialog object exists before its window does; keys can only be sent once it has a peer.
    ASSERT_TRUE (harness.pumpUntil ([&] { return dialog->getPeer() != nullptr; }));

    // The name field starts selected, so typing replaces it; Return saves.
    dialog->getTextEditor ("name")->grabKeyboardFocus();
    dialog->getTextEditor ("name")->selectAll();
    typeInto (*dialog, "Lead Vox");
    dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (harness.pumpUntil ([&] { return toolbar->getSavePresetDialog() == nullptr; }));

    // The preset is saved as its name plus ".olx" in the user preset folder, and the chip takes
    // that name.
    EXPECT_TRUE (getUserPresetFolder().getChildFile ("Lead Vox.olx").existsAsFile());
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Lead Vox");

    gain.setValueNotifyingHost (gain.convertTo0to1 (-2.0f));
    // Both the gain and the preset name are changed, so loading the preset back shows it restoring
    // each of them.
    p.setPresetName ("Changed");

    chooseFromMenu (harness, toolbar->getPresetChip(), "Lead Vox");
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 4.5f);
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Lead Vox");
    // Loading a user preset from the menu leaves the undo history empty, unlike the factory
    // presets below, which are recorded as "Load preset".
    EXPECT_TRUE (harness.undoHistory().isEmpty());
    EXPECT_EQ (editor.getWidth(), 1200);
}

TEST_F (EditorWindowTest, UndoAndRedoOfAFactoryPresetMoveTheCurveAndThePresetChipTogether)
{
    harness.openEditor();
    auto& p = harness.processor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    ASSERT_NE (toolbar, nullptr);
    auto& chip = toolbar->getPresetChip();
    // The raw value is in the parameter's own units, in Hz as the 400 and 120 below show.
    const auto frequencyOfBand0 = [&p] { return p.parameters.getRawParameterValue ("band0_freq")->load(); };
    const auto before = frequencyOfBand0();

    chooseFromMenu (harness, chip, "Warm");
    chooseFromMenu (harness, chip, "Telephone");
    EXPECT_EQ (chip.getButtonText(), "Telephone");
    EXPECT_FLOAT_EQ (frequencyOfBand0(), 400.0f);
    EXPECT_EQ (harness.undoHistory().joinIntoString ("|"), "Load preset|Load preset");

    struct Step { juce::KeyPress key; float frequency; const char* chipText; };
    const auto cmd = juce::ModifierKeys::commandModifier;
    // Undo returns to Warm (120), undo again returns to the state before any preset with the chip
    // reading "Preset", and Cmd+Shift+Z redoes Warm.
    const Step steps[] {
        { juce::KeyPress ('z', cmd, 0),                                    120.0f, "Warm" },
        { juce::KeyPress ('z', cmd, 0),                                    before, "Preset" },
        { juce::KeyPress ('z', cmd | juce::ModifierKeys::shiftModifier, 0), 120.0f, "Warm" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.key.getTextDescription());
        EXPECT_TRUE (harness.key (step.key));
        EXPECT_FLOAT_EQ (frequencyOfBand0(), step.frequency);
        // The chip text follows the restored state on the editor's housekeeping timer, so it is
        // polled rather than checked at once.
        EXPECT_TRUE (harness.pumpUntil ([&] { return chip.getButtonText() == step.chipText; }, 3 * tickMs))
            << "the chip reads " << chip.getButtonText();
    }
}

TEST_F (EditorWindowTest, OptionsMenuItemsActOnTheParametersAndTheViews)
{
    harness.openEditor();
    auto& p = harness.processor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_NE (curve, nullptr);

    chooseFromMenu (harness, toolbar->getSettingsChip(), "Auto gain");
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("autoGain")->load(), 1.0f);
    // Choosing the item opens exactly one gesture on the parameter.
    EXPECT_EQ (harness.gestures().begins ("autoGain"), 1);

    // A display setting reaches the graph through the editor at once.
    toolbar->handleOptionsMenuResult (201);
    EXPECT_FLOAT_EQ (curve->getDisplayRange(), 6.0f);
}

TEST_F (EditorWindowTest, BypassAndPrePostAreClicksInTheToolbar)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    ASSERT_NE (toolbar, nullptr);

    harness.click (centreIn (editor, toolbar->getBypassChip()));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("bypass")->load(), 1.0f);

    auto& tap = toolbar->getTapSelector();
    // A quarter of the way across the tap selector picks the pre tap: the parameter reads 0 and
    // the analyser's main tap is pre.
    harness.click (editor.getLocalPoint (&tap, juce::Point<int> (tap.getWidth() / 4, tap.getHeight() / 2)));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("analyzerPrePost")->load(), 0.0f);
    EXPECT_TRUE (analyzer->isMainTapPre());

    // The bypass click and the tap click each leave one undo entry, two in all.
    EXPECT_EQ (harness.undoHistory().size(), 2) << harness.undoHistory().joinIntoString (", ");
}
