#pragma once

// Texts with characters beyond ASCII (minus sign, ellipsis, middle dot): the
// framework's String asserts on such raw literals, so they go through here.

#include <juce_core/juce_core.h>

namespace loom3::ui
{
    // `text` read as UTF-8.
    inline juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }
}
