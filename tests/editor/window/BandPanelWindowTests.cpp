// The band panel in a desktop window on the virtual display, driven by real
// mouse, wheel and key events through the window's peer.  The panel sits in a
// stand-in for the editor that ends the panel's interactions when it is
// hidden, as the editor does.

#include "graph/EqCurve.h"
#include "tests/editor/BandPanelTestSupport.h"
#include "tests/editor/support/EditorHarness.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/PeerInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
    using zentrel::ui::ControlBar;
    using orlix::test::pumpMessages;
    using orlix::test::pumpUntil;

    // These are plain int bit masks. Press and drag OR `left` into their modifiers so the peer
    // sees the button held. Release passes only the extra keys, so the same call also lifts the
    // button.
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    // What the editor does for the panel: hiding ends its interactions.
    struct EditorStandIn : juce::Component
    {
        // Non-owning pointer to the panel that hiding should cancel. The fixture sets it, and sets
        // it again when a test swaps in a new panel. The null check covers a visibility change
        // before it is set.
        ControlBar* panel = nullptr;

        // Only hiding acts here; showing again restores nothing. The knob-drag and plate-drag
        // tests rely on this: after the editor is hidden and shown, the rest of the interrupted
        // drag is ignored.
        void visibilityChanged() override
        {
            if (! isVisible() && panel != nullptr)
                panel->cancelInteractions();
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b0d11)); }
    };

    class BandPanelWindow : public testing::Test, public orlix::test::BandPanelRig
    {
    protected:
        // The counter is built from the rig's processor. It is then ready to count begin and end
        // calls by parameter ID before the panel can start any gesture.
        BandPanelWindow() : counter (processor)
        {
            editor.panel = panel.get();
            editor.setLookAndFeel (&lookAndFeel);
            panel->setLookAndFeel (nullptr);
            editor.addAndMakeVisible (*panel);
            // The two callbacks only record. The panel's own position does not change on a plate
            // drag here, so tests compare reported points against the unchanged position.
            panel->setTopLeftPosition (40, 60);
            panel->onPlateMoved = [this] (juce::Point<int> p) { moves.push_back (p); };
            panel->onPlateUnpinned = [this] { ++unpins; };

            // The host's window; the editor inside it may be scaled.
            editor.setSize (520, 240);
            // 800 x 400 leaves room for the editor scaled by 1.5: 520 x 240 becomes 780 x 360,
            // which still fits.
            window.setSize (800, 400);
            window.addAndMakeVisible (editor);
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (true);
            // Key events are delivered through the peer, so the fixture waits up to 3 s for one
            // that has focus. The wait's result is not checked.
            pumpUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 3000);

            // Every scenario works on band 2 unless it switches bands itself.
            panel->setSelectedBand (2);
            settle();
        }

        // Interactions are cancelled before the balance check, so a scenario that ends with
        // something still open is closed first. The failure message lists what `unbalanced`
        // reports.
        ~BandPanelWindow() override
        {
            // After every scenario each begun gesture has ended.
            panel->cancelInteractions();
            EXPECT_TRUE (counter.unbalanced().isEmpty()) << counter.unbalanced().joinIntoString (", ");
            // The window leaves the desktop before the editor's look-and-feel pointer is cleared.
            window.removeFromDesktop();
            editor.setLookAndFeel (nullptr);
        }

        //======================================================================
        // Events through the peer, at positions in `c`'s own coordinates.
        juce::Point<float> at (juce::Component& c, juce::Point<int> local)
        {
            // Converts from `c`'s coordinates to the top-level window's, which are the peer's
            // positions. Any transform on the editor is included, so scaled cases hit the same
            // spot on the component.
            return window.getLocalPoint (&c, local.toFloat());
        }

        // The clock is the fixture's own. Each event moves it forward by `advanceMs` (20 ms by
        // default), so the tests decide which presses count as double-clicks.
        void mouse (juce::Point<float> peerPosition, juce::ModifierKeys mods, int advanceMs = 20)
        {
            time += advanceMs;
            // Sets the global modifier state to match the event. Code that queries the current
            // modifiers then sees the same keys the event carries.
            juce::ModifierKeys::currentModifiers = mods;
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPosition, mods,
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation, time);
        }

        void press (juce::Point<float> p, int keys = 0, int advanceMs = 20)  { mouse (p, juce::ModifierKeys (left | keys), advanceMs); }
        void dragTo (juce::Point<float> p, int keys = 0)                     { mouse (p, juce::ModifierKeys (left | keys)); }
        void release (juce::Point<float> p, int keys = 0)                    { mouse (p, juce::ModifierKeys (keys)); }

        // The default 1000 ms gap keeps a click from pairing with an earlier one. Passing 100 ms
        // puts a second click inside the double-click interval.
        void click (juce::Point<float> p, int keys = 0, int advanceMs = 1000)
        {
            press (p, keys, advanceMs);
            release (p, keys);
        }

        void wheel (juce::Point<float> p, float deltaY)
        {
            // Wheel events advance the same clock, by 40 ms each.
            time += 40;
            window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time,
                                                orlix::test::wheelDetails (0.0f, deltaY, false));
        }

        // The text field answers Return and Escape through posted messages.
        void key (const juce::KeyPress& k)
        {
            // Pumping for 30 ms lets the posted replies to Return and Escape run before the caller
            // asserts.
            window.getPeer()->handleKeyPress (k);
            pumpMessages (30);
        }

        // Text goes through the peer too, so it reaches whichever component has keyboard focus.
        void type (const juce::String& text) { orlix::test::typeText (*window.getPeer(), text); }

        ControlBar::ValueLabel& readOut (int column) { return panel->getColumn (column).valueLabel; }
        juce::Point<float> centreOf (juce::Component& c) { return at (c, c.getLocalBounds().getCentre()); }

        // Opens a read-out's field with a lone click.
        juce::TextEditor* openField (int column)
        {
            // A lone click opens the field only after the double-click wait. This helper therefore
            // pumps up to 2 s for the field, then up to 2 s for its focus. It returns null if the
            // field never appeared, and callers assert on that.
            auto& label = readOut (column);
            click (centreOf (label));
            pumpUntil ([&] { return label.getCurrentTextEditor() != nullptr; }, 2000);
            auto* field = label.getCurrentTextEditor();

            if (field != nullptr)
                pumpUntil ([&] { return field->hasKeyboardFocus (false); }, 2000);

            return field;
        }

        // Band 2 a bell with this gain, its GAIN read-out enabled.
        bool bellWithGain (float db)
        {
            // The type is set to bell first because a notch greys out GAIN. The helper reports
            // whether the read-out became enabled within 2 s.
            set (2, "type", (float) filterBell);
            set (2, "gain", db);
            settle();
            return pumpUntil ([this] { return readOut (ControlBar::gainIndex).isEnabled(); }, 2000);
        }

        // A left press on `p` dragged past the scrub threshold and on to 16 px
        // up (+2 dB on GAIN), then let go.
        void scrub16Up (juce::Point<float> p)
        {
            // The 1000 ms gap keeps the press apart from earlier clicks. Crossing the threshold at
            // -4 px leaves the value alone, so the move counts from there: -20 is 16 px further,
            // which is +2 dB at 8 px per dB.
            press (p, 0, 1000);
            dragTo (p.translated (0, -4));
            dragTo (p.translated (0, -20));
            release (p.translated (0, -20));
        }

        juce::Component window;
        EditorStandIn editor;
        orlix::test::GestureCounter counter;
        std::vector<juce::Point<int>> moves;
        int unpins = 0;
        // Starts at wall-clock time but only moves forward through `mouse` and `wheel`, giving the
        // peer increasing timestamps.
        juce::int64 time = juce::Time::currentTimeMillis();
    };

    //==========================================================================
    TEST_F (BandPanelWindow, AShortPressOpensTheFieldOnceNoSecondClickCame)
    {
        auto& gain = readOut (ControlBar::gainIndex);
        // Right after the click the opening is only pending, because a second click may still
        // come. The field appears once pumping lets the pending opening run.
        click (centreOf (gain));

        EXPECT_EQ (gain.getCurrentTextEditor(), nullptr) << "still inside the double-click interval";
        EXPECT_TRUE (gain.isOpeningPending());
        ASSERT_TRUE (pumpUntil ([&] { return gain.getCurrentTextEditor() != nullptr; }, 2000));

        auto* field = gain.getCurrentTextEditor();
        // The field opens on the bare number, without the unit, for band 2's gain of 0.
        EXPECT_EQ (field->getText(), "0.0");
        EXPECT_TRUE (panel->isInteracting()) << "an open field";
        EXPECT_TRUE (pumpUntil ([&] { return field->hasKeyboardFocus (false); }, 2000));
        key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (gain.getCurrentTextEditor(), nullptr);
        EXPECT_FALSE (panel->isInteracting());
    }

    TEST_F (BandPanelWindow, DoubleClickAndResetClickRestoreTheDefaultInOneStepWithoutAField)
    {
        // "double-click" is two plain clicks 100 ms apart. The reset case is a single click with
        // Ctrl held. Both must bring 5 dB back to 0.
        struct Case { const char* name; int keys; bool doubleClick; };
        const Case cases[] { { "double-click", 0, true }, { "reset-modifier click", ctrl, false } };

        for (const auto& c : cases)
        {
            set (2, "gain", 5.0f);
            settle();
            // The counter is reset after `set`, so only gestures begun by the clicks are counted.
            counter.reset();
            auto& gain = readOut (ControlBar::gainIndex);
            const auto p = centreOf (gain);

            click (p, c.keys);

            if (c.doubleClick)
                click (p, 0, 100);

            // 600 ms outlasts the pending-opening wait. A field wrongly opened by the first click
            // of the pair would be caught here.
            pumpMessages (600);
            EXPECT_EQ (gain.getCurrentTextEditor(), nullptr) << c.name;
            EXPECT_FLOAT_EQ (get (2, "gain"), 0.0f) << c.name;
            EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change gain") << c.name;
            EXPECT_EQ (counter.begins (makeBandParameterId (2, "gain")), 1) << c.name;
        }
    }

    TEST_F (BandPanelWindow, ScrubbingGainIsOneGestureAndOneStep)
    {
        // The third case: 0.9 + 2.0 = 2.9, which falls within the detent window around 3 dB and is
        // pulled onto 3.0. With Shift the same 16 px gives a tenth, 0.2, and no detent applies.
        struct Case { int keys; float start; float expected; };
        const Case cases[] {
            { 0, 0.0f, 2.0f },      // 16 px up at 8 px per dB
            { shift, 0.0f, 0.2f },  // a tenth, no detent
            { 0, 0.9f, 3.0f },      // 2.9 lands on the whole dB within the detent window
        };

        for (const auto& c : cases)
        {
            set (2, "gain", c.start);
            settle();
            counter.reset();

            auto& gain = readOut (ControlBar::gainIndex);
            const auto p = centreOf (gain);
            press (p, c.keys);
            dragTo (p.translated (0, -4), c.keys);   // beyond the threshold: the scrub starts
            // At the threshold the scrub gesture is open but the value has not moved yet.
            EXPECT_NEAR (get (2, "gain"), c.start, 1.0e-4f);
            EXPECT_TRUE (gain.isScrubGestureOpen());
            dragTo (p.translated (0, -20), c.keys);
            release (p.translated (0, -20), c.keys);
            pumpMessages (500);

            EXPECT_NEAR (get (2, "gain"), c.expected, 1.0e-4f) << c.keys;
            EXPECT_EQ (gain.getCurrentTextEditor(), nullptr) << "a scrub opens no field";
            // Every move of the drag belongs to a single begin/end pair, and so to a single undo
            // step.
            EXPECT_EQ (counter.begins (makeBandParameterId (2, "gain")), 1);
            EXPECT_EQ (counter.ends (makeBandParameterId (2, "gain")), 1);
            EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change gain");
        }
    }

    TEST_F (BandPanelWindow, OnlyALeftPressOnAnEnabledReadOutScrubsAndNoPressLeavesScrubStateBehind)
    {
        struct Case
        {
            const char* what;
            int button;
            bool notch;        // GAIN greyed out
            bool jitterOnly;   // 1 px of motion, as a hand gives
        };

        // Each case is one press that must not scrub: a right press with 1 px of jitter, a right
        // or middle drag, or a left drag on GAIN greyed by a notch.
        const Case cases[] {
            { "right press with jitter",  juce::ModifierKeys::rightButtonModifier,  false, true },
            { "right drag",               juce::ModifierKeys::rightButtonModifier,  false, false },
            { "middle drag",              juce::ModifierKeys::middleButtonModifier, false, false },
            { "left drag on a greyed GAIN", left,                                    true,  false },
        };

        auto& gain = readOut (ControlBar::gainIndex);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // Each case starts from a bell at 0 dB, so the left scrub before it always has an
            // enabled read-out.
            ASSERT_TRUE (bellWithGain (0.0f));

            // A scrub to +2 dB: it leaves its values behind in the read-out.
            const auto p = centreOf (gain);
            scrub16Up (p);
            ASSERT_NEAR (get (2, "gain"), 2.0f, 1.0e-4f);

            // Then the gain is set elsewhere (automation, another view).
            set (2, "gain", c.notch ? 2.0f : -10.0f);
            if (c.notch)
            {
                set (2, "type", (float) filterNotch);
                ASSERT_TRUE (pumpUntil ([&] { return ! gain.isEnabled(); }, 2000));
            }
            settle();
            counter.reset();
            const auto before = get (2, "gain");

            // The press uses the case's button alone, with a 1000 ms gap so it cannot pair with
            // the scrub's release.
            mouse (p, juce::ModifierKeys (c.button), 1000);
            if (c.jitterOnly)
            {
                mouse (p.translated (0, 1), juce::ModifierKeys (c.button));
                release (p.translated (0, 1));
            }
            else
            {
                mouse (p.translated (0, -4), juce::ModifierKeys (c.button));
                mouse (p.translated (0, -30), juce::ModifierKeys (c.button));
                release (p.translated (0, -30));
            }
            pumpMessages (600);

            // An exact comparison: the press must not write the parameter at all, not even the
            // same value.
            EXPECT_EQ (get (2, "gain"), before);
            EXPECT_EQ (counter.totalBegins(), 0);
            EXPECT_TRUE (undoSteps().isEmpty());
            // Every case must also leave the scrub flag closed, so no stale scrub state carries
            // into the next press.
            EXPECT_FALSE (gain.isScrubGestureOpen());
            EXPECT_EQ (gain.getCurrentTextEditor(), nullptr) << "no field either";
        }

        // After all that, a left drag on the enabled read-out still scrubs, from the current value.
        ASSERT_TRUE (bellWithGain (-10.0f));
        scrub16Up (centreOf (gain));
        // -10 + 2 = -8 shows the new scrub starts from the current value, not from the +2 dB the
        // earlier scrub left behind.
        EXPECT_NEAR (get (2, "gain"), -8.0f, 1.0e-4f);
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change gain");
    }

    TEST_F (BandPanelWindow, FrequencyScrubCoversTheWholeRangeIn300Pixels)
    {
        // Starting at 10 Hz, the scrub crosses the threshold at -5 px and then moves in 50 px
        // steps, ending 400 px past it. That is more than the 300 px the full range needs, so the
        // top end must clamp at exactly 30000 Hz.
        set (2, "freq", 10.0f);
        settle();
        auto& freq = readOut (ControlBar::freqIndex);
        const auto p = centreOf (freq);
        press (p);
        dragTo (p.translated (0, -5));

        for (int dy = 50; dy <= 400; dy += 50)
            dragTo (p.translated (0, (float) -dy - 5));

        release (p.translated (0, -405));
        EXPECT_FLOAT_EQ (get (2, "freq"), 30000.0f);
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change frequency");
    }

    TEST_F (BandPanelWindow, WheelAndArrowsStepThroughOneCoalescedGesture)
    {
        auto& gain = readOut (ControlBar::gainIndex);
        const auto p = centreOf (gain);

        // A move with no buttons first puts the pointer over the read-out, so the wheel events go
        // to it.
        mouse (p, {});
        wheel (p, 0.25f);
        wheel (p, 0.25f);
        wheel (p, 0.25f);
        // Three wheel events of 0.25 each raise the gain from 0 to 3 dB, so each event is one 1 dB
        // step, all in one gesture.
        EXPECT_FLOAT_EQ (get (2, "gain"), 3.0f);
        EXPECT_TRUE (panel->isInteracting()) << "an open wheel gesture";
        // The wheel gesture stays open after the last event and ends only after pumping. The test
        // then checks there was still only one begin and one step.
        ASSERT_TRUE (pumpUntil ([&] { return counter.ends (makeBandParameterId (2, "gain")) == 1; }, 2000));
        EXPECT_EQ (counter.begins (makeBandParameterId (2, "gain")), 1);
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change gain");

        // Arrow keys on the focused read-out; Ctrl+arrow is not the read-out's.
        gain.grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([&] { return gain.hasKeyboardFocus (false); }, 2000));
        // A plain Down takes 3 to 2 dB and Shift+Down takes off a tenth, giving 1.9. Both land in
        // the second gesture.
        key (juce::KeyPress (juce::KeyPress::downKey));
        key (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys (shift), 0));
        EXPECT_NEAR (get (2, "gain"), 1.9f, 1.0e-4f);
        // Called directly rather than through the peer. Returning false leaves Ctrl+arrow to other
        // handlers.
        EXPECT_FALSE (gain.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (ctrl), 0)));

        // Return opens the field at once.
        key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_NE (gain.getCurrentTextEditor(), nullptr);
        // The count of ends rises to 2 only when Return opens the field, so the arrow-key gesture
        // was open until then.
        EXPECT_EQ (counter.ends (makeBandParameterId (2, "gain")), 2) << "opening the field ends the key gesture";
        key (juce::KeyPress (juce::KeyPress::escapeKey));
        // Escape closes the field without a change, so only the wheel step and the arrow-key step
        // are listed.
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change gain|Change gain");
    }

    //==========================================================================
    TEST_F (BandPanelWindow, TypedFrequencyIsAppliedAsOneNamedStep)
    {
        auto* field = openField (ControlBar::freqIndex);
        ASSERT_NE (field, nullptr);
        // Band 2's frequency of 500 Hz opens with three decimals and no unit. Typed "1k" must then
        // parse as 1000.
        EXPECT_EQ (field->getText(), "500.000");

        type ("1k");
        key (juce::KeyPress (juce::KeyPress::returnKey));

        EXPECT_EQ (readOut (ControlBar::freqIndex).getCurrentTextEditor(), nullptr);
        EXPECT_NEAR (get (2, "freq"), 1000.0f, 0.01f);
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change frequency");
        EXPECT_EQ (counter.begins (makeBandParameterId (2, "freq")), 1);
    }

    TEST_F (BandPanelWindow, RejectedTextKeepsTheFieldThenAnOutsideClickDiscardsItWithABadge)
    {
        auto& freq = readOut (ControlBar::freqIndex);
        auto* field = openField (ControlBar::freqIndex);
        ASSERT_NE (field, nullptr);

        type ("abc");
        key (juce::KeyPress (juce::KeyPress::returnKey));

        // Rejected text keeps the same field object open, with its draft intact. The field's
        // outline takes the error colour, and both descriptions change.
        ASSERT_EQ (freq.getCurrentTextEditor(), field) << "Return keeps rejected text open";
        EXPECT_EQ (field->getText(), "abc");
        EXPECT_EQ (field->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff806a));
        EXPECT_EQ (field->getDescription(), "Invalid value or unit. Correct the draft, or press Escape to cancel.");
        EXPECT_EQ (freq.getDescription(), "Invalid value or unit. The parameter is unchanged.");

        // A click on the plate (outside the field) takes the focus-lost path.
        click (at (*panel, { 140, 10 }));
        EXPECT_EQ (freq.getCurrentTextEditor(), nullptr);
        EXPECT_FLOAT_EQ (get (2, "freq"), 500.0f);
        EXPECT_TRUE (freq.isShowingError());
        EXPECT_EQ (freq.getDescription(), "Invalid value or unit. The parameter is unchanged.");
        EXPECT_EQ (freq.getText(), "500 Hz");
        EXPECT_TRUE (undoSteps().isEmpty());

        // The badge is drawn: the error colour appears in the read-out.
        const auto image = freq.createComponentSnapshot (freq.getLocalBounds());
        // Pixels with red above 200, green between 90 and 170 and blue below 140 are counted. More
        // than 20 are needed, so a few stray edge pixels cannot pass.
        int reddish = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto px = image.getPixelAt (x, y);
                reddish += (px.getRed() > 200 && px.getGreen() > 90 && px.getGreen() < 170 && px.getBlue() < 140) ? 1 : 0;
            }

        EXPECT_GT (reddish, 20);

        // The next opening clears it.
        ASSERT_NE (openField (ControlBar::freqIndex), nullptr);
        // Opening the field again clears both the badge and the read-out's description.
        EXPECT_FALSE (freq.isShowingError());
        EXPECT_TRUE (freq.getDescription().isEmpty());
        key (juce::KeyPress (juce::KeyPress::escapeKey));
    }

    TEST_F (BandPanelWindow, AnOutsideClickCommitsValidTextFromTheFieldItself)
    {
        // 440.4 Hz reads "440 Hz"; typing exactly that still sets 440 Hz.
        set (2, "freq", 440.4f);
        settle();
        auto& freq = readOut (ControlBar::freqIndex);
        // 440.4 Hz is displayed rounded, so the typed text is the same as the read-out's.
        ASSERT_EQ (freq.getText(), "440 Hz");

        auto* field = openField (ControlBar::freqIndex);
        ASSERT_NE (field, nullptr);
        field->selectAll();
        type ("440 Hz");
        click (at (*panel, { 140, 10 }));

        EXPECT_EQ (freq.getCurrentTextEditor(), nullptr);
        EXPECT_FALSE (freq.isShowingError());
        // The value still moves from 440.4 to 440 with one step. The commit parses the field's
        // text rather than skipping text that equals the display.
        EXPECT_FLOAT_EQ (get (2, "freq"), 440.0f);
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change frequency");
    }

    TEST_F (BandPanelWindow, TypedValuesAreParsedClampedAndNamed)
    {
        // Dynamics are switched on and the attack set to 10 before showing the second tab. The
        // first case then changes the attack from 10 to 50 ms.
        set (2, "dynAttack", 10.0f);
        set (2, "dyn", 1.0f);
        panel->setTab (1);

        struct Case { int column; const char* suffix; const char* typed; float expected; const char* step; };
        // The units and spellings vary: "0.05 s" becomes 50 ms, "1.2s" becomes 1200 ms, and "+6
        // dB" becomes 6. "-90" is clamped to the threshold's floor of -72.
        const Case cases[] {
            { ControlBar::attackIndex, "dynAttack", "0.05 s", 50.0f, "Change attack" },
            { ControlBar::releaseIndex, "dynRelease", "1.2s", 1200.0f, "Change release" },
            { ControlBar::thresholdIndex, "dynThresh", "-90", -72.0f, "Change threshold" },   // clamped
            { ControlBar::rangeIndex, "dynRange", "+6 dB", 6.0f, "Change range" },
        };

        for (const auto& c : cases)
        {
            settle();
            auto* field = openField (c.column);
            ASSERT_NE (field, nullptr) << c.typed;
            type (c.typed);
            key (juce::KeyPress (juce::KeyPress::returnKey));

            EXPECT_EQ (readOut (c.column).getCurrentTextEditor(), nullptr) << c.typed;
            // The tolerance is relative to the expected value, for example 0.0072 for -72.
            EXPECT_NEAR (get (2, c.suffix), c.expected, std::abs (c.expected) * 1.0e-4f) << c.typed;
            EXPECT_EQ (undoSteps().joinIntoString ("|"), c.step) << c.typed;
        }

        // 0 ms is no time: the field stays open and nothing changes.
        auto* field = openField (ControlBar::attackIndex);
        ASSERT_NE (field, nullptr);
        type ("0");
        key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (readOut (ControlBar::attackIndex).isShowingError());
        key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (readOut (ControlBar::attackIndex).isShowingError());
        EXPECT_FLOAT_EQ (get (2, "dynAttack"), 50.0f);

        // The field takes at most 32 characters; confirming the opening text
        // applies nothing.
        field = openField (ControlBar::thresholdIndex);
        ASSERT_NE (field, nullptr);
        // Forty characters are typed; only the first 32 are kept.
        type (juce::String::repeatedString ("1", 40));
        EXPECT_EQ (field->getText().length(), 32);
        key (juce::KeyPress (juce::KeyPress::escapeKey));

        settle();
        // Return on the unchanged opening text must add no step.
        ASSERT_NE (openField (ControlBar::releaseIndex), nullptr);
        key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (undoSteps().isEmpty());
    }

    //==========================================================================
    TEST_F (BandPanelWindow, AKnobDragInterruptedByHidingEndsItsGestureOnce)
    {
        // The drag goes 20 px up on the GAIN knob, so the gain rises above 0 within one open
        // gesture.
        auto& knob = panel->getColumn (ControlBar::gainIndex).knob;
        const auto p = centreOf (knob);
        press (p);
        dragTo (p.translated (0, -10));
        dragTo (p.translated (0, -20));
        ASSERT_EQ (counter.begins (makeBandParameterId (2, "gain")), 1);
        EXPECT_TRUE (panel->isInteracting());
        const auto during = get (2, "gain");
        EXPECT_GT (during, 0.0f);

        editor.setVisible (false);
        EXPECT_EQ (counter.ends (makeBandParameterId (2, "gain")), 1);

        editor.setVisible (true);
        dragTo (p.translated (0, -40));
        release (p.translated (0, -40));
        // After the editor is shown again, the later drag and release neither end a second time
        // nor change the value.
        EXPECT_EQ (counter.ends (makeBandParameterId (2, "gain")), 1);
        EXPECT_FLOAT_EQ (get (2, "gain"), during) << "the rest of that drag is ignored";
    }

    TEST_F (BandPanelWindow, SwitchingBandsEndsARunningKnobDrag)
    {
        auto& knob = panel->getColumn (ControlBar::freqIndex).knob;
        const auto p = centreOf (knob);
        press (p);
        dragTo (p.translated (0, -15));
        ASSERT_EQ (counter.begins (makeBandParameterId (2, "freq")), 1);
        const auto during = get (2, "freq");

        // The band switch ends band 2's frequency gesture. The rest of the drag moves neither
        // band, and band 3 keeps its 2500 Hz with no gesture begun.
        panel->setSelectedBand (3);
        EXPECT_EQ (counter.ends (makeBandParameterId (2, "freq")), 1);

        dragTo (p.translated (0, -60));
        release (p.translated (0, -60));
        EXPECT_FLOAT_EQ (get (2, "freq"), during);
        EXPECT_EQ (counter.begins (makeBandParameterId (3, "freq")), 0);
        EXPECT_NEAR (get (3, "freq"), 2500.0f, 0.01f);
    }

    //==========================================================================
    TEST_F (BandPanelWindow, DraggingThePlateReportsPositionsInTheEditorsCoordinates)
    {
        struct Case { float hostScale; int expectedDx; };
        // The same 30 px move on the peer is 30 / 1.5 = 20 px in the editor's coordinates when the
        // editor is scaled by 1.5.
        const Case cases[] { { 1.0f, 30 }, { 1.5f, 20 } };

        for (const auto& c : cases)
        {
            // A host's scale factor arrives as a transform on the editor.
            editor.setTransform (juce::AffineTransform::scale (c.hostScale));
            moves.clear();

            const auto start = at (*panel, { 140, 10 });   // the plate behind the gain caption
            press (start);
            // 15 px is enough to start a plate drag, which counts as an interaction until the
            // release.
            dragTo (start.translated (15, 0));
            EXPECT_TRUE (panel->isInteracting());
            EXPECT_TRUE (panel->isPlateDragging());
            dragTo (start.translated (30, 0));
            release (start.translated (30, 0));
            EXPECT_FALSE (panel->isInteracting());

            ASSERT_FALSE (moves.empty()) << c.hostScale;
            EXPECT_EQ (moves.back(), panel->getPosition() + juce::Point<int> (c.expectedDx, 0)) << c.hostScale;
            EXPECT_FALSE (panel->isPlateDragging());
        }

        // The transform is cleared so the remaining checks use unscaled coordinates.
        editor.setTransform ({});

        // Hiding the editor ends a plate drag.
        moves.clear();
        const auto start = at (*panel, { 140, 10 });
        press (start);
        dragTo (start.translated (10, 0));
        editor.setVisible (false);
        editor.setVisible (true);
        dragTo (start.translated (40, 0));
        release (start.translated (40, 0));
        // Only the 10 px move before hiding is reported; the drag after showing again is ignored.
        EXPECT_EQ (moves.size(), 1u);

        // A press on a control is the control's, not a plate drag.
        moves.clear();
        // A press on the ON switch that moves 30 px stays with the switch and reports no plate
        // move.
        const auto onSwitch = centreOf (panel->getOnButton());
        press (onSwitch);
        dragTo (onSwitch.translated (30, 0));
        release (onSwitch.translated (30, 0));
        EXPECT_TRUE (moves.empty());
    }

    TEST_F (BandPanelWindow, DoubleClickOnTheGripUnpins)
    {
        // At x = 200 the double-click unpins. At x = 240 it does nothing, and its first click's
        // 1000 ms gap keeps it apart from the grip clicks.
        const auto grip = at (*panel, { 200, 10 });
        click (grip);
        click (grip, 0, 100);
        EXPECT_EQ (unpins, 1);

        const auto beside = at (*panel, { 240, 10 });
        click (beside);
        click (beside, 0, 100);
        EXPECT_EQ (unpins, 1);
    }

    //==========================================================================
    TEST_F (BandPanelWindow, ShapeMenuPicksAnItemAndDropsAResultForABandNoLongerShown)
    {
        auto& shape = panel->getShapeSelector();
        auto& modal = *juce::ModalComponentManager::getInstance();

        // A right click opens nothing.
        mouse (centreOf (shape), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1000);
        mouse (centreOf (shape), {});
        pumpMessages (100);
        EXPECT_EQ (modal.getNumModalComponents(), 0);

        // Bell -> one down -> Low Shelf.
        click (centreOf (shape));
        ASSERT_TRUE (pumpUntil ([&] { return modal.getNumModalComponents() > 0; }, 2000));
        // The selector keeps keyboard focus while its menu is open, and the keys sent through the
        // peer choose the item.
        EXPECT_TRUE (shape.hasKeyboardFocus (false));
        key (juce::KeyPress (juce::KeyPress::downKey));
        key (juce::KeyPress (juce::KeyPress::downKey));
        key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&] { return get (2, "type") == (float) filterLowShelf; }, 2000));
        EXPECT_EQ (undoSteps().joinIntoString ("|"), "Change shape");

        // The panel moves to band 3 while the menu is open: the pick is dropped.
        settle();
        click (centreOf (shape));
        ASSERT_TRUE (pumpUntil ([&] { return modal.getNumModalComponents() > 0; }, 2000));
        // The band changes while the menu is still open. The choice made afterwards must change
        // neither band 2 nor band 3 and must add no step.
        panel->setSelectedBand (3);
        key (juce::KeyPress (juce::KeyPress::downKey));
        key (juce::KeyPress (juce::KeyPress::downKey));
        key (juce::KeyPress (juce::KeyPress::downKey));
        key (juce::KeyPress (juce::KeyPress::returnKey));
        // The wait's result is not checked. The later expectations decide the outcome.
        pumpUntil ([&] { return modal.getNumModalComponents() == 0; }, 2000);
        pumpMessages (100);
        EXPECT_EQ (get (2, "type"), (float) filterLowShelf);
        EXPECT_EQ (get (3, "type"), (float) filterBell);
        EXPECT_TRUE (undoSteps().isEmpty());
    }

    TEST_F (BandPanelWindow, WorksWithoutAnUndoManager)
    {
        editor.removeChildComponent (panel.get());
        panel = std::make_unique<ControlBar> (processor.parameters, table, nullptr);
        editor.panel = panel.get();
        editor.addAndMakeVisible (*panel);
        panel->setBounds (40, 60, 416, 128);
        panel->setSelectedBand (0);

        // The shape is chosen through `onChoose` directly. Then band 0 is switched off,
        // Ctrl-clicked on FREQ, given -3 dB typed into GAIN, and has Q scrubbed 25 px past the
        // threshold.
        panel->getShapeSelector().onChoose (filterHighShelf);
        click (centreOf (panel->getOnButton()));
        click (centreOf (readOut (ControlBar::freqIndex)), ctrl);

        auto* field = openField (ControlBar::gainIndex);
        ASSERT_NE (field, nullptr);
        type ("-3");
        key (juce::KeyPress (juce::KeyPress::returnKey));

        const auto p = centreOf (readOut (ControlBar::qIndex));
        press (p);
        dragTo (p.translated (0, -5));
        dragTo (p.translated (0, -30));
        release (p.translated (0, -30));

        EXPECT_EQ (get (0, "type"), (float) filterHighShelf);
        EXPECT_EQ (get (0, "on"), 0.0f);
        EXPECT_FLOAT_EQ (get (0, "gain"), -3.0f);
        EXPECT_GT (get (0, "q"), 0.8f);
        // Every edit is applied, yet the history stays empty.
        EXPECT_TRUE (undoSteps().joinIntoString ("").isEmpty()) << "the panel named no step";
    }

    //==========================================================================
    // Pictures of the panel for a person to look at (ORLIX_SNAPSHOT_DIR).
    TEST_F (BandPanelWindow, Snapshots)
    {
        // Runs only when the environment variable names a folder; otherwise the test is skipped.
        const auto folderName = juce::SystemStats::getEnvironmentVariable ("ORLIX_SNAPSHOT_DIR", {});

        if (folderName.isEmpty())
            GTEST_SKIP() << "ORLIX_SNAPSHOT_DIR not set";

        const juce::File folder (folderName);
        folder.createDirectory();

        // Each picture is taken after 150 ms of pumping, so repaints and posted updates have run
        // first.
        const auto save = [&] (const juce::String& name)
        {
            pumpMessages (150);
            juce::PNGImageFormat png;
            juce::FileOutputStream out (folder.getChildFile (name + ".png"));
            // A JUCE FileOutputStream opened on an existing file writes at its end. Rewinding and
            // truncating replaces an older picture rather than appending to it.
            out.setPosition (0);
            out.truncate();
            png.writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), out);
        };

        set (2, "gain", 4.5f);
        set (2, "freq", 1250.0f);
        save ("panel-eq");

        set (2, "dyn", 1.0f);
        set (2, "dynRange", -6.0f);
        // Calling the timer callback directly makes the panel pick up the parameter changes
        // without waiting for its own timer.
        panel->timerCallback();
        save ("panel-eq-dyn");

        panel->setTab (1);
        save ("panel-dyn");

        set (2, "type", (float) filterNotch);
        panel->timerCallback();
        panel->setTab (0);
        panel->timerCallback();
        save ("panel-notch-stored");

        set (2, "type", (float) filterHighPass);
        set (2, "slope", 1.0f);
        panel->timerCallback();
        save ("panel-highpass");

        editor.setSize (720, 330);
        panel->setScale (1.5f);
        // At scale 1.5 the panel takes the size its static sizing functions give for that scale,
        // inside an enlarged editor.
        panel->setBounds (40, 60, ControlBar::preferredWidth (1.5f), ControlBar::preferredHeight (1.5f));
        set (2, "type", (float) filterBell);
        panel->timerCallback();
        save ("panel-scale-1.5");

        auto* field = openField (ControlBar::freqIndex);
        ASSERT_NE (field, nullptr);
        type ("abc");
        key (juce::KeyPress (juce::KeyPress::returnKey));
        save ("panel-field-error");
        // The click on free plate discards the rejected draft, so this last picture shows the
        // read-out's error badge.
        click (at (*panel, { 300, 15 }));
        save ("panel-badge");
    }
}
