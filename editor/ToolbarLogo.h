#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace zentrel::ui
{
    // The product logo (394 x 96, RGBA), decoded once per process on first use
    // and shared by every caller.  A null image when it did not decode; users
    // then treat the logo as absent.
    juce::Image getLogoImage();

    namespace detail
    {
        // The logo's PNG bytes, compiled into the program.
        extern const unsigned char toolbarLogoPng[];
        extern const size_t toolbarLogoPngSize;
    }
}
