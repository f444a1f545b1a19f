/*
 * Drives the framework's message loop from tests in slices of 5 ms until a deadline passes or a
 * condition holds. It also makes per-process temporary folders under the system's temporary
 * directory.
 */
#include "tests/support/TestHelpers.h"

#include <unistd.h>

namespace orlix::test
{
    void pumpMessages (int milliseconds)
    {
        auto* mm = juce::MessageManager::getInstance();
        // Each 5 ms slice may run past the deadline, so the pumping lasts at least `milliseconds`,
        // sometimes slightly more.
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
            // At the deadline the condition is checked once more, so a change made during the last
            // slice still counts as success.
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            mm->runDispatchLoopUntil (5);
        }
        return true;
    }

    juce::File createUniqueTemporaryFolder (const juce::String& prefix)
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        juce::Random random;

        for (;;)
        {
            // The name joins the process id with a random 64-bit hex suffix; a name that exists,
            // or whose creation fails, is tried again with a new suffix.
            const auto folder = temp.getChildFile (prefix + "-" + juce::String ((int) ::getpid()) + "-"
                                                   + juce::String::toHexString (random.nextInt64()));
            if (! folder.exists() && folder.createDirectory().wasOk())
                return folder;
        }
    }
}
