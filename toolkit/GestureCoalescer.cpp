/*
 * Turns runs of wheel steps into single host edits on one parameter. Every public method first
 * takes its own copy of the shared State, so the State outlives the coalescer if a callback
 * destroys it mid-call. Calls into the parameter and into onGestureStart run with reentrancyDepth
 * raised. An end asked for meanwhile only sets endPending, and flushPendingEnd carries it out once
 * the call returns; applySteps re-checks its conditions after each such call. The timer ends the
 * gesture once idleMs pass without activity.
 */
#include "toolkit/GestureCoalescer.h"

#include <cmath>
#include <cstdlib>

namespace loom3::ui
{
    namespace
    {
        // How often the idle check runs, so an end lands roughly 400 to 460 ms after the last
        // activity.
        constexpr int idleTimerIntervalMs = 60;

        // Raises the depth of calls in progress for its lifetime.
        class ScopedCall
        {
        public:
            explicit ScopedCall (int& depthToRaise) : depth (depthToRaise) { ++depth; }
            ~ScopedCall() { --depth; }

        private:
            int& depth;

            JUCE_DECLARE_NON_COPYABLE (ScopedCall)
        };
    }

    //==========================================================================
    GestureCoalescer::State::~State()
    {
        stopTimer();
    }

    void GestureCoalescer::State::endNow()
    {
        stopTimer();
        // Bumping the generation on every end request lets applySteps notice an end asked for
        // during onGestureStart, even after flushPendingEnd has already cleared endPending.
        ++generation;

        if (reentrancyDepth != 0)
        {
            endPending = true;
            return;
        }

        endPending = false;
        closeGesture();
    }

    void GestureCoalescer::State::flushPendingEnd()
    {
        if (endPending && reentrancyDepth == 0)
        {
            endPending = false;
            closeGesture();
        }
    }

    void GestureCoalescer::State::closeGesture()
    {
        if (! gestureOpen)
            return;

        auto* parameter = gestureParameter;
        gestureParameter = nullptr;
        gestureOpen = false;

        // Set rather than raised, because closeGesture only runs at depth zero. The raised depth
        // makes applySteps called from endChangeGesture listeners return early, and makes endNow
        // called from them defer.
        reentrancyDepth = 1;
        parameter->endChangeGesture();
        reentrancyDepth = 0;

        // An end asked for by a listener of this very end has been carried out.
        endPending = false;
    }

    void GestureCoalescer::State::markActivity()
    {
        lastActivityMs = juce::Time::getMillisecondCounter();

        if (! isTimerRunning())
            startTimer (idleTimerIntervalMs);
    }

    void GestureCoalescer::State::timerCallback()
    {
        // A strong reference, so the State survives if listeners reached through endNow destroy
        // the coalescer during this callback.
        const auto self = weak_from_this().lock();

        // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
        if (juce::Time::getMillisecondCounter() - lastActivityMs >= (juce::uint32) idleMs)
            endNow();
    }

    //==========================================================================
    GestureCoalescer::GestureCoalescer()
        : state (std::make_shared<State>())
    {
    }

    GestureCoalescer::~GestureCoalescer()
    {
        const auto s = state;
        // Cleared first so no listener reached through endNow can open a new gesture. If
        // destruction happens inside a callback, endNow only defers, and the caller's own copy of
        // the State carries out the end.
        s->alive = false;
        s->endNow();
        state.reset();
    }

    void GestureCoalescer::setParameter (juce::RangedAudioParameter* parameter)
    {
        const auto s = state;

        if (parameter == s->target)
            return;

        s->target = parameter;
        s->endNow();
    }

    void GestureCoalescer::setOnGestureStart (std::function<void()>&& callback)
    {
        const auto s = state;
        s->onGestureStart = std::move (callback);
        // Leaves the caller's function empty whatever the move left in it.
        callback = nullptr;
    }

    void GestureCoalescer::touch()
    {
        const auto s = state;

        if (s->alive && s->gestureOpen && ! s->endPending)
            s->markActivity();
    }

    void GestureCoalescer::endGesture()
    {
        const auto s = state;
        s->endNow();
    }

    bool GestureCoalescer::isGestureOpen() const noexcept
    {
        return state->gestureOpen;
    }

    void GestureCoalescer::applySteps (int steps, const FeelSpec& spec, bool fine)
    {
        const auto s = state;

        // Steps asked for from inside a parameter or callback call are dropped.
        if (s->target == nullptr || steps == 0 || ! s->alive || s->reentrancyDepth != 0)
            return;

        auto* const parameter = s->target;
        const auto& range = parameter->getNormalisableRange();
        const auto direction = steps > 0 ? 1 : -1;

        const auto snapped = [&range] (double v) { return range.snapToLegalValue ((float) v); };

        // The current value in real units: the normalised value is clamped to 0..1, converted and
        // snapped before stepping.
        auto value = (double) snapped (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));

        for (int i = std::abs (steps); --i >= 0;)
        {
            if (spec.wheelMode == WheelMode::normalised)
            {
                const auto step = fine ? spec.wheelFineStep : spec.wheelStep;

                // A zero or negative step could never move the value, so stepping stops here and
                // keeps the value reached so far.
                if (step <= 0.0)
                    break;

                // The grid lies over the parameter's own normalised (skewed) scale.
                const auto proportion = (double) range.convertTo0to1 (snapped (value));
                value = snapped (range.convertFrom0to1 ((float) detail::nextGridProportion (proportion, step, direction)));
            }
            else
            {
                value = stepValue (value, direction, spec, fine, range.start, range.end);
            }
        }

        if (s->target == nullptr || ! std::isfinite ((float) value))
            return;

        const auto normalised = range.convertTo0to1 (snapped (value));

        // Re-checked just before any gesture opens; a deferred end blocks new edits until it has
        // been carried out.
        if (! s->alive || s->target != parameter || s->reentrancyDepth != 0 || s->endPending)
            return;

        if (! s->gestureOpen)
        {
            if (s->onGestureStart != nullptr)
            {
                const auto generationBefore = s->generation;

                {
                    const ScopedCall call (s->reentrancyDepth);
                    const auto callback = s->onGestureStart;
                    callback();
                }

                s->flushPendingEnd();

                // Example: onGestureStart calls endGesture. endNow defers and bumps the
                // generation, then flushPendingEnd finds no gesture to close and clears
                // endPending. Only the changed generation still shows the request, so the step is
                // abandoned.
                if (! s->alive || s->target != parameter || s->endPending || s->generation != generationBefore)
                    return;
            }

            s->gestureParameter = parameter;
            s->gestureOpen = true;

            {
                const ScopedCall call (s->reentrancyDepth);
                parameter->beginChangeGesture();
            }

            // An end asked for by a beginChangeGesture listener is carried out here, calling
            // endChangeGesture at once; the checks below then stop the value change.
            s->flushPendingEnd();

            if (! s->alive || ! s->gestureOpen || s->gestureParameter != parameter || s->target != parameter)
                return;
        }

        if (s->alive && s->gestureOpen && ! s->endPending)
            s->markActivity();

        // The value is set only on the parameter whose gesture is open.
        if (s->gestureParameter == parameter)
        {
            {
                const ScopedCall call (s->reentrancyDepth);
                parameter->setValueNotifyingHost (normalised);
            }

            s->flushPendingEnd();
        }
    }
}
