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

// A tick in which only band values moved (dynamic bands riding the level)
// shows them and asks to repaint the strips they changed: once the graph has
// drawn such changes before, that allocates nothing either.
TEST (EqCurveTimerAllocation, ATickOfMovingDynamicBandsAllocatesNothing)
{
    orlix::test::GraphFixture f (1200, 676);
    f.fillAllBands();
    std::array<float, kNumBands> dynamicGains {};
    f.curve->dynamicGainForBand = [&] (int band) { return dynamicGains[(size_t) band]; };
    f.curve->setSelectedBand (4);

    juce::Image image (juce::Image::ARGB, 1200, 676, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        f.curve->paint (g);
    }

    const auto move = [&] (int tick)
    {
        for (int band = 2; band < kNumBands; band += 3)
            dynamicGains[(size_t) band] = -0.5f - 0.35f * (float) ((tick * (band + 3)) % 17);
    };

    for (int tick = 0; tick < 60; ++tick)
    {
        move (tick);
        f.curve->timerCallback();
    }

    long allocations = 0;
    bool repainted = false;
    {
        orlix::test::RealtimeGuard guard;

        for (int tick = 0; tick < 60; ++tick)
        {
            move (tick);
            f.curve->timerCallback();
            repainted = repainted || ! f.curve->getLastRepaint().isEmpty();
        }

        allocations = guard.allocations();
    }

    EXPECT_TRUE (repainted);
    EXPECT_EQ (allocations, 0);
}
