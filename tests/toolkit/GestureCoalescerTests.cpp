// The gesture coalescer against real parameters of a small processor: one
// change gesture and one undo transaction per run of wheel steps, deferred
// ends, parameter switches and destruction mid-gesture.

#include "toolkit/GestureCoalescer.h"

#include "tests/support/BareProcessor.h"
#include "tests/support/TestHelpers.h"
#include "tests/toolkit/FeelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace loom3::ui;

namespace
{
    // A processor with a skewed Q and a linear gain, whose state tree records into an undo
    // manager.
    class CoalescerTestProcessor : public orlix::test::BareProcessor
    {
    public:
        // undoManager is declared before parameters, so it exists when the state is built with its
        // address.
        CoalescerTestProcessor()
            : parameters (*this, &undoManager, "PARAMETERS", createLayout())
        {
            q = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter ("q"));
            gain = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter ("gain"));
            // Clears whatever construction recorded, so each test starts with an empty undo
            // history; the final canUndo check relies on this.
            undoManager.clearUndoHistory();
        }

        static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
        {
            // A skewed range like a band's Q, centred on 1 here.
            juce::NormalisableRange<float> qRange (0.1f, 40.0f);
            // Centring on 1 maps 1 to normalised 0.5 across 0.1 to 40.
            qRange.setSkewForCentre (1.0f);

            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("q", 1), "Q", qRange, 1.0f));
            // Gain runs from −30 to 30 dB in 0.01 steps, with a default of 0.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("gain", 1), "Gain",
                                                                     juce::NormalisableRange<float> (-30.0f, 30.0f, 0.01f), 0.0f));
            return layout;
        }

        juce::UndoManager undoManager;
        juce::AudioProcessorValueTreeState parameters;
        juce::RangedAudioParameter* q = nullptr;
        juce::RangedAudioParameter* gain = nullptr;
    };

    // One recorded occurrence. Callback events carry no parameter, and begin and end events carry
    // a value of 0.
    struct Event
    {
        enum Kind { callback, begin, value, end } kind;
        juce::RangedAudioParameter* parameter;
        float normalisedValue;
        juce::uint32 timeMs;
    };

    // Records gesture begins and ends, value changes and the owner's callback,
    // and runs an optional action from inside each parameter callback.
    class Recorder : public juce::AudioProcessorParameter::Listener
    {
    public:
        // Listens to both parameters for its whole lifetime and detaches in the destructor.
        explicit Recorder (CoalescerTestProcessor& p) : processor (p)
        {
            processor.q->addListener (this);
            processor.gain->addListener (this);
        }

        ~Recorder() override
        {
            processor.q->removeListener (this);
            processor.gain->removeListener (this);
        }

        // The change is recorded before the hook runs, so a hook sees its own event counted.
        void parameterValueChanged (int index, float newValue) override
        {
            add (Event::value, index, newValue);
            run (onValue);
        }

        // The begin or end is recorded first, then onBegin or onEnd runs.
        void parameterGestureChanged (int index, bool starting) override
        {
            add (starting ? Event::begin : Event::end, index, 0.0f);

            run (starting ? onBegin : onEnd);
        }

        // Puts the coalescer's gesture-start callback into the same sequence as the parameter
        // events.
        void recordCallback() { events.push_back ({ Event::callback, nullptr, 0.0f, now() }); }

        // With parameter null, every event of the kind counts.
        int count (Event::Kind kind, juce::RangedAudioParameter* parameter = nullptr) const
        {
            int n = 0;

            for (const auto& e : events)
                if (e.kind == kind && (parameter == nullptr || e.parameter == parameter))
                    ++n;

            return n;
        }

        std::vector<Event::Kind> kinds() const
        {
            std::vector<Event::Kind> result;

            for (const auto& e : events)
                result.push_back (e.kind);

            return result;
        }

        // The newest event of the kind, or null when none was recorded.
        const Event* last (Event::Kind kind) const
        {
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (it->kind == kind)
                    return &*it;

            return nullptr;
        }

        std::vector<Event> events;
        std::function<void()> onValue, onBegin, onEnd;

    private:
        // Runs a copy, so that a hook may replace itself.
        static void run (const std::function<void()>& hook)
        {
            // Hooks set themselves to nullptr or to something else while running. The copy keeps
            // the running callable alive while the stored original is replaced.
            if (hook != nullptr)
            {
                const auto copy = hook;
                copy();
            }
        }

        static juce::uint32 now() { return juce::Time::getMillisecondCounter(); }

        void add (Event::Kind kind, int index, float value)
        {
            // Any index other than Q's is taken as gain; only these two parameters are listened
            // to.
            auto* parameter = index == processor.q->getParameterIndex() ? processor.q : processor.gain;
            events.push_back ({ kind, parameter, value, now() });
        }

        CoalescerTestProcessor& processor;
    };

    // The value in the parameter's own units, such as Q or dB.
    float valueOf (juce::RangedAudioParameter* p)
    {
        return p->convertFrom0to1 (p->getValue());
    }

    class GestureCoalescerTest : public ::testing::Test
    {
    protected:
        GestureCoalescerTest()
        {
            // The start callback opens a named undo transaction before the gesture begins, so the
            // changes of the whole run fall into it.
            coalescer->setOnGestureStart ([this]
            {
                recorder.recordCallback();
                processor.undoManager.beginNewTransaction (transactionName);
            });
        }

        ~GestureCoalescerTest() override
        {
            // Destroys the coalescer before the check, so an end sent on destruction is counted.
            coalescer.reset();
            EXPECT_EQ (recorder.count (Event::begin), recorder.count (Event::end)) << "every gesture ends";
        }

        // One wheel event as the views deliver it.
        void wheelEvent (juce::RangedAudioParameter* parameter, const FeelSpec& spec, bool up, std::int64_t timeMs)
        {
            // Set on every event, as a view would; the same parameter keeps an open gesture going.
            coalescer->setParameter (parameter);
            // The accumulator turns the notch and its time into whole steps. Zero steps only touch
            // the coalescer, which restarts its idle clock.
            const auto steps = accumulator.consume (orlix::test::x11Notch (up), timeMs);

            if (steps != 0)
                coalescer->applySteps (steps, spec, false);
            else
                coalescer->touch();
        }

        CoalescerTestProcessor processor;
        Recorder recorder { processor };
        // Held by unique_ptr so tests can destroy the coalescer mid-gesture or from inside
        // callbacks.
        std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
        WheelAccumulator accumulator;
        // The name the start callback gives each undo transaction.
        juce::String transactionName { "Change Q" };
    };
}

//==============================================================================
TEST_F (GestureCoalescerTest, ARunOfNotchesIsOneGestureInOneUndoTransaction)
{
    // Three notches with time stamps 100 ms apart, pumped between them, all join one gesture.
    for (int i = 0; i < 3; ++i)
    {
        wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000 + 100 * i);

        if (i < 2)
            orlix::test::pumpMessages (100);
    }

    const auto lastStepMs = juce::Time::getMillisecondCounter();

    using K = Event::Kind;
    // One callback and one begin for three values.
    EXPECT_EQ (recorder.kinds(), (std::vector<K> { K::callback, K::begin, K::value, K::value, K::value }));
    // Ratio mode multiplies by 1.12 per notch: 1 × 1.12 × 1.12 × 1.12 = 1.404928.
    EXPECT_NEAR (valueOf (processor.q), 1.404928f, 1.0e-4f);    // 1.12^3

    // The end comes by itself after idling, 400 to 700 ms after the last step, and it is on Q.
    ASSERT_TRUE (orlix::test::pumpUntil ([this] { return recorder.count (Event::end) == 1; }, 2000));
    const auto endMs = recorder.last (Event::end)->timeMs;
    EXPECT_GE (endMs - lastStepMs, 400u);
    EXPECT_LE (endMs - lastStepMs, 700u);
    EXPECT_EQ (recorder.last (Event::end)->parameter, processor.q);

    // No second end follows.
    orlix::test::pumpMessages (150);
    EXPECT_EQ (recorder.count (Event::end), 1);
    EXPECT_EQ (recorder.count (Event::begin), 1);

    // The run is one named undo step back to the starting value.
    processor.parameters.copyState();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Change Q");
    // One undo returns Q to 1 and leaves nothing more to undo.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (valueOf (processor.q), 1.0f, 1.0e-4f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (GestureCoalescerTest, StepsWithoutWholeNotchesKeepTheGestureOpen)
{
    // One real notch opens the gesture.
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);

    // A smooth wheel's fractions restart the idle clock without a value.
    for (int i = 0; i < 6; ++i)
    {
        orlix::test::pumpMessages (100);
        // Six touches with pumping between them keep the gesture open without changing the value.
        coalescer->touch();
    }

    const auto lastTouchMs = juce::Time::getMillisecondCounter();
    EXPECT_EQ (recorder.count (Event::end), 0);
    EXPECT_EQ (recorder.count (Event::value), 1);

    ASSERT_TRUE (orlix::test::pumpUntil ([this] { return recorder.count (Event::end) == 1; }, 2000));
    // The idle end is timed from the last touch, not from the last value.
    EXPECT_GE (recorder.last (Event::end)->timeMs - lastTouchMs, 400u);
}

TEST_F (GestureCoalescerTest, NothingHappensWithoutStepsOrParameter)
{
    // Steps without a parameter are dropped. Zero steps, a touch and an end with nothing open emit
    // nothing, and the pumping shows no deferred event.
    coalescer->applySteps (3, orlix::test::qWheelFeel(), false);    // no parameter yet
    coalescer->setParameter (processor.q);
    coalescer->applySteps (0, orlix::test::qWheelFeel(), false);
    coalescer->touch();
    coalescer->endGesture();
    orlix::test::pumpMessages (80);

    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (GestureCoalescerTest, AnotherParameterEndsTheGestureAtOnce)
{
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);
    // Switching to gain ends Q's gesture at once, before gain's start callback.
    wheelEvent (processor.gain, orlix::test::gainWheelFeel(), true, 10100);

    using K = Event::Kind;
    EXPECT_EQ (recorder.kinds(), (std::vector<K> { K::callback, K::begin, K::value, K::end,
                                                   K::callback, K::begin, K::value }));
    // events[3] is Q's end, and events[5] is gain's begin.
    EXPECT_EQ (recorder.events[3].parameter, processor.q);
    EXPECT_EQ (recorder.events[5].parameter, processor.gain);
    // One gain notch is one step of the 1 dB grid.
    EXPECT_NEAR (valueOf (processor.gain), 1.0f, 1.0e-4f);

    // The same parameter again keeps the gesture.
    coalescer->setParameter (processor.gain);
    // Setting the same parameter again did not end the gesture.
    EXPECT_EQ (recorder.count (Event::end), 1);

    coalescer->endGesture();
    EXPECT_EQ (recorder.count (Event::end, processor.gain), 1);
}

TEST_F (GestureCoalescerTest, SeveralStepsOfOneEventAreOneValue)
{
    coalescer->setParameter (processor.gain);
    // Worked: −3 steps give −3.0 dB in one value change. Then 2 steps with the flag set move 0.1
    // each, reaching −2.8 as a second value.
    coalescer->applySteps (-3, orlix::test::gainWheelFeel(), false);
    coalescer->applySteps (2, orlix::test::gainWheelFeel(), true);

    EXPECT_EQ (recorder.count (Event::value), 2);
    EXPECT_NEAR (valueOf (processor.gain), -2.8f, 1.0e-4f);
    coalescer->endGesture();
}

TEST_F (GestureCoalescerTest, NormalisedStepsFollowTheParametersSkewedScale)
{
    const FeelSpec normalised { WheelMode::normalised, 0.05, 0.01, 0.0, 0.1, 0.0, 0.15, 0.0, 0.0, true, 0.0 };
    const auto& range = processor.q->getNormalisableRange();
    // 1 converts to 0.5 because it is the skew centre.
    const auto start = range.convertTo0to1 (1.0f);    // 0.5: the skew's centre

    coalescer->setParameter (processor.q);
    coalescer->applySteps (1, normalised, false);

    // Expected: add 0.05 in normalised space, convert to Q, snap to a legal value and convert
    // back, giving about 0.55.
    EXPECT_NEAR (processor.q->getValue(), range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (start + 0.05f))), 1.0e-6f);
    EXPECT_NEAR (processor.q->getValue(), 0.55f, 1.0e-3f);

    // A step of 0 still opens the gesture and sets the current value.
    coalescer->endGesture();
    const auto before = processor.q->getValue();
    auto stepless = normalised;
    // With a step of 0, the value cannot move.
    stepless.wheelStep = 0.0;
    coalescer->applySteps (1, stepless, false);

    EXPECT_EQ (recorder.count (Event::begin), 2);
    EXPECT_EQ (recorder.count (Event::value), 2);
    // The value event carries the unchanged normalised value.
    EXPECT_NEAR (recorder.last (Event::value)->normalisedValue, before, 1.0e-6f);
    coalescer->endGesture();
}

//==============================================================================
TEST_F (GestureCoalescerTest, AnEndAskedForInsideTheValueCallbackIsDeferred)
{
    // −1 means the hook never ran.
    int endsDuringValueCall = -1;

    recorder.onValue = [&]
    {
        // Ending from inside the value callback must not emit the end while that call is still
        // running.
        coalescer->endGesture();
        endsDuringValueCall = recorder.count (Event::end);
    };

    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);

    using K = Event::Kind;
    EXPECT_EQ (endsDuringValueCall, 0);
    // The end follows right after the call returns.
    EXPECT_EQ (recorder.kinds(), (std::vector<K> { K::callback, K::begin, K::value, K::end }));

    // The next notch opens a new gesture.
    recorder.onValue = nullptr;
    // After the deferred end, the next notch opens a new gesture with a new start callback.
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10100);
    EXPECT_EQ (recorder.count (Event::begin), 2);
    EXPECT_EQ (recorder.count (Event::callback), 2);
    coalescer->endGesture();
}

TEST_F (GestureCoalescerTest, AnEndAskedForByTheCallbackOpensNoGesture)
{
    struct Case { const char* what; std::function<void()> action; };

    // If the start callback itself ends the gesture or switches the parameter, no begin and no
    // value follow, and Q stays at 1.
    const Case cases[] = {
        { "ends the gesture",      [this] { coalescer->endGesture(); } },
        { "switches parameter",    [this] { coalescer->setParameter (processor.gain); } },
    };

    for (const auto& c : cases)
    {
        recorder.events.clear();
        coalescer->setParameter (processor.q);
        // c is captured by reference and is valid only during the iteration; the callback is
        // replaced after the loop.
        coalescer->setOnGestureStart ([this, &c] { recorder.recordCallback(); c.action(); });

        coalescer->applySteps (1, orlix::test::qWheelFeel(), false);

        EXPECT_EQ (recorder.kinds(), std::vector<Event::Kind> { Event::callback }) << c.what;
        EXPECT_NEAR (valueOf (processor.q), 1.0f, 1.0e-4f) << c.what;
    }

    // Once the callback lets it, the gesture opens.
    coalescer->setOnGestureStart ([this] { recorder.recordCallback(); });
    // The switching case left gain set, so Q is set again.
    coalescer->setParameter (processor.q);
    coalescer->applySteps (1, orlix::test::qWheelFeel(), false);
    EXPECT_EQ (recorder.count (Event::begin), 1);
    EXPECT_EQ (recorder.count (Event::value), 1);
}

TEST_F (GestureCoalescerTest, AnEndAskedForWhileTheGestureBeginsClosesItRightAfter)
{
    // Ending from the begin notification closes the gesture without any value.
    recorder.onBegin = [this] { coalescer->endGesture(); };
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);

    using K = Event::Kind;
    EXPECT_EQ (recorder.kinds(), (std::vector<K> { K::callback, K::begin, K::end }));
}

TEST_F (GestureCoalescerTest, AnEndAskedForWhileTheGestureEndsDoesNotBlockLaterSteps)
{
    // The end hook asks for another end while one is already being sent.
    recorder.onEnd = [this] { coalescer->endGesture(); };

    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);
    coalescer->endGesture();
    // A pending end left from the hook would block this notch, but it opens a second gesture
    // instead.
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10100);

    EXPECT_EQ (recorder.count (Event::begin), 2);
    EXPECT_EQ (recorder.count (Event::value), 2);
    // Both notches apply: 1.12 × 1.12 = 1.2544.
    EXPECT_NEAR (valueOf (processor.q), 1.2544f, 1.0e-3f);
    coalescer->endGesture();
}

TEST_F (GestureCoalescerTest, ReentrantStepsAreRefused)
{
    // The hook clears itself first, so it runs once, then asks for 5 steps while the first step is
    // still being applied.
    recorder.onValue = [this]
    {
        recorder.onValue = nullptr;
        coalescer->applySteps (5, orlix::test::qWheelFeel(), false);
    };

    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);

    // Only the outer step lands: Q is 1.12.
    EXPECT_EQ (recorder.count (Event::value), 1);
    EXPECT_NEAR (valueOf (processor.q), 1.12f, 1.0e-3f);
    coalescer->endGesture();
}

//==============================================================================
TEST_F (GestureCoalescerTest, DestroyingMidGestureEndsItExactlyOnce)
{
    // Destruction ends the open gesture at once, and no idle end follows.
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);
    coalescer.reset();

    EXPECT_EQ (recorder.count (Event::end), 1);
    orlix::test::pumpMessages (500);
    EXPECT_EQ (recorder.count (Event::end), 1);
}

TEST_F (GestureCoalescerTest, DestroyingFromInsideAParameterCallbackEndsItOnceAfterTheCall)
{
    // hook points at the Recorder member to replace for this case.
    struct Case { const char* what; std::function<void()>* hook; };

    const Case cases[] = {
        { "value callback", &recorder.onValue },
        { "gesture begin",  &recorder.onBegin },
    };

    for (const auto& c : cases)
    {
        recorder.events.clear();
        // A new coalescer per case, because the previous one was destroyed.
        coalescer = std::make_unique<GestureCoalescer>();
        int endsDuringCall = -1;

        *c.hook = [&]
        {
            *c.hook = nullptr;
            // Destroyed from inside the callback; the end must come once, after the call returns.
            coalescer.reset();
            endsDuringCall = recorder.count (Event::end);
        };

        wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);

        EXPECT_EQ (endsDuringCall, 0) << c.what;
        EXPECT_EQ (recorder.count (Event::begin), 1) << c.what;
        EXPECT_EQ (recorder.count (Event::end), 1) << c.what;
        orlix::test::pumpMessages (80);
        EXPECT_EQ (recorder.count (Event::end), 1) << c.what;
    }
}

TEST_F (GestureCoalescerTest, DestroyingFromInsideTheIdleEndIsSafe)
{
    // Destroys the coalescer from its own idle end; the wait finishes once it is gone.
    recorder.onEnd = [this] { coalescer.reset(); };
    wheelEvent (processor.q, orlix::test::qWheelFeel(), true, 10000);

    ASSERT_TRUE (orlix::test::pumpUntil ([this] { return coalescer == nullptr; }, 2000));
    orlix::test::pumpMessages (80);
    // Still exactly one end.
    EXPECT_EQ (recorder.count (Event::end), 1);
}
