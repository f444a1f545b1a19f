#include "tests/support/TestHelpers.h"

namespace orlix::test
{
    void pumpMessages (int milliseconds)
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            mm->runDispatchLoopUntil (5);
    }

    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            mm->runDispatchLoopUntil (5);
        }
        return true;
    }
}
