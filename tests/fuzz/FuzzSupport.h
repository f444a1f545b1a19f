#pragma once

// What every fuzz target shares: the framework started once and never torn
// down (libFuzzer leaves through exit(), where tearing it down would race the
// framework's own static teardown), and framework assertions turned into
// findings while an input runs.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace orlix::fuzz
{
    // True while an input is being run: assertions then are findings. (At exit
    // the framework reports the singletons left alive on purpose; those are not.)
    inline bool runningInput = false;

    struct AbortOnAssertion : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            if (runningInput && message.startsWith ("JUCE Assertion failure"))
            {
                std::fprintf (stderr, "%s\n", message.toRawUTF8());
                std::abort();
            }
        }
    };

    // Starts the framework and the assertion logger the first time it is called.
    inline void startFrameworkOnce()
    {
        static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        static auto* logger = [] { auto* l = new AbortOnAssertion(); juce::Logger::setCurrentLogger (l); return l; }();
        juce::ignoreUnused (juceInitialiser, logger);
    }

    // Marks the span of one input.
    struct RunningInput
    {
        RunningInput()  { runningInput = true; }
        ~RunningInput() { runningInput = false; }
    };

    // The folder named by ORLIX_FUZZ_SEED_DIR, where a target writes the seed
    // inputs it makes with the program's own writers; an invalid File when
    // the variable is not set.
    inline juce::File seedFolder()
    {
        const auto* path = std::getenv ("ORLIX_FUZZ_SEED_DIR");
        return path != nullptr && *path != 0 ? juce::File (juce::String::fromUTF8 (path)) : juce::File();
    }

    inline void writeSeed (const juce::String& name, const void* data, size_t size)
    {
        const auto folder = seedFolder();
        if (folder != juce::File() && folder.createDirectory())
            folder.getChildFile (name).replaceWithData (data, size);
    }
}
