#pragma once

// Where a drawing stands on a dark background in a snapshot, for window tests
// that look at a trace without comparing pictures.

#include <juce_graphics/juce_graphics.h>

namespace orlix::test
{
    // Per column, the topmost pixel clearly brighter than the background,
    // looking at the first `rowsSearched` rows.
    struct BrightOutline
    {
        const juce::Image& image;
        float backgroundBrightness;
        int rowsSearched;

        // The topmost such row in column x; the image's height when there is none.
        int topmostRow (int x) const
        {
            for (int y = 0; y < rowsSearched; ++y)
                if (image.getPixelAt (x, y).getBrightness() > backgroundBrightness + 0.08f)
                    return y;

            return image.getHeight();
        }

        // The column whose topmost such row is highest (the leftmost of equals).
        int highestColumn() const
        {
            auto highest = 0;

            for (int x = 0; x < image.getWidth(); ++x)
                if (topmostRow (x) < topmostRow (highest))
                    highest = x;

            return highest;
        }
    };
}
