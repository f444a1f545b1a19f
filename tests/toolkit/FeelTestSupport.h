#pragma once

// Wheel events and feels shared by the feel, slider and coalescer tests.

#include "tests/support/PeerInput.h"
#include "toolkit/FeelStepping.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlix::test
{
    // X11 reports every wheel notch as ±50/256, not smooth.
    constexpr float x11NotchDelta = 50.0f / 256.0f;

    inline juce::MouseWheelDetails x11Notch (bool up)
    {
        return wheelDetails (0.0f, up ? x11NotchDelta : -x11NotchDelta, false);
    }

    // The graph's wheel feel on gain: 1 dB grid, 1 dB detents, 0 dB anchor.
    inline loom3::ui::FeelSpec gainWheelFeel()
    {
        return { loom3::ui::WheelMode::linear, 1.0, 0.1, 0.0, 0.1, 1.0, 0.15, 0.0, 0.35, true, 0.0 };
    }

    // The graph's wheel feel on Q: a ratio grid through 1.
    inline loom3::ui::FeelSpec qWheelFeel()
    {
        return { loom3::ui::WheelMode::ratio, 1.12, 1.025, 1.0, 0.1, 0.0, 0.15, 0.0, 0.0, true, 0.707 };
    }
}
