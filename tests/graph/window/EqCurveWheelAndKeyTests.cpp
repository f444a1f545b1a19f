// The wheel and the keys on the EQ graph, and the value bubble it opens,
// with events through the window's peer and real keyboard focus.

#include "tests/graph/window/GraphWindowFixture.h"

#include <cmath>

namespace
{
    using orlix::test::GraphWindowTest;
    using orlix::test::pumpUntil;
    using juce::ModifierKeys;
    using juce::KeyPress;

    // Shorthands for the modifier flags, wrapped in ModifierKeys where a test passes them to wheel
    // or key.
    constexpr auto shift = ModifierKeys::shiftModifier;
    constexpr auto alt = ModifierKeys::altModifier;
    constexpr auto cmd = ModifierKeys::commandModifier;

    // A point inside the 960 x 400 window that the tests use as empty space: a wheel there goes to
    // the selected band, not to a node under the pointer.
    const auto empty = juce::Point<float> (800.0f, 60.0f);
}

TEST_F (GraphWindowTest, WheelNotchesOnOneParameterAreOneUndoStep)
{
    // Q starts at exactly 1.0 and is settled first, so three notches up end at 1.12^3, about
    // 1.405.
    set (0, "q", 1.0f);
    settle();
    graph.setSelectedBand (0);

    // Over empty space the selected band is the target.
    for (int i = 0; i < 3; ++i)
        wheel (empty, 0.5f);

    EXPECT_NEAR (value (0, "q"), std::pow (1.12f, 3.0f), 0.002f);
    // Three notches in a row open a single change gesture on Q, so they become a single undo step.
    EXPECT_EQ (recorder.beginsOf (parameter (0, "q")), 1);
    ASSERT_TRUE (pumpUntil ([this] { return recorder.balanced(); }, 2000)) << "the gesture ends 400 ms after the last notch";
    EXPECT_EQ (history(), juce::StringArray ({ "Change Q" }));

    // Shift steps finely; Cmd moves the gain by whole decibels through 0 dB.
    wheel (node (0), -0.5f, ModifierKeys (shift));
    // One Shift notch down divides by 1.025 instead of 1.12, so Q goes from about 1.405 to about
    // 1.371.
    EXPECT_NEAR (value (0, "q"), std::pow (1.12f, 3.0f) / 1.025f, 0.01f);

    set (0, "gain", 0.4f);
    wheel (node (0), 0.5f, ModifierKeys (cmd));
    wheel (node (0), 0.5f, ModifierKeys (cmd));
    // Cmd notches move the gain in whole decibels: 0.4 dB goes to 1 dB, then to 2 dB.
    EXPECT_NEAR (value (0, "gain"), 2.0f, 0.001f);

    ASSERT_TRUE (pumpUntil ([this] { return recorder.balanced(); }, 2000));
    // Each parameter's gesture is its own step, listed newest first: the Cmd gain step, then the
    // Shift Q notch, then the first three notches.
    EXPECT_EQ (history(), juce::StringArray ({ "Change gain", "Change Q", "Change Q" }));
}

TEST_F (GraphWindowTest, AltWheelChangesTheDynamicRangeOfDynamicBandsOnly)
{
    graph.setSelectedBand (0);
    // Band 0 has "dyn" off, so Alt-wheel must write nothing at all.
    wheel (node (0), 0.5f, ModifierKeys (alt));
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_TRUE (history().isEmpty());

    set (0, "dyn", 1.0f);
    set (0, "dynRange", -3.0f);
    settle();
    wheel (node (0), -0.5f, ModifierKeys (alt));
    // With "dyn" on, one Alt notch down lowers the range by 1 dB, from -3 to -4.
    EXPECT_NEAR (value (0, "dynRange"), -4.0f, 0.001f);
    ASSERT_TRUE (pumpUntil ([this] { return recorder.balanced(); }, 2000));
    EXPECT_EQ (history(), juce::StringArray ({ "Change dynamic range" }));

    // Nothing selected and nothing under the pointer: nothing.
    graph.setSelectedBand (-1);
    // Clears the writes recorded so far, so the next check sees only what the last wheel does.
    recorder.clear();
    wheel (empty, 0.5f);
    EXPECT_TRUE (recorder.writes.empty());
}

TEST_F (GraphWindowTest, TabCyclesTheActiveBandsAndEscapeClearsTheSelectionThenGoesToTheEditor)
{
    activate ({ 2, 5, 9 });
    ASSERT_TRUE (focusGraph());
    graph.setSelectedBand (5);

    struct Step { int code; ModifierKeys mods; int expected; };
    // Tab goes forward through bands 2, 5 and 9 and wraps from 9 to 2; Shift-Tab goes backward and
    // wraps from 2 to 9.
    const Step steps[] {
        { KeyPress::tabKey, {}, 9 },
        { KeyPress::tabKey, {}, 2 },
        { KeyPress::tabKey, ModifierKeys (shift), 9 },
        { KeyPress::tabKey, ModifierKeys (shift), 5 },
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (key (s.code, s.mods));
        EXPECT_EQ (graph.getSelectedBand(), s.expected);
    }

    calls.clear();
    EXPECT_TRUE (key (KeyPress::escapeKey));
    EXPECT_EQ (graph.getSelectedBand(), -1);
    // Clearing the selection reports -1 through onBandSelected, and this Escape never reaches the
    // editor.
    EXPECT_EQ (calls, std::vector<juce::String> { "selected -1" });
    EXPECT_TRUE (editor.keys.empty());

    // With nothing selected, Escape, Backspace and unknown keys are the editor's.
    key (KeyPress::escapeKey);
    key (KeyPress::backspaceKey);
    // An unknown key, sent with its character, also goes on to the editor.
    key ('?', {}, '?');
    ASSERT_EQ (editor.keys.size(), 3u);
    EXPECT_EQ (editor.keys[0].getKeyCode(), KeyPress::escapeKey);
    EXPECT_EQ (editor.keys[1].getKeyCode(), KeyPress::backspaceKey);

    // Tab with no selection picks the second active band.
    key (KeyPress::tabKey);
    EXPECT_EQ (graph.getSelectedBand(), 5);
    // Changing the selection is never an undo step.
    EXPECT_TRUE (history().isEmpty());
}

TEST_F (GraphWindowTest, DeleteRemovesTheSelectedBandThenSelectsTheNearestAndReportsInThatOrder)
{
    activate ({ 3, 4, 5 });
    ASSERT_TRUE (focusGraph());
    graph.setSelectedBand (4);

    EXPECT_TRUE (key (KeyPress::deleteKey));
    EXPECT_EQ (value (4, "active"), 0.0f);
    // Bands 3 and 5 are equally near the removed 4; the test expects the lower one. The removal is
    // reported before the new selection.
    EXPECT_EQ (calls, (std::vector<juce::String> { "removed 4", "selected 3" }));
    EXPECT_EQ (graph.getSelectedBand(), 3);

    // The last band: no selection left.
    activate ({ 7 });
    graph.setSelectedBand (7);
    calls.clear();
    EXPECT_TRUE (key (KeyPress::backspaceKey));
    EXPECT_EQ (calls, (std::vector<juce::String> { "removed 7", "selected -1" }));

    // A selected band that is not active: the key is the editor's.
    graph.setSelectedBand (7);
    // Band 7 was just removed, so the graph passes the key on. key() still returns true because
    // the editor's keyPressed always takes the key.
    EXPECT_TRUE (key (KeyPress::backspaceKey));
    EXPECT_EQ (editor.keys.size(), 1u);
}

TEST_F (GraphWindowTest, ArrowsNudgeAndUndoRightAfterAnEditRevertsThatEdit)
{
    ASSERT_TRUE (focusGraph());
    graph.setSelectedBand (0);

    // Cmd with Up raises the gain from 0 to 3 dB.
    key (KeyPress::upKey, ModifierKeys (cmd));
    EXPECT_NEAR (value (0, "gain"), 3.0f, 0.001f);
    key (KeyPress::rightKey);
    // A plain Right arrow raises the frequency slightly, from 1000 Hz to about 1005.9 Hz.
    EXPECT_NEAR (value (0, "freq"), 1005.9f, 0.2f);

    // No message loop ran in between: the nudges are still pending in the
    // parameter state when undo is pressed.
    EXPECT_TRUE (key ('Z', ModifierKeys (cmd)));
    EXPECT_NEAR (value (0, "freq"), 1000.0f, 0.2f);
    EXPECT_NEAR (value (0, "gain"), 3.0f, 0.001f);

    // Both Cmd+Shift+Z and Cmd+Y redo; the undos in between take back the frequency and then the
    // gain.
    EXPECT_TRUE (key ('Z', ModifierKeys (cmd | shift)));
    EXPECT_NEAR (value (0, "freq"), 1005.9f, 0.2f);
    EXPECT_TRUE (key ('Z', ModifierKeys (cmd)));
    EXPECT_TRUE (key ('Z', ModifierKeys (cmd)));
    EXPECT_NEAR (value (0, "gain"), 0.0f, 0.001f);
    EXPECT_TRUE (key ('Y', ModifierKeys (cmd)));
    EXPECT_NEAR (value (0, "gain"), 3.0f, 0.001f);

    // Arrows with nothing selected are still the graph's.
    graph.setSelectedBand (-1);
    EXPECT_TRUE (key (KeyPress::leftKey));
    // Left is handled even with no selection, so the editor gets no key.
    EXPECT_TRUE (editor.keys.empty());
}

//==============================================================================
namespace
{
    // Adds helpers that open the value bubble and type into it through the peer, as a user would.
    struct BubbleTest : GraphWindowTest
    {
        zentrel::ui::BandValueBubble& open (int band)
        {
            graph.openValueBubble (band);
            auto* bubble = graph.getValueBubble();
            EXPECT_NE (bubble, nullptr);
            // Waits up to 3 s for the bubble to give its first field the focus, then calls focus()
            // so that a late window focus event cannot take it away again.
            EXPECT_TRUE (pumpUntil ([&] { return bubble->getField (0).editor.hasKeyboardFocus (false); }, 3000));
            EXPECT_TRUE (focus (bubble->getField (0).editor));
            return *bubble;
        }

        // Focuses `row`, replaces its text by typing and leaves the focus there.
        void typeInto (zentrel::ui::BandValueBubble& bubble, int row, const juce::String& text)
        {
            auto& editor = bubble.getField (row).editor;
            EXPECT_TRUE (focus (editor));
            // Selects all the text first, so the typed text replaces it instead of being added to
            // it.
            editor.selectAll();
            type (text);
        }

        bool enter (zentrel::ui::BandValueBubble& bubble)
        {
            key (KeyPress::returnKey);
            // Returns false if the bubble is still open after 300 ms; the tests use this when
            // Enter must be rejected.
            return pumpUntil ([&] { return ! bubble.isVisible(); }, 300);
        }
    };
}

TEST_F (BubbleTest, EnterWithoutEditsClosesAndLeavesTheHistoryAlone)
{
    auto& bubble = open (0);
    // Frequency is shown with three decimals and gain with one. For a Bell band the third field is
    // Q.
    EXPECT_EQ (bubble.getField (0).editor.getText(), "1000.000") << "the stored value is a hair below 1 kHz";
    EXPECT_EQ (bubble.getField (1).editor.getText(), "0.0");
    EXPECT_EQ (bubble.getField (2).caption.getText(), "Q");

    EXPECT_TRUE (enter (bubble));
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_TRUE (history().isEmpty());
}

TEST_F (BubbleTest, ChangedFieldsApplyAsOneEditBandValuesStepWithOneGestureEach)
{
    set (0, "gain", 1.0f);   // pending in the parameter state: it must stay out of the bubble's step
    auto& bubble = open (0);
    typeInto (bubble, 0, "2k");
    typeInto (bubble, 1, "3");
    // 100 is clamped to the top of the Q range, 40.
    typeInto (bubble, 2, "100");   // clamped to the Q range
    EXPECT_TRUE (enter (bubble));

    // "2k" is read as 2000 Hz.
    EXPECT_NEAR (value (0, "freq"), 2000.0f, 0.5f);
    EXPECT_NEAR (value (0, "gain"), 3.0f, 0.001f);
    EXPECT_NEAR (value (0, "q"), 40.0f, 0.001f);
    for (auto* suffix : { "freq", "gain", "q" })
        EXPECT_EQ (recorder.beginsOf (parameter (0, suffix)), 1) << suffix;

    // The pending gain went into the step before, not into the bubble's.
    EXPECT_EQ (history(), juce::StringArray ({ "Edit band values", "" }));
    processor.undoManager.undo();
    EXPECT_NEAR (value (0, "gain"), 1.0f, 0.001f) << "undo returns to the value before the bubble's edit";
}

TEST_F (BubbleTest, TextThatDoesNotParseKeepsTheBubbleOpenWithTheFieldMarked)
{
    auto& bubble = open (0);
    typeInto (bubble, 0, "500");
    typeInto (bubble, 1, "2x");
    // "2x" does not parse, so Enter keeps the bubble open and nothing is applied, not even the
    // valid "500" in field 0.
    EXPECT_FALSE (enter (bubble));

    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (bubble.getField (1).invalid);
    EXPECT_EQ (bubble.getField (1).editor.getDescription(), zentrel::ui::BandValueBubble::invalidDraftDescription);
    EXPECT_TRUE (bubble.getField (1).editor.hasKeyboardFocus (false));
    EXPECT_TRUE (recorder.writes.empty()) << "nothing applies while a field is rejected";

    // Correcting the text clears the mark; Enter then applies both.
    bubble.getField (1).editor.selectAll();
    type ("-2");
    // The mark clears as the text changes, before Enter is pressed.
    EXPECT_TRUE (pumpUntil ([&] { return ! bubble.getField (1).invalid; }, 1000));
    EXPECT_TRUE (enter (bubble));
    EXPECT_NEAR (value (0, "freq"), 500.0f, 0.2f);
    EXPECT_NEAR (value (0, "gain"), -2.0f, 0.001f);
    EXPECT_EQ (history(), juce::StringArray ({ "Edit band values" }));
}

TEST_F (BubbleTest, SlopeAndFrequencyAreClampedAsTheOtherEditsDo)
{
    // Shape index 4 makes the third field a slope choice; slope index 0 is shown as "12".
    set (0, "type", 4.0f);
    set (0, "slope", 0.0f);
    settle();

    auto& bubble = open (0);
    EXPECT_EQ (bubble.getField (2).caption.getText(), "SLOPE");
    EXPECT_EQ (bubble.getField (2).editor.getText(), "12");
    typeInto (bubble, 2, "30");
    typeInto (bubble, 0, "25k");   // above 0.95 x Nyquist at 44.1 kHz
    EXPECT_TRUE (enter (bubble));

    // The typed 30 leaves the slope parameter at 1.0.
    EXPECT_EQ (value (0, "slope"), 1.0f);
    // 25 kHz is clamped to 0.95 x 22050 Hz, the Nyquist frequency at 44.1 kHz, which gives 20947.5
    // Hz.
    EXPECT_NEAR (value (0, "freq"), 20947.5f, 1.0f);
}

TEST_F (BubbleTest, AShapeOrSlopeThatIsNotFiniteReadsAsTheFirstChoice)
{
    // Values written past the parameter (a stray NaN) are read as the graph
    // reads them: truncated safely to index 0.
    set (0, "type", 4.0f);
    settle();
    poke (0, bandSlope, NAN);
    auto& bubble = open (0);
    EXPECT_EQ (bubble.getField (2).caption.getText(), "SLOPE");
    EXPECT_EQ (bubble.getField (2).editor.getText(), "12");
    key (KeyPress::escapeKey);

    poke (0, bandType, NAN);
    // Reopens the bubble directly and reads it through the reference kept from open().
    graph.openValueBubble (0);
    EXPECT_EQ (bubble.getField (2).caption.getText(), "Q") << "a shape that is not finite is a Bell";
    key (KeyPress::escapeKey);
    // Writes finite values back through the parameters after the NaN pokes.
    set (0, "type", 0.0f);
    set (0, "slope", 0.0f);
}

TEST_F (BubbleTest, ABandReshapedOrRemovedMeanwhileGetsNothing)
{
    for (auto* change : { "type", "active" })
    {
        // Brings the band back to an active Bell at the start of each pass, because the previous
        // pass changed it.
        activate ({ 0 });
        set (0, "type", 0.0f);
        settle();

        auto& bubble = open (0);
        typeInto (bubble, 1, "6");
        // Changes the band while the bubble holds a gain draft: "type" goes to shape 2 and
        // "active" goes to 0.
        set (0, change, juce::String (change) == "type" ? 2.0f : 0.0f);
        settle();

        EXPECT_TRUE (enter (bubble)) << change;
        // Enter still closes the bubble, but the draft of 6 dB is dropped.
        EXPECT_EQ (value (0, "gain"), 0.0f) << change;
        EXPECT_TRUE (history().isEmpty()) << change;
    }
}

TEST_F (BubbleTest, TabCyclesTheFieldsAndEscapeClosesAndHandsTheKeysBackToTheGraph)
{
    auto& bubble = open (0);

    struct Step { ModifierKeys mods; int row; };
    // Shift-Tab from field 0 wraps to field 2; Tab then goes 0, 1, 2 and wraps back to 0.
    for (const auto& s : { Step { ModifierKeys (shift), 2 }, Step { {}, 0 }, Step { {}, 1 }, Step { {}, 2 }, Step { {}, 0 } })
    {
        key (KeyPress::tabKey, s.mods);
        EXPECT_TRUE (pumpUntil ([&] { return bubble.getField (s.row).editor.hasKeyboardFocus (false); }, 1000)) << s.row;
    }

    // Selects a band so that the next Escape has a selection for the graph to clear.
    graph.setSelectedBand (0);
    key (KeyPress::escapeKey);
    EXPECT_TRUE (pumpUntil ([&] { return ! bubble.isVisible(); }, 1000));
    EXPECT_TRUE (pumpUntil ([&] { return graph.hasKeyboardFocus (false); }, 1000));

    // The next Escape is the graph's (clears the selection), the one after the editor's.
    key (KeyPress::escapeKey);
    EXPECT_EQ (graph.getSelectedBand(), -1);
    key (KeyPress::escapeKey);
    EXPECT_EQ (editor.keys.size(), 1u);
    EXPECT_TRUE (history().isEmpty());
}

TEST_F (BubbleTest, OpensBesideTheNodeAndFlipsLeftNearTheRightEdge)
{
    struct Case { float x, db; bool left; };
    for (const auto& c : { Case { 200.0f, 0.0f, false }, Case { 900.0f, 0.0f, true }, Case { 200.0f, 17.0f, false } })
    {
        // Picks the frequency whose node lands at x = c.x.
        set (0, "freq", (float) frequencyAt (c.x));
        set (0, "gain", c.db);
        settle();

        auto& bubble = open (0);
        const auto anchor = node (0);
        const auto bounds = bubble.getBounds();
        EXPECT_EQ (bounds.getWidth(), 208);
        EXPECT_EQ (bounds.getHeight(), 136);
        if (c.left)
            EXPECT_EQ (bounds.getRight(), juce::roundToInt (anchor.x - 16.0f));
        else
            EXPECT_EQ (bounds.getX(), juce::roundToInt (anchor.x + 16.0f));

        // Above the node, or pushed down to 4 px below the top.
        EXPECT_EQ (bounds.getY(), juce::jmax (4, juce::roundToInt (anchor.y - 136.0f - 12.0f)));
        // Closes the bubble so the next case opens it fresh at the new node.
        bubble.dismiss();
    }
}
