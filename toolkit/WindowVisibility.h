#pragma once

// Whether a view can be seen at all.
//
// The framework counts a component as showing when it and its parents are
// visible and its window is not minimised.  On Linux a host closes a plug-in's
// window by unmapping its own window (or a window manager minimises a program
// by unmapping it): the framework is not told, and our window, still mapped
// inside an unmapped one, goes on painting what nobody sees.  This asks the
// window system whether the window is viewable (mapped, with every window
// that holds it mapped), as Windows' IsWindowVisible does for a window and its
// parents.  Message thread; on Linux one round trip to the display server.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom3::ui
{
    bool isOnScreen (const juce::Component& component);
}
