// The vertical-blank adapter needs a component on a display.

#include <gtest/gtest.h>

#include "toolkit/JuceCompat.h"
#include "tests/support/TestHelpers.h"

namespace
{
    TEST (JuceCompatVBlank, CallsBackWithGrowingTimestampsInSeconds)
    {
        juce::Component window;
        window.setSize (100, 100);
        window.addToDesktop (0);
        window.setVisible (true);

        std::vector<double> stamps;
        loom3::compat::VBlankAttachment attachment;
        EXPECT_TRUE (attachment.isEmpty());

        // Built elsewhere and moved in, as a member would be.
        attachment = loom3::compat::VBlankAttachment (&window, [&] (double t) { stamps.push_back (t); });
        EXPECT_FALSE (attachment.isEmpty());

        const auto before = juce::Time::getMillisecondCounterHiRes() * 0.001;
        ASSERT_TRUE (orlix::test::pumpUntil ([&] { return stamps.size() >= 3; }, 3000));

        EXPECT_GE (stamps.front(), before);
        EXPECT_LE (stamps.back(), juce::Time::getMillisecondCounterHiRes() * 0.001);
        for (size_t i = 1; i < stamps.size(); ++i)
            EXPECT_GE (stamps[i], stamps[i - 1]);

        // An emptied attachment calls nothing more.
        attachment = {};
        const auto count = stamps.size();
        orlix::test::pumpMessages (100);
        EXPECT_EQ (stamps.size(), count);

        window.removeFromDesktop();
    }
}
