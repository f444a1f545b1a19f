// What the user types lands in the text field the editor opened, also when
// the editor's window gets the keyboard only after the field opened (the host,
// or another program, had it): the value bubble, a band panel read-out's
// field, and the dialogs, whose field has the keyboard without a click.
//
// Another top-level window takes the keyboard first, as a host's window does;
// the clicks and keys then reach the editor's window through its peer, and the
// windowing system's focus events arrive as they do for a user.

#include "core/UserPresets.h"
#include "graph/BandValueBubble.h"
#include "tests/editor/support/EditorHarness.h"
#include "tests/support/HostWindow.h"
#include "tests/support/PeerInput.h"

#include <gtest/gtest.h>

namespace
{
    using orlix::test::EditorWindowTest;
    using orlix::test::HostWindow;
    using zentrel::ui::ControlBar;

    // A window of another application (a host's own window), on a connection
    // of its own: it takes the keyboard at the windowing system's level, and
    // the framework knows nothing of it (a window of ours would hand the
    // keyboard straight back to an open modal dialog).
    struct OtherWindow : HostWindow
    {
        OtherWindow() : HostWindow (1300, 40, 160, 120) {}
    };

    // Lets the framework handle every event the server has sent it about
    // `peer`'s window (some may sit in Xlib's queue, read while waiting for a
    // reply), as the moment a user takes between two actions does.
    void settle (orlix::test::EditorHarness& harness, OtherWindow& other, juce::ComponentPeer& peer)
    {
        other.wakeTheOwnerOf ((::Window) peer.getNativeHandle());
        harness.pump (100);
    }

    // The editor's window has the keyboard, with `component` focused in it.
    void focusInEditor (orlix::test::EditorHarness& harness, juce::Component& component, juce::Point<int> clickAt)
    {
        harness.peer()->grabFocus();
        ASSERT_TRUE (harness.pumpUntil ([&] { return harness.peer()->isFocused(); }, 3000));
        harness.pump (100);
        harness.click (clickAt);
        ASSERT_TRUE (harness.pumpUntil ([&] { return component.hasKeyboardFocus (false); }));
    }

    // The keyboard goes to the other window, away from the editor's, as a
    // click in the host's window sends it; the windowing system tells the
    // window that had it (`from`, the editor's by default).  That window
    // remembers `lastFocused` as the component to give the keyboard back to.
    void focusElsewhere (orlix::test::EditorHarness& harness, OtherWindow& other, juce::Component& lastFocused,
                         juce::ComponentPeer* from = nullptr)
    {
        from = from != nullptr ? from : harness.peer();
        ASSERT_TRUE (harness.pumpUntil ([&] { return other.isViewable(); }, 3000));

        // Whatever the windows asked of the server before (a grab of the
        // keyboard among it) is done, and what it told them handled, before
        // the other window takes the keyboard, not after.
        (void) from->isFocused();
        settle (harness, other, *from);
        other.takeTheKeyboard();
        ASSERT_TRUE (harness.pumpUntil ([&] { return other.hasTheKeyboard(); }, 3000));
        from->handleFocusLoss();
        settle (harness, other, *from);
        ASSERT_TRUE (other.hasTheKeyboard());
        ASSERT_EQ (from->getLastFocusedSubcomponent(), &lastFocused);
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    }

    // The editor's window gets the keyboard (the grab of a field asked for
    // it, the user clicked on the window, or the host handed it over), and
    // the windowing system tells it so.
    void editorWindowGetsTheKeyboard (orlix::test::EditorHarness& harness)
    {
        harness.peer()->grabFocus();
        harness.pumpUntil ([&] { return harness.peer()->isFocused(); }, 3000);
        harness.peer()->handleFocusGain();
        harness.pump (150);
    }

    juce::Point<int> inEditor (juce::Component& c, juce::Point<float> p)
    {
        return (c.getPosition().toFloat() + p).roundToInt();
    }

    TEST_F (EditorWindowTest, TheValueBubbleKeepsTheKeyboardWhenTheWindowGetsItFromAnotherWindow)
    {
        harness.openEditor();
        auto* curve = harness.find<zentrel::ui::EqCurve>();
        ASSERT_NE (curve, nullptr);

        const auto band = 3;   // 2.5 kHz in the default set
        auto& freq = *harness.processor().parameters.getRawParameterValue (makeBandParameterId (band, "freq"));
        const auto node = inEditor (*curve, curve->getNodeCentre (band));

        // The graph had the keyboard when the editor's window lost it.
        focusInEditor (harness, *curve, node);
        OtherWindow other;
        focusElsewhere (harness, other, *curve);

        // A double-click on the node opens the bubble, whose field asks for
        // the keyboard; the window gets it.
        harness.doubleClick (node);
        auto* bubble = curve->getValueBubble();
        ASSERT_NE (bubble, nullptr);
        ASSERT_TRUE (bubble->isVisible());
        editorWindowGetsTheKeyboard (harness);

        EXPECT_TRUE (bubble->getField (0).editor.hasKeyboardFocus (false));
        orlix::test::typeText (*harness.peer(), "1k");
        harness.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        harness.pumpUntil ([&] { return ! bubble->isVisible(); }, 1000);

        EXPECT_NEAR (freq.load(), 1000.0f, 0.01f) << "the typed frequency did not reach the bubble";
        EXPECT_FALSE (bubble->isVisible());
    }

    TEST_F (EditorWindowTest, AReadOutsFieldKeepsTheKeyboardWhenTheWindowGetsItFromAnotherWindow)
    {
        auto& editor = harness.openEditor();
        auto* panel = harness.shownBandPanel();
        auto* curve = harness.find<zentrel::ui::EqCurve>();
        ASSERT_NE (panel, nullptr);

        const auto band = panel->getSelectedBand();
        auto& gain = *harness.processor().parameters.getRawParameterValue (makeBandParameterId (band, "gain"));

        // The graph had the keyboard when the editor's window lost it.
        focusInEditor (harness, *curve, inEditor (*curve, { 20.0f, 60.0f }));
        OtherWindow other;
        focusElsewhere (harness, other, *curve);

        // A click on the read-out opens its field; the window gets the
        // keyboard.
        auto& readOut = panel->getColumn (ControlBar::gainIndex).valueLabel;
        harness.click (orlix::test::centreIn (editor, readOut));
        ASSERT_TRUE (harness.pumpUntil ([&] { return readOut.getCurrentTextEditor() != nullptr; }));
        editorWindowGetsTheKeyboard (harness);

        auto* field = readOut.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->hasKeyboardFocus (false));

        orlix::test::typeText (*harness.peer(), "-6.5");
        harness.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        harness.pumpUntil ([&] { return readOut.getCurrentTextEditor() == nullptr; });

        EXPECT_NEAR (gain.load(), -6.5f, 1.0e-4f) << "the typed gain did not reach the read-out's field";
    }

    // The toolbar's "Save current as..." as the preset menu chooses it.
    juce::AlertWindow* openSaveDialog (orlix::test::EditorHarness& harness)
    {
        auto* toolbar = harness.find<zentrel::ui::Toolbar>();
        toolbar->handlePresetMenuResult (zentrel::ui::Toolbar::savePresetItem, {});
        auto* dialog = toolbar->getSavePresetDialog();

        if (dialog != nullptr)
            harness.pumpUntil ([&] { return dialog->getPeer() != nullptr && dialog->isShowing(); }, 3000);

        return dialog;
    }

    // Lets the dialog's window be mapped and take the keyboard.
    void letTheDialogShow (orlix::test::EditorHarness& harness, juce::AlertWindow& dialog)
    {
        harness.pumpUntil ([&] { return dialog.getPeer() != nullptr && dialog.getPeer()->isFocused(); }, 2000);
        harness.pump (150);
    }

    TEST_F (EditorWindowTest, TheSaveDialogsFieldHasTheKeyboardWithItsTextSelectedWithoutAClick)
    {
        auto& editor = harness.openEditor();
        harness.processor().setPresetName ("Warm");
        auto* toolbar = harness.find<zentrel::ui::Toolbar>();

        auto* dialog = openSaveDialog (harness);
        ASSERT_NE (dialog, nullptr);
        letTheDialogShow (harness, *dialog);

        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 4)) << "the old name is selected";

        // Centred on the editor, in its look.
        EXPECT_EQ (&dialog->getLookAndFeel(), &editor.getLookAndFeel());
        const auto editorCentre = editor.getScreenBounds().getCentre();
        EXPECT_LE (std::abs (dialog->getScreenBounds().getCentreX() - editorCentre.x), 1);
        EXPECT_LE (std::abs (dialog->getScreenBounds().getCentreY() - editorCentre.y), 1);

        // Typed straight away, into the dialog's window.
        orlix::test::typeText (*dialog->getPeer(), "Night Drive");
        dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (harness.pumpUntil ([&] { return toolbar->getSavePresetDialog() == nullptr; }));

        EXPECT_TRUE (getUserPresetFolder().getChildFile ("Night Drive.olx").existsAsFile());
        EXPECT_FALSE (getUserPresetFolder().getChildFile ("Warm.olx").existsAsFile());
        EXPECT_EQ (harness.processor().getPresetName(), "Night Drive");
    }

    TEST_F (EditorWindowTest, TheMonoMakerDialogsFieldHasTheKeyboardWithoutAClick)
    {
        harness.openEditor();
        auto* toolbar = harness.find<zentrel::ui::Toolbar>();
        toolbar->handleOptionsMenuResult (zentrel::ui::Toolbar::monoOtherItem);
        auto* dialog = toolbar->getMonoFrequencyDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (harness.pumpUntil ([&] { return dialog->getPeer() != nullptr && dialog->isShowing(); }, 3000));
        letTheDialogShow (harness, *dialog);

        auto* field = dialog->getTextEditor ("hz");
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_EQ (field->getHighlightedRegion().getLength(), field->getTotalNumChars());

        orlix::test::typeText (*dialog->getPeer(), "85");
        dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (harness.pumpUntil ([&] { return toolbar->getMonoFrequencyDialog() == nullptr; }));

        EXPECT_NEAR (harness.processor().parameters.getRawParameterValue ("monoFreq")->load(), 85.0f, 0.01f);
    }

    TEST_F (EditorWindowTest, TheSaveDialogKeepsTheKeyboardWhenTheEditorsWindowIsActivatedAgain)
    {
        harness.openEditor();
        auto* toolbar = harness.find<zentrel::ui::Toolbar>();
        auto* curve = harness.find<zentrel::ui::EqCurve>();

        // The graph had the keyboard when the editor's window last lost it.
        focusInEditor (harness, *curve, inEditor (*curve, { 20.0f, 60.0f }));
        OtherWindow other;
        focusElsewhere (harness, other, *curve);

        auto* dialog = openSaveDialog (harness);
        ASSERT_NE (dialog, nullptr);
        letTheDialogShow (harness, *dialog);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_TRUE (field->hasKeyboardFocus (false));

        // Another window takes the keyboard from the dialog; then the user
        // clicks on the editor's window, which gets it.
        focusElsewhere (harness, other, *field, dialog->getPeer());
        editorWindowGetsTheKeyboard (harness);

        EXPECT_TRUE (field->hasKeyboardFocus (false));
        orlix::test::typeText (*harness.peer(), "Lead");
        harness.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (harness.pumpUntil ([&] { return toolbar->getSavePresetDialog() == nullptr; }));
        EXPECT_TRUE (getUserPresetFolder().getChildFile ("Lead.olx").existsAsFile());
    }
}
