#pragma once

#include "toolkit/FeelStepping.h"

// How wheel, arrow keys and drags step a band's decibel values and its Q, alike on
// the EQ graph and in the band panel.
namespace zentrel::ui::bandValueFeels
{
    // Gain, dynamic threshold and range: 1 dB a notch (0.1 dB fine) on a grid through
    // 0 dB, detents every 1 dB and an anchor at 0 dB.
    inline loom3::ui::FeelSpec decibels (double defaultValue)
    {
        loom3::ui::FeelSpec spec;
        spec.wheelMode = loom3::ui::WheelMode::linear;
        spec.wheelStep = 1.0;
        spec.wheelFineStep = 0.1;
        spec.detentStep = 1.0;
        spec.anchorWindow = 0.35;
        spec.defaultValue = defaultValue;
        return spec;
    }

    // Q: factors of 1.12 a notch (1.025 fine) through Q 1.
    inline loom3::ui::FeelSpec q()
    {
        loom3::ui::FeelSpec spec;
        spec.wheelMode = loom3::ui::WheelMode::ratio;
        spec.wheelStep = 1.12;
        spec.wheelFineStep = 1.025;
        spec.wheelOrigin = 1.0;
        spec.defaultValue = (double) 0.707f;
        return spec;
    }
}
