#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace loom3::ui
{
    // How one wheel notch or arrow key moves a value (stored as an int in FeelSpec).
    namespace WheelMode
    {
        // Moves the control's 0..1 proportion on a grid of the step's size.
        constexpr int normalised = 0;
        // Moves the value on a grid of the step's size through wheelOrigin.
        constexpr int linear = 1;
        // Moves the value on a geometric grid of the step's ratio through wheelOrigin.
        constexpr int ratio = 2;
    }

    // The "feel" of a control: where a dragged value is pulled onto a detent,
    // how far a wheel notch or arrow key moves it, how much slower a fine drag is
    // and where a reset click returns to.  A plain value record.
    struct FeelSpec
    {
        int wheelMode = WheelMode::normalised;
        // Coarse step: a fraction of the proportion (normalised), a value step in
        // the parameter's units (linear), a factor above 1 (ratio).
        double wheelStep = 0.05;
        // The same, for fine wheel and arrow steps (Shift).
        double wheelFineStep = 0.01;
        // Grid origin in linear mode; the value the ratio grid passes through
        // (0 or less counts as 1).
        double wheelOrigin = 0.0;
        // Scale of the pointer motion of a drag while the fine modifier is held.
        double fineDragFactor = 0.1;
        // Spacing of the detents a dragged value is pulled to; 0 or less means
        // neither detents nor anchor.
        double detentStep = 0.0;
        // How close (in value units) a dragged value must come to a detent.
        double detentWindow = 0.15;
        // One preferred value with a window of its own (0 or less: no anchor).
        double anchorValue = 0.0;
        double anchorWindow = 0.0;
        // Double click and the reset click return to defaultValue.
        bool resetOnDoubleClick = true;
        double defaultValue = 0.0;
    };

    // Pulls `value` onto `anchor` when within `anchorWindow` of it, else onto the
    // nearest multiple of `step` when within `window` of it.  A step of 0 or less
    // leaves the value alone (the anchor included).
    double snapToDetent (double value, double step, double window, double anchor, double anchorWindow);

    // The grid index one step from `position` in `direction`: a position on the
    // grid moves one whole index, one between grid points moves to the
    // neighbouring point in that direction.
    double nextGridIndex (double position, int direction);

    namespace detail
    {
        // One step of a 0..1 proportion on a grid of size `step` (> 0), kept
        // within 0..1.
        double nextGridProportion (double proportion, double step, int direction);
    }

    // One wheel step of `value` in the mode of `spec` (fine step when `fine`),
    // clamped to the two bounds, which may come in either order.
    double stepValue (double value, int direction, const FeelSpec& spec, bool fine, double bound1, double bound2);

    // Turns wheel deltas into whole steps.  A smooth wheel's leftover is kept
    // for the next event unless more than 500 ms pass between events.
    struct WheelAccumulator
    {
        float remainder = 0.0f;
        std::int64_t lastEventMs = 0;

        // Signed number of whole steps for one wheel event (0 for none);
        // `eventTimeMs` is the event's own time stamp.
        int consume (const juce::MouseWheelDetails& wheel, std::int64_t eventTimeMs);
    };
}
