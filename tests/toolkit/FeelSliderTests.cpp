// FeelSlider driven by synthesised mouse, wheel and key events: fine drags,
// detents, the reset click under both host conventions, the wheel gesture and
// deletion of the slider from inside its own callbacks.

#include "toolkit/FeelSlider.h"
#include "toolkit/HostConventions.h"

#include "tests/support/TestHelpers.h"
#include "tests/toolkit/FeelTestSupport.h"
#include "tests/toolkit/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace loom3::ui;

namespace
{
    using Log = std::vector<std::string>;

    // shift, ctrl and alt are the key flags the cases combine; commandModifier is the Ctrl/Cmd key
    // that the case texts name.
    constexpr auto shift = juce::ModifierKeys::shiftModifier;
    constexpr auto ctrl = juce::ModifierKeys::commandModifier;
    constexpr auto alt = juce::ModifierKeys::altModifier;

    using orlix::test::mouseEvent;

    // A ±30 dB knob whose full range is 200 pixels of vertical drag, so one
    // pixel is 0.3 dB.
    class FeelSliderTest : public ::testing::Test
    {
    public:
        // Every test starts at 0 dB with the gain wheel feel. Drag start, drag end and interaction
        // start are logged in order, so cases can compare whole sequences.
        FeelSliderTest()
        {
            slider->setRange (-30.0, 30.0, 0.0);
            slider->setMouseDragSensitivity (200);
            slider->setFeel (orlix::test::gainWheelFeel());
            // Sets the start value without notifying listeners.
            slider->setValue (0.0, juce::dontSendNotification);
            slider->onDragStart = [this] { log.push_back ("start"); };
            slider->onDragEnd = [this] { log.push_back ("end"); };
            slider->onInteractionStart = [this] { log.push_back ("interaction"); };
        }

        // The slider is destroyed before the check, so an end it reports while being destroyed is
        // still counted.
        ~FeelSliderTest() override
        {
            slider.reset();
            EXPECT_EQ (count ("start"), count ("end")) << "every drag start has its end";
        }

        // Counts the log entries that match entry exactly.
        int count (const std::string& entry) const
        {
            return (int) std::count (log.begin(), log.end(), entry);
        }

        // Key modifiers and mouse buttons go into one flag set. Passing 0 for buttons gives the
        // released state used for mouseUp; clicks above 1 mark a double click.
        juce::MouseEvent mouse (juce::Point<float> position, int keyModifiers,
                                int buttons = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
        {
            return mouseEvent (*slider, position, juce::ModifierKeys (keyModifiers | buttons),
                               juce::Time::getCurrentTime(), clicks);
        }

        // Press at (50, 100), drag `pixels` upwards in one move, release.
        void drag (float pixels, int pressModifiers, std::optional<int> dragModifiers = {})
        {
            // Press and drag use the press modifiers unless dragModifiers is given. The release
            // carries the drag modifiers and no button.
            auto* s = slider.get();
            s->mouseDown (mouse ({ 50.0f, 100.0f }, pressModifiers));
            s->mouseDrag (mouse ({ 50.0f, 100.0f - pixels }, dragModifiers.value_or (pressModifiers)));
            s->mouseUp (mouse ({ 50.0f, 100.0f - pixels }, dragModifiers.value_or (pressModifiers), 0));
        }

        // One X11 wheel notch (±50/256, not smooth) with a fresh time stamp.
        void notch (bool up, int keyModifiers = 0, bool repeatTimeStamp = false)
        {
            // Each fresh notch moves the time stamp on by 16 ms. A repeated stamp makes the event
            // a second delivery of the previous one, which the wheel test expects to be ignored.
            if (! repeatTimeStamp)
                wheelTimeMs += 16;

            slider->mouseWheelMove (mouseEvent (*slider, { 50.0f, 50.0f }, juce::ModifierKeys (keyModifiers),
                                                juce::Time (wheelTimeMs), 0),
                                    orlix::test::x11Notch (up));
        }

        // Returns whether the slider consumed the key; false leaves it to the host.
        bool key (int keyCode, int keyModifiers = 0)
        {
            return slider->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (keyModifiers), 0));
        }

        // Pumps the message loop until the log holds at least ends "end" entries, so idle timers
        // get to fire. Returns false if the 2000 limit passes first.
        bool waitForEnds (int ends)
        {
            return orlix::test::pumpUntil ([this, ends] { return count ("end") >= ends; }, 2000);
        }

        // Held by unique_ptr so that tests can delete the slider from inside its own callbacks.
        std::unique_ptr<FeelSlider> slider = std::make_unique<FeelSlider> (juce::Slider::RotaryVerticalDrag,
                                                                           juce::Slider::NoTextBox);
        Log log;
        // Wheel time stamps start from this base and only grow through notch().
        juce::int64 wheelTimeMs = 1000000;
    };
}

//==============================================================================
TEST_F (FeelSliderTest, FineDragMovesAtTheFineFactorAndContinuesFromTheVirtualPointer)
{
    // Each host convention has its own fine modifier: Shift by default, Ctrl/Cmd under Pro Tools.
    struct Case { bool proTools; int fine; };

    for (const auto c : { Case { false, shift }, Case { true, ctrl } })
    {
        // The convention stays in force until the end of this iteration.
        const detail::ScopedHostConventionForTests convention (c.proTools);
        slider->setValue (0.0, juce::dontSendNotification);

        auto* s = slider.get();
        s->mouseDown (mouse ({ 50.0f, 100.0f }, c.fine));
        // Worked: 41 px up at the fine factor moves 4.1 px, and 4.1 × 0.3 dB = 1.23 dB.
        s->mouseDrag (mouse ({ 50.0f, 59.0f }, c.fine));        // 41 px fine: 4.1 px
        EXPECT_NEAR (s->getValue(), 1.23, 1.0e-4) << "Pro Tools " << c.proTools;

        // Releasing the fine modifier adds 10 px at full rate, counted from where the fine drag
        // left the virtual pointer: 1.23 + 10 × 0.3 = 4.23.
        s->mouseDrag (mouse ({ 50.0f, 49.0f }, 0));             // 10 px coarse on top
        EXPECT_NEAR (s->getValue(), 4.23, 1.0e-4) << "Pro Tools " << c.proTools;

        s->mouseUp (mouse ({ 50.0f, 49.0f }, 0, 0));
    }

    // One drag start per convention; the destructor checks that the ends match.
    EXPECT_EQ (count ("start"), 2);
}

TEST_F (FeelSliderTest, DetentsPullOnlyCoarseDrags)
{
    // pixels is the upward drag (negative is down); expected is the dB value reached from 0.
    struct Case { const char* what; float pixels; int modifiers; double expected; };

    // Worked: a coarse 10.3 px is 3.09 dB, pulled onto the 3 dB detent, while a fine 103 px moves
    // 10.3 px to the same 3.09 dB and stays there. A coarse 1 px is 0.3 dB and is taken by the 0
    // dB anchor, but the same 0.3 dB reached fine is kept. A coarse 12 px is 3.6 dB and is left
    // between detents.
    const Case cases[] = {
        { "coarse near the 3 dB detent",     10.3f, 0,     3.0 },
        { "fine to the same value",         103.0f, shift, 3.09 },
        { "coarse near the 0 dB anchor",      1.0f, 0,     0.0 },
        { "fine inside the anchor window",   10.0f, shift, 0.3 },
        { "coarse between detents",          12.0f, 0,     3.6 },
        { "coarse down to the -3 dB detent", -10.3f, 0,    -3.0 },
    };

    for (const auto& c : cases)
    {
        slider->setValue (0.0, juce::dontSendNotification);
        drag (c.pixels, c.modifiers);
        EXPECT_NEAR (slider->getValue(), c.expected, 1.0e-4) << c.what;
    }
}

TEST_F (FeelSliderTest, ResetClickTakesExactlyTheHostsResetModifiers)
{
    // Which of three results a 41 px drag from 10 dB must give.
    enum Outcome { reset, coarse, fine };
    struct Case { bool proTools; int modifiers; Outcome outcome; const char* what; };

    // By default Ctrl/Cmd alone resets, and Alt alone resets through the slider's own single-click
    // return. Pro Tools resets on Alt alone and drags fine with Ctrl/Cmd. In every listed case,
    // adding another modifier to the reset key cancels the reset.
    const Case cases[] = {
        { false, ctrl,         reset,  "Ctrl/Cmd click resets" },
        { false, 0,            coarse, "plain drag" },
        { false, shift,        fine,   "Shift drags fine" },
        { false, ctrl | shift, fine,   "Ctrl+Shift is no reset, and fine" },
        { false, ctrl | alt,   coarse, "Ctrl+Alt is no reset" },
        { false, alt,          reset,  "Alt click: the slider's own single-click return" },
        { true,  alt,          reset,  "Pro Tools: Alt click resets" },
        { true,  ctrl,         fine,   "Pro Tools: Ctrl/Cmd drags fine" },
        { true,  shift,        coarse, "Pro Tools: Shift is coarse" },
        { true,  alt | shift,  coarse, "Pro Tools: Alt+Shift is no reset" },
        { true,  ctrl | alt,   fine,   "Pro Tools: Ctrl+Alt is no reset, and fine" },
    };

    for (const auto& c : cases)
    {
        const detail::ScopedHostConventionForTests convention (c.proTools);
        slider->setValue (10.0, juce::dontSendNotification);
        // Clearing the log per case lets each case check its exact three-entry sequence.
        log.clear();

        drag (41.0f, c.modifiers);

        // Worked: coarse is 10 + 41 × 0.3 = 22.3, fine is 10 + 4.1 × 0.3 = 11.23, and a reset
        // returns to the 0 dB default.
        const auto expected = c.outcome == reset ? 0.0 : (c.outcome == coarse ? 22.3 : 11.23);
        EXPECT_NEAR (slider->getValue(), expected, 1.0e-4) << c.what;
        // A reset click reports a full interaction, start and end, the same as a drag.
        EXPECT_EQ (log, (Log { "interaction", "start", "end" })) << c.what;
    }
}

TEST_F (FeelSliderTest, DoubleClickReturnsToTheDefault)
{
    slider->setValue (12.0, juce::dontSendNotification);
    // A double click returns 12 dB to the 0 dB default and reports one whole gesture.
    slider->mouseDoubleClick (mouse ({ 50.0f, 100.0f }, 0, juce::ModifierKeys::leftButtonModifier, 2));

    EXPECT_DOUBLE_EQ (slider->getValue(), 0.0);
    EXPECT_EQ (log, (Log { "interaction", "start", "end" }));

    // A feel that does not reset leaves the double-click setting alone.
    auto noReset = orlix::test::gainWheelFeel();
    // A feel with resetOnDoubleClick off and another default must leave the double-click return as
    // it was before: still enabled and still at 0.
    noReset.resetOnDoubleClick = false;
    noReset.defaultValue = 5.0;
    slider->setFeel (noReset);
    EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider->getDoubleClickReturnValue(), 0.0);
}

//==============================================================================
TEST_F (FeelSliderTest, WheelNotchesAndArrowKeysShareOneGesture)
{
    // One upward notch moves one step of the 1 dB grid.
    notch (true);
    EXPECT_DOUBLE_EQ (slider->getValue(), 1.0);

    // The same time stamp marks a duplicate delivery, which must not step again.
    notch (true, 0, true);    // the same event delivered twice
    EXPECT_DOUBLE_EQ (slider->getValue(), 1.0);

    // These pauses stay shorter than the idle end measured below, so the gesture stays open.
    orlix::test::pumpMessages (100);
    notch (true);
    orlix::test::pumpMessages (100);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    // 1 + 1 (notch) + 1 (up key) = 3, so wheel and arrow keys feed the same gesture.
    EXPECT_DOUBLE_EQ (slider->getValue(), 3.0);

    // Fine steps with Shift, never pulled onto the 3 dB detent.
    orlix::test::pumpMessages (100);
    notch (true, shift);
    // A Shift notch steps 0.1 dB and stays at 3.1 instead of being pulled back onto the 3 dB
    // detent.
    EXPECT_NEAR (slider->getValue(), 3.1, 1.0e-9);
    EXPECT_TRUE (key (juce::KeyPress::leftKey, shift));
    EXPECT_TRUE (key (juce::KeyPress::downKey, shift));
    // Left steps down just as Down does: 3.1 − 0.1 − 0.1 = 2.9.
    EXPECT_NEAR (slider->getValue(), 2.9, 1.0e-9);

    // Other modifiers leave the keys to the host.
    EXPECT_FALSE (key (juce::KeyPress::upKey, ctrl));
    EXPECT_FALSE (key (juce::KeyPress::upKey, alt));
    EXPECT_NEAR (slider->getValue(), 2.9, 1.0e-9);

    // Marks the last step so that the idle end can be timed from it.
    const auto lastStepMs = juce::Time::getMillisecondCounter();
    // Every wheel and key step so far joined one gesture, which is still open.
    EXPECT_EQ (log, (Log { "interaction", "start" }));

    // The end arrives only after the gesture has been idle: 400 to 700 ms after the last step.
    ASSERT_TRUE (waitForEnds (1));
    const auto idleMs = juce::Time::getMillisecondCounter() - lastStepMs;
    EXPECT_GE (idleMs, 400u);
    EXPECT_LE (idleMs, 700u);

    // Further pumping adds no second end.
    orlix::test::pumpMessages (100);
    EXPECT_EQ (log, (Log { "interaction", "start", "end" }));
}

TEST_F (FeelSliderTest, WheelStepsInNormalisedModeFollowTheSkew)
{
    slider->setRange (20.0, 20000.0, 0.0);
    // Skewing about 1000 puts 1000 at proportion 0.5 of the range.
    slider->setSkewFactorFromMidPoint (1000.0);
    slider->setValue (1000.0, juce::dontSendNotification);

    // A default FeelSpec steps through normalised travel, so notches move the proportion and not
    // the Hz value.
    FeelSpec normalised;    // the slider's starting feel: 5 % of the travel per notch
    slider->setFeel (normalised);

    notch (true);
    // 0.5 + 0.05 = 0.55; two notches down then give 0.45.
    EXPECT_NEAR (slider->valueToProportionOfLength (slider->getValue()), 0.55, 1.0e-9);
    notch (false);
    notch (false);
    EXPECT_NEAR (slider->valueToProportionOfLength (slider->getValue()), 0.45, 1.0e-9);

    // At the top of the range, an upward notch is clamped and leaves 20000.
    slider->setValue (20000.0, juce::dontSendNotification);
    notch (true);
    EXPECT_DOUBLE_EQ (slider->getValue(), 20000.0);
    // endWheelGesture closes the open gesture at once. A single start shows that all four notches
    // belonged to one gesture.
    slider->endWheelGesture();
    EXPECT_EQ (count ("start"), 1);
}

TEST_F (FeelSliderTest, WheelIsIgnoredWhileAButtonIsDownOrTheSliderIsDisabled)
{
    // A wheel event carrying a held left button changes nothing, and the empty log below shows it
    // opened no gesture.
    slider->mouseWheelMove (mouseEvent (*slider, { 50.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier,
                                        juce::Time (5000000), 0),
                            orlix::test::x11Notch (true));
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.0);

    // While disabled, notches, arrow keys and direct applyWheelSteps are all refused, and not even
    // an interaction is logged.
    slider->setEnabled (false);
    notch (true);
    EXPECT_FALSE (key (juce::KeyPress::upKey));
    slider->applyWheelSteps (2, false);
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.0);
    EXPECT_TRUE (log.empty());
}

TEST_F (FeelSliderTest, AnyPressOrForeignDragEndsTheWheelGestureFirst)
{
    // Each action follows an open wheel gesture and must end it before its own gesture starts.
    struct Case { const char* what; std::function<void (FeelSliderTest&)> action; Log expected; };

    // Expected: the notch's interaction and start, the end the action forces, then the action's
    // own interaction, start and end.
    const Case cases[] = {
        { "left press",
          [] (FeelSliderTest& t) { t.drag (5.0f, 0); },
          { "interaction", "start", "end", "interaction", "start", "end" } },
        { "right press",
          [] (FeelSliderTest& t)
          {
              // A right-button press also ends the wheel gesture and reports a gesture of its own.
              t.slider->mouseDown (t.mouse ({ 50.0f, 100.0f }, 0, juce::ModifierKeys::rightButtonModifier));
              t.slider->mouseUp (t.mouse ({ 50.0f, 100.0f }, 0, 0));
          },
          { "interaction", "start", "end", "interaction", "start", "end" } },
        { "left double click",
          [] (FeelSliderTest& t)
          {
              t.slider->mouseDoubleClick (t.mouse ({ 50.0f, 100.0f }, 0, juce::ModifierKeys::leftButtonModifier, 2));
          },
          { "interaction", "start", "end", "interaction", "start", "end" } },
        { "a drag begun elsewhere",
          [] (FeelSliderTest& t) { juce::Slider::ScopedDragNotification elsewhere (*t.slider); },
          { "interaction", "start", "end", "interaction", "start", "end" } },
    };

    for (const auto& c : cases)
    {
        log.clear();
        // Each case first opens a new wheel gesture.
        notch (true);
        c.action (*this);
        EXPECT_EQ (log, c.expected) << c.what;
    }

    // No late wheel end follows the last case.
    orlix::test::pumpMessages (500);
    // The log holds only the last case: its forced end and the action's own end. The pumping shows
    // that no late idle end is added as a third.
    EXPECT_EQ (count ("end"), 2);
}

//==============================================================================
TEST_F (FeelSliderTest, DeletionInsideItsOwnCallbacksIsSurvived)
{
    // Which slider callback deletes the slider in each case.
    enum Hook { interactionStart, dragStart, valueChange, dragEnd };

    struct Case
    {
        const char* what;
        Hook hook;
        std::function<void (FeelSliderTest&, FeelSlider&)> action;
        bool endReported;    // false where the slider is deleted before it could report the end
    };

    // Interaction start is logged before drag start, so deleting there leaves zero starts and zero
    // ends, and endReported still holds.
    const Case cases[] = {
        { "interaction start, press",        interactionStart,
          [] (FeelSliderTest& t, FeelSlider& s) { s.mouseDown (t.mouse ({ 50.0f, 100.0f }, 0)); }, true },
        { "interaction start, double click", interactionStart,
          [] (FeelSliderTest& t, FeelSlider& s)
          { s.mouseDoubleClick (t.mouse ({ 50.0f, 100.0f }, 0, juce::ModifierKeys::leftButtonModifier, 2)); }, true },
        { "interaction start, wheel",        interactionStart,
          [] (FeelSliderTest& t, FeelSlider&) { t.notch (true); }, true },
        { "interaction start, key",          interactionStart,
          [] (FeelSliderTest& t, FeelSlider&) { t.key (juce::KeyPress::upKey); }, true },
        { "drag start of a wheel gesture",   dragStart,
          [] (FeelSliderTest& t, FeelSlider&) { t.notch (true); }, false },
        { "value change of a wheel step",    valueChange,
          [] (FeelSliderTest& t, FeelSlider&) { t.notch (true); }, true },
        { "value change of a reset click",   valueChange,
          [] (FeelSliderTest& t, FeelSlider&)
          {
              // Under the default convention, a Ctrl/Cmd click resets from 5 dB. The value changes
              // and the callback deletes the slider mid-click.
              const detail::ScopedHostConventionForTests convention (false);
              t.slider->setValue (5.0, juce::dontSendNotification);
              t.slider->mouseDown (t.mouse ({ 50.0f, 100.0f }, ctrl));
          }, false },
        { "idle end of a wheel gesture",     dragEnd,
          [] (FeelSliderTest& t, FeelSlider&)
          {
              t.notch (true);
              // Waits for the idle end, which deletes the slider from inside its end callback.
              orlix::test::pumpUntil ([&t] { return t.slider == nullptr; }, 2000);
          }, true },
        { "wheel end before a press",        dragEnd,
          [] (FeelSliderTest& t, FeelSlider& s)
          {
              t.notch (true);
              // The press first ends the wheel gesture, and the slider is deleted in that end
              // callback while mouseDown is still running.
              s.mouseDown (t.mouse ({ 50.0f, 100.0f }, 0));
          }, true },
    };

    for (const auto& c : cases)
    {
        // Each case needs a new slider, because the previous one was deleted.
        slider = std::make_unique<FeelSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setRange (-30.0, 30.0, 0.0);
        slider->setFeel (orlix::test::gainWheelFeel());
        log.clear();

        // Resetting the fixture's pointer destroys the slider from inside whichever of its
        // callbacks is running.
        const auto deleteSlider = [this] { slider.reset(); };
        // The hooks capture c by reference; c lives for the whole iteration.
        slider->onDragStart = [this, &c, deleteSlider] { log.push_back ("start"); if (c.hook == dragStart) deleteSlider(); };
        slider->onDragEnd = [this, &c, deleteSlider] { log.push_back ("end"); if (c.hook == dragEnd) deleteSlider(); };
        slider->onValueChange = [&c, deleteSlider] { if (c.hook == valueChange) deleteSlider(); };
        slider->onInteractionStart = [&c, deleteSlider] { if (c.hook == interactionStart) deleteSlider(); };

        c.action (*this, *slider);

        // Every case must end with the slider deleted.
        EXPECT_EQ (slider, nullptr) << c.what;
        // Where the end is reported, it pairs every start; otherwise no end is logged at all.
        EXPECT_EQ (count ("end"), c.endReported ? count ("start") : 0) << c.what;
        log.clear();
    }

    // Runs the message loop once more, so anything still queued runs while the fixture exists.
    orlix::test::pumpMessages (100);
}
