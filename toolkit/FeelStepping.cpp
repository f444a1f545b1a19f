/*
 * Pure helpers for a control's feel: snapping a dragged value to detents or an anchor, stepping a
 * value by one grid point in one of three wheel modes, and turning wheel deltas into whole steps.
 * nextGridIndex is the shared stepping rule. Normalised and linear modes pass it a position
 * measured in steps, ratio mode passes a logarithm, and stepValue clamps the result to the bounds.
 * WheelAccumulator carries a smooth wheel's fraction of a step from one event to the next.
 */
#include "toolkit/FeelStepping.h"

#include <algorithm>
#include <cmath>

namespace loom3::ui
{
    namespace
    {
        // A notched wheel's delta per step, and a smooth wheel's delta per step.
        constexpr float notchDelta = 0.42f;
        constexpr float smoothDeltaPerStep = 0.06f;

        // Time after which a smooth wheel's leftover is forgotten.
        constexpr std::int64_t remainderTimeoutMs = 500;

        // How close to a grid point a position counts as on it.
        constexpr double onGridTolerance = 0.001;
    }

    double snapToDetent (double value, double step, double window, double anchor, double anchorWindow)
    {
        if (step <= 0.0)
            return value;

        // The anchor is checked before the detents, so it wins wherever both windows overlap.
        if (anchorWindow > 0.0 && std::abs (value - anchor) <= anchorWindow)
            return anchor;

        const auto nearest = std::round (value / step) * step;
        // With step 0.5 and window 0.15, a value of 1.4 snaps to 1.5, while 1.3 stays put because
        // it is 0.2 away.
        return std::abs (value - nearest) <= window ? nearest : value;
    }

    double nextGridIndex (double position, int direction)
    {
        const auto rounded = std::round (position);

        // Positions within 0.001 of a grid point count as on it, so 10.9999 stepping up goes to
        // 12; a plain ceil would give 11 and no visible move.
        if (std::abs (position - rounded) < onGridTolerance)
            return rounded + direction;

        return direction <= 0 ? std::floor (position) : std::ceil (position);
    }

    double detail::nextGridProportion (double proportion, double step, int direction)
    {
        return std::clamp (nextGridIndex (proportion / step, direction) * step, 0.0, 1.0);
    }

    double stepValue (double value, int direction, const FeelSpec& spec, bool fine, double bound1, double bound2)
    {
        const auto minimum = std::min (bound1, bound2);
        const auto maximum = std::max (bound1, bound2);
        const auto step = fine ? spec.wheelFineStep : spec.wheelStep;

        switch (spec.wheelMode)
        {
            case WheelMode::normalised:
                if (step > 0.0 && maximum > minimum)
                {
                    const auto proportion = (value - minimum) / (maximum - minimum);
                    value = minimum + detail::nextGridProportion (proportion, step, direction) * (maximum - minimum);
                }
                break;

            case WheelMode::linear:
                if (step > 0.0)
                    value = nextGridIndex ((value - spec.wheelOrigin) / step, direction) * step + spec.wheelOrigin;
                break;

            case WheelMode::ratio:
            {
                const auto origin = spec.wheelOrigin > 0.0 ? spec.wheelOrigin : 1.0;

                if (step > 1.0)
                {
                    // With step 2 and origin 1, a value of 3 gives an index of about 1.58, which
                    // steps up to index 2 and a value of 4. Values at or below zero are held at
                    // 1e-6, so the logarithm stays finite.
                    const auto index = std::log (std::max (1.0e-6, value) / origin) / std::log (step);
                    value = std::pow (step, nextGridIndex (index, direction)) * origin;
                }
                break;
            }

            default:
                break;
        }

        return std::clamp (value, minimum, maximum);
    }

    int WheelAccumulator::consume (const juce::MouseWheelDetails& wheel, std::int64_t eventTimeMs)
    {
        auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

        if (wheel.isReversed)
            delta = -delta;

        if (delta == 0.0f)
            return 0;

        if (eventTimeMs - lastEventMs > remainderTimeoutMs)
            remainder = 0.0f;

        lastEventMs = eventTimeMs;

        if (! wheel.isSmooth)
        {
            remainder = 0.0f;
            // A notched wheel gives at least one step per event: a delta of 0.9 rounds 0.9 / 0.42
            // to 2 steps, and a delta of 0.1 still gives 1 step.
            const auto notches = std::max (1, (int) std::round (std::abs (delta) / notchDelta));
            return delta > 0.0f ? notches : -notches;
        }

        // A change of direction drops the leftover, so the first reversed event is not spent
        // cancelling it.
        if (remainder != 0.0f && (remainder > 0.0f) != (delta > 0.0f))
            remainder = 0.0f;

        const auto total = delta + remainder;
        // Truncates toward zero: a delta of 0.15 gives 2 steps and keeps 0.03. A negative delta
        // likewise keeps a negative remainder.
        const auto steps = (int) (total / smoothDeltaPerStep);
        remainder = total - (float) steps * smoothDeltaPerStep;
        return steps;
    }
}
