#pragma once

// The graph's exact-value editor for one band, opened over its node.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::ui
{
    class BandValueBubble : public juce::Component
    {
    };
}
