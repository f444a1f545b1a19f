/*
 * Chooses the fine-drag and reset modifier keys from the host. A process-wide atomic override lets
 * tests force either answer through a scoped object. The host is queried only when no override is
 * set, and then once, via a function-local static.
 */
#include "toolkit/HostConventions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace loom3::ui
{
    namespace
    {
        // -1: ask the host; 0 or 1: the answer a test forces.
        std::atomic<int> forcedProTools { -1 };

        ModifierConvention conventionFor (bool proTools)
        {
            if (proTools)
                return { (int) juce::ModifierKeys::commandModifier, (int) juce::ModifierKeys::altModifier };

            return { (int) juce::ModifierKeys::shiftModifier, (int) juce::ModifierKeys::commandModifier };
        }
    }

    ModifierConvention hostModifierConvention()
    {
        const auto forced = forcedProTools.load (std::memory_order_relaxed);

        // A forced value wins even after the host answer has been cached.
        if (forced >= 0)
            return conventionFor (forced != 0);

        // Initialised on the first unforced call only; later calls reuse the answer.
        static const bool hostIsProTools = juce::PluginHostType().isProTools();
        return conventionFor (hostIsProTools);
    }

    namespace detail
    {
        ScopedHostConventionForTests::ScopedHostConventionForTests (bool proTools)
        {
            forcedProTools.store (proTools ? 1 : 0, std::memory_order_relaxed);
        }

        ScopedHostConventionForTests::~ScopedHostConventionForTests()
        {
            // The destructor resets to -1, not to the previous value, so ending one guard also
            // clears any outer one.
            forcedProTools.store (-1, std::memory_order_relaxed);
        }
    }
}
