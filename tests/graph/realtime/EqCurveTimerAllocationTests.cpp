// The graph's 16 ms tick, when nothing changed, allocates nothing: it only
// reads the parameter table and the dynamic-gain provider.

#include "tests/graph/GraphFixture.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

TEST (EqCurveTimerAllocation, AnUnchangedTickAllocatesNothing)
{
    orlix::test::GraphFixture f (1920, 1036);
    f.fillAllBands();
    std::array<float, kNumBands> dynamicGains {};
    dynamicGains.fill (-2.0f);
    f.curve->dynamicGainForBand = [&] (int band) { return dynamicGains[(size_t) band]; };
    f.curve->setSelectedBand (4);
    f.curve->timerCallback();

    long allocations = 0;
    bool changed = false;
    {
        orlix::test::RealtimeGuard guard;

        for (int tick = 0; tick < 100; ++tick)
        {
            changed = changed || f.curve->refreshBandStates();
            f.curve->timerCallback();
        }

        allocations = guard.allocations();
    }

    EXPECT_FALSE (changed);
    EXPECT_EQ (allocations, 0);
}
