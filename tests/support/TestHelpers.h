#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orlix::test
{
    // Runs the message loop for about `milliseconds`, so timers and async updates fire.
    void pumpMessages (int milliseconds);

    // Runs the message loop until `condition` holds or `timeoutMs` passes; returns the condition.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000);
}
