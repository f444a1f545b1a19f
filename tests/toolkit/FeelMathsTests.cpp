// Detent snapping, grid stepping in every wheel mode, wheel accumulation and
// the host's modifier convention.

#include "toolkit/FeelStepping.h"
#include "toolkit/HostConventions.h"

#include "tests/toolkit/FeelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace loom3::ui;

namespace
{
    // Builds a spec with only the four wheel fields set, so every case below differs in mode,
    // coarse step, fine step and grid origin alone; the other fields keep their defaults.
    FeelSpec makeSpec (int mode, double step, double fineStep, double origin)
    {
        FeelSpec spec;
        spec.wheelMode = mode;
        spec.wheelStep = step;
        spec.wheelFineStep = fineStep;
        spec.wheelOrigin = origin;
        return spec;
    }
}

//==============================================================================
TEST (SnapToDetent, PullsOntoAnchorAndDetentsOnlyInsideTheirWindows)
{
    // An anchorWindow of 0 switches the anchor off, and a step of 0 or below switches off both
    // detents and anchor, as the last cases show.
    struct Case { double value, step, window, anchor, anchorWindow, expected; };

    // Windows are distances from the nearest detent: 2.86 is 0.14 from 3, inside 0.15, so it snaps
    // to 3, while 2.84 is 0.16 away and stays. With step 2.5, 7.45 is 0.05 from 7.5 and snaps, but
    // 6.2 is 1.2 from 5.0 and 1.3 from 7.5, so it stays. With window 0.5, the value 0.5 is equally
    // far from 0 and 1 and goes to 1, so the window's edge counts as inside; the anchor at 9 is
    // off because its window is 0.
    const Case cases[] = {
        { 0.2,   1.0, 0.15, 0.0, 0.35, 0.0 },    // inside the anchor window
        { -0.3,  1.0, 0.15, 0.0, 0.35, 0.0 },
        { 0.9,   1.0, 0.15, 0.0, 0.35, 1.0 },    // inside a detent window
        { 0.5,   1.0, 0.15, 0.0, 0.35, 0.5 },    // between detents
        { 2.86,  1.0, 0.15, 0.0, 0.35, 3.0 },
        { 2.84,  1.0, 0.15, 0.0, 0.35, 2.84 },
        { -2.9,  1.0, 0.15, 0.0, 0.35, -3.0 },
        { 7.45,  2.5, 0.1,  0.0, 0.0,  7.5 },    // detents at multiples of the step
        { 6.2,   2.5, 0.1,  0.0, 0.0,  6.2 },
        { 0.55,  1.0, 0.15, 0.5, 0.1,  0.5 },    // the anchor need not be a detent
        { 0.2,   1.0, 0.15, 0.0, 0.0,  0.2 },    // no anchor window: no anchor
        { 0.5,   1.0, 0.5,  9.0, 0.0,  1.0 },    // halves round away from zero
        { -0.5,  1.0, 0.5,  9.0, 0.0,  -1.0 },
        { 0.2,   0.0, 0.15, 0.0, 0.35, 0.2 },    // no step: neither detents nor anchor
        { 0.2,  -1.0, 0.15, 0.0, 0.35, 0.2 },
    };

    // EXPECT_DOUBLE_EQ allows a few units in the last place, and each failure prints every input
    // of its case.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (snapToDetent (c.value, c.step, c.window, c.anchor, c.anchorWindow), c.expected)
            << "value " << c.value << " step " << c.step << " window " << c.window
            << " anchor " << c.anchor << " anchor window " << c.anchorWindow;
}

TEST (NextGridIndex, MovesOneIndexFromTheGridAndToTheNeighbourBetweenIt)
{
    // direction is +1, -1 or 0, and expected is a whole index held as a double.
    struct Case { double position; int direction; double expected; };

    const Case cases[] = {
        { 3.0,     +1, 4.0 },
        { 3.0,     -1, 2.0 },
        { 3.0,      0, 3.0 },
        { 3.0004,  +1, 4.0 },    // within the tolerance of a grid point
        { 2.9995,  -1, 2.0 },
        { 3.2,     +1, 4.0 },
        { 3.2,     -1, 3.0 },
        { 3.2,      0, 3.0 },
        { 3.8,     -1, 3.0 },
        { -1.5,    +1, -1.0 },
        { -1.5,    -1, -2.0 },
        { -2.0,    -1, -3.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (nextGridIndex (c.position, c.direction), c.expected)
            << "position " << c.position << " direction " << c.direction;
}

//==============================================================================
TEST (StepValue, StepsOnTheGridOfEachModeAndClampsToTheBounds)
{
    // The two bounds may come in either order, as the reversed-bounds cases show.
    struct Case
    {
        const char* what;
        FeelSpec spec;
        double value;
        int direction;
        bool fine;
        double bound1, bound2, expected;
    };

    // Linear grid at whole numbers, 0.1 apart when fine.
    const auto linear = makeSpec (WheelMode::linear, 1.0, 0.1, 0.0);
    // Origin 0.5 shifts the linear grid to 0.5 + k, so 1.0 steps up to 1.5 and 1.5 steps down to
    // 0.5.
    const auto linearHalf = makeSpec (WheelMode::linear, 1.0, 0.1, 0.5);
    // Ratio grid at powers of 1.12 through the origin 1: up from 1.12 gives 1.12 squared, 1.2544,
    // and down from 1 gives 1/1.12.
    const auto ratio = makeSpec (WheelMode::ratio, 1.12, 1.025, 1.0);
    // An origin of 0 is treated as 1 in ratio mode, so 1.0 still steps to 1.12.
    const auto ratioNoOrigin = makeSpec (WheelMode::ratio, 1.12, 1.025, 0.0);
    // A ratio grid through 2 holds 2 * 1.12^k, so up from 2 gives 2.24.
    const auto ratioFrom2 = makeSpec (WheelMode::ratio, 1.12, 1.025, 2.0);
    // Steps are fractions of the bounds' span: 0.05 of 0 to 100 is 5, so 52 goes up to 55 and down
    // to 50; fine 0.01 is 1, so 52 goes to 53.
    const auto normalised = makeSpec (WheelMode::normalised, 0.05, 0.01, 0.0);

    const Case cases[] = {
        { "linear, between grid points up",    linear,     2.4,   +1, false, -30, 30, 3.0 },
        { "linear, on the grid up",            linear,     3.0,   +1, false, -30, 30, 4.0 },
        { "linear, on the grid down",          linear,     3.0,   -1, false, -30, 30, 2.0 },
        { "linear, between grid points down",  linear,     2.4,   -1, false, -30, 30, 2.0 },
        { "linear, fine",                      linear,     2.45,  +1, true,  -30, 30, 2.5 },
        { "linear, origin grid",               linearHalf, 1.0,   +1, false, -30, 30, 1.5 },
        { "linear, origin grid on point",      linearHalf, 1.5,   -1, false, -30, 30, 0.5 },
        { "linear, clamped at the top",        linear,     29.5,  +1, false, -30, 30, 30.0 },
        { "linear, bounds reversed",           linear,     29.5,  +1, false, 30, -30, 30.0 },
        { "linear, clamped at the bottom",     linear,     -30.0, -1, false, -30, 30, -30.0 },
        { "ratio, up from 1",                  ratio,      1.0,   +1, false, 0.1, 40, 1.12 },
        { "ratio, up again",                   ratio,      1.12,  +1, false, 0.1, 40, 1.2544 },
        { "ratio, down from 1",                ratio,      1.0,   -1, false, 0.1, 40, 1.0 / 1.12 },
        { "ratio, fine",                       ratio,      1.0,   +1, true,  0.1, 40, 1.025 },
        { "ratio, origin 0 counts as 1",       ratioNoOrigin, 1.0, +1, false, 0.1, 40, 1.12 },
        { "ratio, grid through 2",             ratioFrom2, 2.0,   +1, false, 0.1, 40, 2.24 },
        { "ratio, clamped at the top",         ratio,      39.0,  +1, false, 0.1, 40, 40.0 },
        { "normalised, on the grid",           normalised, 50.0,  +1, false, 0, 100, 55.0 },
        { "normalised, between grid points",   normalised, 52.0,  +1, false, 0, 100, 55.0 },
        { "normalised, down",                  normalised, 52.0,  -1, false, 0, 100, 50.0 },
        { "normalised, fine",                  normalised, 52.0,  +1, true,  0, 100, 53.0 },
        { "normalised, at the top",            normalised, 100.0, +1, false, 0, 100, 100.0 },
        { "normalised, at the bottom",         normalised, 0.0,   -1, false, 0, 100, 0.0 },
        { "normalised, bounds reversed",       normalised, 52.0,  +1, false, 100, 0, 55.0 },
        { "normalised, equal bounds",          normalised, 7.0,   +1, false, 5, 5, 5.0 },
    };

    // A tolerance instead of exact equality, since ratio results such as 1/1.12 are products of
    // rounded doubles.
    for (const auto& c : cases)
        EXPECT_NEAR (stepValue (c.value, c.direction, c.spec, c.fine, c.bound1, c.bound2), c.expected, 1.0e-9)
            << c.what;
}

// Steps that cannot move still clamp: the unknown mode takes 12 to the upper bound 10, and a ratio
// step of 1 takes -1 to the lower bound 0.
TEST (StepValue, StepsThatCannotMoveLeaveTheValueWithinTheBounds)
{
    struct Case { const char* what; FeelSpec spec; double value, expected; };

    const Case cases[] = {
        { "ratio step of 1",              makeSpec (WheelMode::ratio, 1.0, 1.0, 1.0),        2.0,  2.0 },
        { "ratio step below 1",           makeSpec (WheelMode::ratio, 0.9, 0.9, 1.0),        2.0,  2.0 },
        { "linear step of 0",             makeSpec (WheelMode::linear, 0.0, 0.0, 0.0),       2.3,  2.3 },
        { "normalised step of 0",         makeSpec (WheelMode::normalised, 0.0, 0.0, 0.0),   2.3,  2.3 },
        { "unknown mode",                 makeSpec (7, 1.0, 0.1, 0.0),                       2.3,  2.3 },
        { "unknown mode, out of bounds",  makeSpec (7, 1.0, 0.1, 0.0),                       12.0, 10.0 },
        { "ratio step of 1, out of bounds", makeSpec (WheelMode::ratio, 1.0, 1.0, 1.0),     -1.0, 0.0 },
    };

    // Every case steps up by one coarse step within the bounds 0 to 10.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (stepValue (c.value, +1, c.spec, false, 0.0, 10.0), c.expected) << c.what;
}

// In ratio mode, 0 and -5 both step up as if they were 1e-6, and so reach the same grid point.
TEST (StepValue, RatioModeTreatsValuesAtOrBelowZeroAsAMillionth)
{
    const auto spec = makeSpec (WheelMode::ratio, 1.12, 1.025, 1.0);
    // The first power of 1.12 at or above 1e-6: log(1e-6)/log(1.12) is about -121.9, whose ceiling
    // is -121, giving about 1.11e-6.
    const auto index = std::ceil (std::log (1.0e-6) / std::log (1.12));

    // The tolerance of 1e-12 is small next to a result of about 1e-6, so landing on the
    // neighbouring grid point would fail the check.
    EXPECT_NEAR (stepValue (0.0, +1, spec, false, 0.0, 10.0), std::pow (1.12, index), 1.0e-12);
    EXPECT_NEAR (stepValue (-5.0, +1, spec, false, 0.0, 10.0), std::pow (1.12, index), 1.0e-12);
}

//==============================================================================
namespace
{
    // One wheel event and the step count its consume call must return; timeMs is the time handed
    // to consume.
    struct WheelEvent
    {
        float deltaX, deltaY;
        bool smooth, reversed;
        std::int64_t timeMs;
        int expectedSteps;
    };

    // The support helper turns the test's deltas and flags into the framework's wheel details.
    juce::MouseWheelDetails details (const WheelEvent& e)
    {
        return orlix::test::wheelDetails (e.deltaX, e.deltaY, e.smooth, e.reversed);
    }

    // remainderAfter is the accumulator's leftover smooth delta once the run's last event has been
    // consumed.
    struct WheelRun
    {
        const char* what;
        std::vector<WheelEvent> events;
        float remainderAfter;
    };

    constexpr auto x11Notch = orlix::test::x11NotchDelta;
}

// Non-smooth events always give at least one step in their direction (0.01 gives 1, 0.84 gives 2,
// and the reversed flag flips the sign). In the horizontal case the larger x delta wins and gives
// -1. Smooth deltas build up, and the cases imply a step of 0.06: 0.05 + 0.05 gives one step and
// leaves 0.04, and 0.25 gives four steps and leaves 0.01. A change of direction drops the
// leftover, and so does a gap over 500 ms; a zero event does not restart that clock. A notch
// clears any smooth leftover.
TEST (WheelAccumulator, TurnsWheelRunsIntoWholeSteps)
{
    const WheelRun runs[] = {
        { "X11 notch up",            { { 0, x11Notch, false, false, 1000, 1 } }, 0.0f },
        { "X11 notch down",          { { 0, -x11Notch, false, false, 1000, -1 } }, 0.0f },
        { "X11 notches in a row",    { { 0, x11Notch, false, false, 1000, 1 },
                                       { 0, x11Notch, false, false, 1010, 1 },
                                       { 0, -x11Notch, false, false, 1020, -1 } }, 0.0f },
        { "tiny notch",              { { 0, 0.01f, false, false, 1000, 1 } }, 0.0f },
        { "double notch",            { { 0, 0.84f, false, false, 1000, 2 } }, 0.0f },
        { "reversed notch",          { { 0, 0.84f, false, true, 1000, -2 } }, 0.0f },
        { "horizontal notch",        { { 0.5f, 0.1f, false, false, 1000, -1 } }, 0.0f },
        { "no movement",             { { 0, 0, false, false, 1000, 0 } }, 0.0f },
        { "smooth, two small",       { { 0, 0.05f, true, false, 1000, 0 },
                                       { 0, 0.05f, true, false, 1016, 1 } }, 0.04f },
        { "smooth, large",           { { 0, 0.25f, true, false, 1000, 4 } }, 0.01f },
        { "smooth, downwards",       { { 0, -0.05f, true, false, 1000, 0 },
                                       { 0, -0.05f, true, false, 1016, -1 } }, -0.04f },
        { "smooth, reversal drops",  { { 0, 0.05f, true, false, 1000, 0 },
                                       { 0, -0.05f, true, false, 1016, 0 },
                                       { 0, -0.05f, true, false, 1032, -1 } }, -0.04f },
        { "smooth, 500 ms keeps",    { { 0, 0.05f, true, false, 1000, 0 },
                                       { 0, 0.05f, true, false, 1500, 1 } }, 0.04f },
        { "smooth, 501 ms drops",    { { 0, 0.05f, true, false, 1000, 0 },
                                       { 0, 0.05f, true, false, 1501, 0 } }, 0.05f },
        { "zero keeps the clock",    { { 0, 0.05f, true, false, 1000, 0 },
                                       { 0, 0, true, false, 1400, 0 },
                                       { 0, 0.05f, true, false, 1501, 0 } }, 0.05f },
        { "notch clears smooth",     { { 0, 0.05f, true, false, 1000, 0 },
                                       { 0, x11Notch, false, false, 1010, 1 },
                                       { 0, 0.05f, true, false, 1020, 0 } }, 0.05f },
    };

    for (const auto& run : runs)
    {
        // A fresh accumulator for each run, so no run's leftover or clock reaches the next.
        WheelAccumulator accumulator;

        for (size_t i = 0; i < run.events.size(); ++i)
            EXPECT_EQ (accumulator.consume (details (run.events[i]), run.events[i].timeMs), run.events[i].expectedSteps)
                << run.what << ", event " << i;

        // remainder is a public field, read directly to check the leftover.
        EXPECT_NEAR (accumulator.remainder, run.remainderAfter, 1.0e-6f) << run.what;
    }
}

// A zero event long after the last one must neither add steps nor drop the leftover nor move the
// clock.
TEST (WheelAccumulator, AZeroEventChangesNothing)
{
    WheelAccumulator accumulator;
    // The state is set by hand so that any change the zero event makes would show.
    accumulator.remainder = 0.03f;
    accumulator.lastEventMs = 1234;

    EXPECT_EQ (accumulator.consume (details ({ 0, 0, true, false, 99999, 0 }), 99999), 0);
    EXPECT_EQ (accumulator.remainder, 0.03f);
    EXPECT_EQ (accumulator.lastEventMs, 1234);
}

//==============================================================================
TEST (HostModifierConvention, ProToolsAndEveryOtherHost)
{
    {
        // While this object lives, the convention is Pro Tools': command for fine and alt for
        // reset.
        const detail::ScopedHostConventionForTests proTools (true);
        const auto convention = hostModifierConvention();
        EXPECT_EQ (convention.fineModifiers, (int) juce::ModifierKeys::commandModifier);
        EXPECT_EQ (convention.resetModifiers, (int) juce::ModifierKeys::altModifier);
    }

    {
        // Every other host: shift for fine, command for reset.
        const detail::ScopedHostConventionForTests otherHost (false);
        const auto convention = hostModifierConvention();
        EXPECT_EQ (convention.fineModifiers, (int) juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (convention.resetModifiers, (int) juce::ModifierKeys::commandModifier);
    }

    // A test program is not Pro Tools.
    const auto convention = hostModifierConvention();
    // Outside both scoped objects the test program sees the convention of a host other than Pro
    // Tools.
    EXPECT_EQ (convention.fineModifiers, (int) juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (convention.resetModifiers, (int) juce::ModifierKeys::commandModifier);
}
