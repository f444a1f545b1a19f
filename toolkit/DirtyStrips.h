#pragma once

// The parts of a view that a change touched, kept as one vertical span per
// strip of columns, and repainted as one rectangle per strip.
//
// A view whose content is a curve across its width (a spectrum, a response)
// changes, from one frame to the next, only near the old and the new curve;
// repainting those spans instead of the whole view spares everything beneath
// and above it (the backdrop, the other views) from being drawn again.
//
// Marks are in the view's own coordinates; a mark is widened to whole strips
// and whole pixels.  Thread: message thread.  Nothing allocates after
// setSize for the same width.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace loom3::ui
{
    class DirtyStrips
    {
    public:
        // Wide enough that a curve moving across a whole view is repainted in
        // a few dozen rectangles, narrow enough that each spans little more
        // than the rows the curve moved through.
        static constexpr int defaultStripWidth = 128;

        // The view's size; clears the marks.  Allocates only when the number
        // of strips grows.
        void setSize (int width, int height, int stripWidth = defaultStripWidth);

        // The area x0..x1, y0..y1 (either order) needs repainting.  Areas
        // outside the view are clipped to it.
        void mark (float x0, float x1, float y0, float y1) noexcept;

        // The whole view needs repainting.
        void markAll() noexcept { everything = true; }

        bool isEmpty() const noexcept;
        bool isMarkedAll() const noexcept { return everything; }

        int getWidth() const noexcept       { return width; }
        int getHeight() const noexcept      { return height; }
        int getStripWidth() const noexcept  { return stripWidth; }
        int getStripCount() const noexcept  { return (int) spans.size(); }

        // The rectangles that cover every mark (the whole view after
        // markAll), in strip order.
        template <typename Callback>
        void forEachRectangle (Callback&& callback) const
        {
            if (width <= 0 || height <= 0)
                return;

            if (everything)
            {
                callback (juce::Rectangle<int> (0, 0, width, height));
                return;
            }

            for (size_t s = 0; s < spans.size(); ++s)
            {
                const auto& span = spans[s];

                if (span.top >= span.bottom)
                    continue;

                const auto x = (int) s * stripWidth;
                callback (juce::Rectangle<int> (x, span.top, juce::jmin (stripWidth, width - x), span.bottom - span.top));
            }
        }

        // Repaints every marked rectangle of `view`; the marks stay until
        // clear() (a view may report what it last repainted).
        void repaint (juce::Component& view) const;

        void clear() noexcept;

    private:
        struct Span
        {
            int top = 0, bottom = 0;   // rows top..bottom - 1; empty when top >= bottom
        };

        int width = 0, height = 0, stripWidth = defaultStripWidth;
        std::vector<Span> spans;
        bool everything = false;
    };
}
