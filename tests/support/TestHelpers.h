#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

// The framework's own step of its message loop (what MessageManager's
// dispatch loop repeats): dispatches the next message (an event, a timer's
// call, a posted message), waiting for one, or, with
// `returnIfNoPendingMessages`, returning false when none is pending.  The
// framework defines it but declares it in no header of its own.
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace orlix::test
{
    // Runs the message loop for about `milliseconds`, so timers and async updates fire.
    void pumpMessages (int milliseconds);

    // Runs the message loop until `condition` holds or `timeoutMs` passes; returns the condition.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000);

    // Creates and returns a new, empty folder under the system's temporary
    // folder, unique to this process even when test programs run in parallel.
    juce::File createUniqueTemporaryFolder (const juce::String& prefix);
}
