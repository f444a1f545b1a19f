// The sheet closes on Escape only when it has the keyboard focus, so these
// run in a real window on the virtual display.

#include <gtest/gtest.h>

#include "toolkit/ShortcutSheet.h"
#include "tests/support/TestHelpers.h"

namespace
{
    using loom3::ui::ShortcutSheet;

    // Stands for the editor: keeps the keys that reach it.
    class KeyRecorder : public juce::Component
    {
    public:
        // Claims every key it receives, so each key the sheet passes on stops here and is recorded
        // in order.
        bool keyPressed (const juce::KeyPress& key) override
        {
            received.add (key);
            return true;
        }

        juce::Array<juce::KeyPress> received;
    };

    // The sheet is a hidden child of a recorder that stands for the editor. Keys and clicks are
    // fed straight into the editor's peer, so they follow the framework's normal routing: to the
    // focused component first, then up through its parents.
    class ShortcutSheetWindowTest : public testing::Test
    {
    protected:
        ShortcutSheetWindowTest()
        {
            editor.setWantsKeyboardFocus (true);
            editor.setSize (900, 600);
            editor.addChildComponent (sheet);
            // Counts each `onClose` call, so a test can check that a close is reported exactly
            // once.
            sheet.onClose = [this] { ++closed; };

            editor.addToDesktop (0);
            editor.setVisible (true);
            editor.toFront (true);
        }

        ~ShortcutSheetWindowTest() override
        {
            editor.removeFromDesktop();
        }

        // Shown the way the editor shows it: covering it, in front, focused.
        bool show()
        {
            ShortcutSheet::Section rows;
            ShortcutSheet::makeControlsSection (rows);
            ShortcutSheet::makeDisplayObjectsSection (rows);

            // Bounds and entries are set before `resized`, so the layout the tests read later
            // (`cardBounds`, `viewport`) is computed for the full 900x600 editor with the list
            // already filled.
            sheet.setBounds (editor.getLocalBounds());
            sheet.list.entries = rows.entries;
            sheet.resized();
            sheet.setVisible (true);
            sheet.toFront (true);
            sheet.grabKeyboardFocus();
            // Focus arrives through the message loop; returns false if the sheet does not hold
            // focus within 3000 ms.
            return orlix::test::pumpUntil ([this] { return sheet.hasKeyboardFocus (false); }, 3000);
        }

        bool typeKey (const juce::KeyPress& key)
        {
            // Without a peer, for example before `addToDesktop`, the key counts as not handled.
            auto* peer = editor.getPeer();
            return peer != nullptr && peer->handleKeyPress (key);
        }

        void click (juce::Point<int> positionInEditor)
        {
            auto* peer = editor.getPeer();
            ASSERT_NE (peer, nullptr);

            const auto at = positionInEditor.toFloat();
            const auto time = juce::Time::currentTimeMillis();
            // A left-button press and, 1 ms later, a release with no buttons held at the same
            // point make one click.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 1);
        }

        KeyRecorder editor;
        ShortcutSheet sheet;
        int closed = 0;
    };

    TEST_F (ShortcutSheetWindowTest, EscapeClosesTheFocusedSheetAndOtherKeysPassOn)
    {
        ASSERT_TRUE (show()) << "no keyboard focus on the virtual display";

        // The sheet does not use 'b', so it passes on to the editor, which claims it; that is why
        // the call returns true.
        EXPECT_TRUE (typeKey (juce::KeyPress ('b', 0, 'b')));
        EXPECT_TRUE (sheet.isVisible());
        ASSERT_EQ (editor.received.size(), 1) << "a key the sheet does not use reaches the editor";
        EXPECT_EQ (editor.received[0].getKeyCode(), 'b');

        // Escape with Shift is passed on like any other key, giving the editor its second key
        // while the sheet stays open.
        EXPECT_TRUE (typeKey (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE (sheet.isVisible()) << "Shift+Escape is not Escape";
        EXPECT_EQ (editor.received.size(), 2);

        // Plain Escape hides the sheet, calls `onClose` once, and does not reach the editor.
        EXPECT_TRUE (typeKey (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (sheet.isVisible());
        EXPECT_EQ (closed, 1);
        EXPECT_EQ (editor.received.size(), 2) << "Escape was consumed by the sheet";
    }

    TEST_F (ShortcutSheetWindowTest, ClicksOnTheDimmedAreaCloseAndClicksOnTheCardDoNot)
    {
        ASSERT_TRUE (show()) << "no keyboard focus on the virtual display";
        // The card as laid out by `show`.
        const auto card = sheet.cardBounds;

        // Title, footer, the list inside the viewport.
        for (const auto p : { card.getTopLeft().translated (40, 20), card.getBottomLeft().translated (40, -12),
                              sheet.viewport.getBounds().getCentre() })
        {
            // The title and footer points are offset inward from the card's corners, and the
            // viewport's centre lies on the list; a click at any of them must leave the sheet
            // open.
            click (p);
            EXPECT_TRUE (sheet.isVisible()) << p.toString();
        }
        EXPECT_EQ (closed, 0);

        // Ten pixels above and to the left of the card's corner lies on the dimmed area inside the
        // editor, so this click closes the sheet.
        click (card.getTopLeft().translated (-10, -10));
        EXPECT_FALSE (sheet.isVisible());
        EXPECT_EQ (closed, 1);
    }
}
