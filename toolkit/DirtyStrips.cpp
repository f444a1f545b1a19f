/*
 * Keeps, for each strip of stripWidth columns, one vertical span of rows of a view that needs
 * repainting. setSize sizes the span vector to the strip count and clears it. mark widens an area
 * to whole pixels and whole strips, then grows each touched span. markAll overrides every span
 * until clear, and repaint hands each resulting rectangle to the view.
 */
#include "toolkit/DirtyStrips.h"

#include <cmath>

namespace loom3::ui
{
    void DirtyStrips::setSize (int newWidth, int newHeight, int newStripWidth)
    {
        width = juce::jmax (0, newWidth);
        height = juce::jmax (0, newHeight);
        stripWidth = juce::jmax (1, newStripWidth);
        // Ceiling division: a width of 300 with strips of 128 gives 3 strips, and the last strip
        // is 44 columns wide.
        spans.resize ((size_t) ((width + stripWidth - 1) / stripWidth));
        clear();
    }

    void DirtyStrips::clear() noexcept
    {
        for (auto& span : spans)
            span = {};

        everything = false;
    }

    bool DirtyStrips::isEmpty() const noexcept
    {
        if (everything)
            return width <= 0 || height <= 0;

        for (const auto& span : spans)
            if (span.top < span.bottom)
                return false;

        return true;
    }

    void DirtyStrips::mark (float x0, float x1, float y0, float y1) noexcept
    {
        if (everything || spans.empty())
            return;

        if (x1 < x0) std::swap (x0, x1);
        if (y1 < y0) std::swap (y0, y1);

        // Not finite, or entirely outside: nothing of the view to repaint.
        if (! (x1 >= 0.0f && x0 < (float) width && y1 >= 0.0f && y0 < (float) height))
            return;

        const auto firstColumn = juce::jmax (0, (int) std::floor (x0));
        const auto lastColumn = juce::jmin (width - 1, (int) std::floor (x1));
        const auto top = juce::jmax (0, (int) std::floor (y0));
        // bottom is exclusive, so y1 = 10.5 makes row 10 the last row and gives bottom = 11.
        const auto bottom = juce::jmin (height, (int) std::floor (y1) + 1);

        if (top >= bottom || firstColumn > lastColumn)
            return;

        for (auto s = firstColumn / stripWidth; s <= lastColumn / stripWidth; ++s)
        {
            auto& span = spans[(size_t) s];

            if (span.top >= span.bottom)
            {
                // An empty span is replaced rather than merged, because merging would stretch it
                // from its zero top down to the new rows.
                span = { top, bottom };
            }
            else
            {
                span.top = juce::jmin (span.top, top);
                span.bottom = juce::jmax (span.bottom, bottom);
            }
        }
    }

    void DirtyStrips::repaint (juce::Component& view) const
    {
        forEachRectangle ([&view] (juce::Rectangle<int> area) { view.repaint (area); });
    }
}
