#pragma once

// Finding a view of a given type anywhere below a component (depth first,
// children in order), as tests reach into a real editor.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlix::test
{
    template <typename T>
    T* findChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* match = dynamic_cast<T*> (child))
                return match;

            if (auto* nested = findChild<T> (*child))
                return nested;
        }

        return nullptr;
    }
}
