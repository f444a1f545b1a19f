#pragma once

#include "toolkit/FeelStepping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace loom3::ui
{
    // Gathers a run of wheel steps on one parameter into one edit: the first
    // step calls onGestureStart (where the owner opens its undo transaction) and
    // begins the parameter's change gesture, every step sets the value notifying
    // the host, and the gesture ends 400 ms after the last step, when another
    // parameter is chosen, on endGesture() or on destruction.  Ends asked for
    // while a call into the parameter or the callback is in progress are carried
    // out when that call returns.  Message thread only.
    class GestureCoalescer
    {
    public:
        GestureCoalescer();
        ~GestureCoalescer();

        // Chooses the parameter that steps act on; another parameter ends the
        // open gesture at once.  The parameter is not owned.
        void setParameter (juce::RangedAudioParameter* parameter);

        // Called just before a gesture begins; `callback` is moved from.
        void setOnGestureStart (std::function<void()>&& callback);

        // Moves the parameter by `steps` wheel steps of `spec`, opening the
        // gesture first when none is open.
        void applySteps (int steps, const FeelSpec& spec, bool fine);

        // Restarts the idle clock of an open gesture (wheel events that yield no
        // whole step).
        void touch();

        // Ends an open gesture now.
        void endGesture();

        // True while a gesture is open (its end not yet carried out).
        bool isGestureOpen() const noexcept;

        struct State;

    private:
        std::shared_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureCoalescer)
    };

    // Shared only so that its timer callback can keep it alive while it runs.
    struct GestureCoalescer::State : public juce::Timer,
                                     public std::enable_shared_from_this<State>
    {
        ~State() override;
        void timerCallback() override;

        // The one way a gesture ends; deferred while a call is in progress.
        void endNow();
        // Carries out an end that was deferred, once no call is in progress.
        void flushPendingEnd();
        // Ends the open gesture on its parameter.
        void closeGesture();
        // Restarts the idle clock and makes sure the timer runs.
        void markActivity();

        juce::RangedAudioParameter* target = nullptr;
        juce::RangedAudioParameter* gestureParameter = nullptr;
        std::function<void()> onGestureStart;
        int idleMs = 400;
        int reentrancyDepth = 0;
        bool alive = true;
        bool gestureOpen = false;
        bool endPending = false;
        std::int64_t generation = 0;
        juce::uint32 lastActivityMs = 0;
    };
}
