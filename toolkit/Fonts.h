#pragma once

#include <juce_graphics/juce_graphics.h>

namespace loom3::ui
{
    // The one font maker of every view: the default sans-serif typeface at a
    // pixel height, style "Bold" or "Regular", no extra kerning (callers add it).
    juce::Font makeFont (float height, bool bold);
}
