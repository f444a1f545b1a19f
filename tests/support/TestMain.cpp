// Entry point of every test program: starts JUCE (message manager and GUI
// singletons) on the main thread and makes any JUCE assertion fail the test
// that triggered it.

#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class AssertionsFailTests : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
        }
    };
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    orlix::test::prepareVirtualDisplay();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
