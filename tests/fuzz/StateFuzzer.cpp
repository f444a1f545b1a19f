// libFuzzer entry point: the first byte picks the reader (even: host state
// blob, odd: user preset file), the rest is the input. A crash, a framework
// assertion or a value that is not finite afterwards counts as a finding.

#include "tests/core/StateInputExercise.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    // True while an input is being run: assertions then are findings. (At exit
    // the framework reports the singletons left alive on purpose; those are not.)
    bool runningInput = false;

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

    std::string presetPath;

    // Built once and never destroyed: libFuzzer leaves through exit(), where
    // destroying them would race the framework's own static teardown.
    orlix::test::StateInputExercise& exercise()
    {
        static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        static auto* logger = [] { auto* l = new AbortOnAssertion(); juce::Logger::setCurrentLogger (l); return l; }();
        static auto* instance = []
        {
            const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("orlix-fuzz", ".olx");
            presetPath = file.getFullPathName().toStdString();
            std::atexit ([] { std::remove (presetPath.c_str()); });
            return new orlix::test::StateInputExercise (file);
        }();

        juce::ignoreUnused (juceInitialiser, logger);
        return *instance;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = exercise();

    if (size == 0)
        return 0;

    const juce::ScopedValueSetter<bool> running (runningInput, true);

    if ((data[0] & 1) == 0)
        e.feedBlob (data + 1, size - 1);
    else
        e.feedPresetFile (data + 1, size - 1);

    if ((data[0] & 2) != 0)
        e.switchSlot();

    if (! e.stillFinite())
        std::abort();

    return 0;
}
