#pragma once

// Input as the windowing system delivers it, for window tests.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlix::test
{
    // Types `text` one character at a time into the window of `peer`, which
    // hands each key to the component that has the keyboard focus.
    inline void typeText (juce::ComponentPeer& peer, const juce::String& text)
    {
        for (auto c : text)
            peer.handleKeyPress (juce::KeyPress ((int) c, 0, c));
    }

    // A wheel event's details (never inertial).
    inline juce::MouseWheelDetails wheelDetails (float deltaX, float deltaY, bool smooth, bool reversed = false)
    {
        juce::MouseWheelDetails wheel;
        wheel.deltaX = deltaX;
        wheel.deltaY = deltaY;
        wheel.isReversed = reversed;
        wheel.isSmooth = smooth;
        wheel.isInertial = false;
        return wheel;
    }

    // The centre of `c` in the coordinates of `ancestor` (a click target).
    inline juce::Point<int> centreIn (juce::Component& ancestor, juce::Component& c)
    {
        return ancestor.getLocalPoint (&c, c.getLocalBounds().getCentre());
    }
}
