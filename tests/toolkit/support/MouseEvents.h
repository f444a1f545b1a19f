#pragma once

// Mouse events made by hand, for calling a component's mouse handlers directly
// without a window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlix::test
{
    // An event of the main mouse source on `component` at `position` (in its
    // own coordinates), pressed there at `time`.
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods, juce::Time time = juce::Time::getCurrentTime(),
                                        int clicks = 1)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, time, position, time,
                 clicks, false };
    }
}
