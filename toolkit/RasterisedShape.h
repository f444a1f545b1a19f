#pragma once

// A filled shape whose rasterisation is kept from one paint to the next.
//
// The framework's software renderer turns every filled path into an edge
// table (flattening the curves, sorting the crossings of every row) before it
// touches a pixel; for a long spectrum trace or its stroke outlines that setup
// costs as much as the blending.  A view that fills an unchanged shape again
// (a repaint caused by a view on top, or the next of the rectangles a window
// repaints one by one) can keep the table: a shape filled a second time
// without change gets a table of all of it, and every later fill takes from
// that table only its lines within the clip, until the path is marked changed
// or the transform moves (a path's first fill, when the clip holds all of it,
// is rasterised in place, as by fillPath, since a path that changes every
// frame and is filled whole once gains nothing from a kept copy).  The pixels
// are those of juce::Graphics::fillPath with the fill in force and the same
// clip.
//
// Any other renderer (a recording context, another rendering engine) simply
// gets fillPath.  Message thread only; one object per shape.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace loom3::ui
{
    class RasterisedShape
    {
    public:
        // The next fill() rebuilds the table from its path.
        void pathChanged() noexcept { current = false; filledSinceChange = false; }

        // Fills `path` with the context's current fill, as g.fillPath (path).
        void fill (juce::Graphics& g, const juce::Path& path);

        // Whether the last fill() reused the table (for tests).
        bool reusedLastTime() const noexcept { return reused; }

    private:
        // All of the shape, for builtTransform; kept (not current) after the
        // path changed until its successor is made, so that the allocator
        // hands a shape redrawn every frame the same memory again rather than
        // fresh pages from the system.
        std::unique_ptr<juce::EdgeTable> table;
        bool current = false;
        juce::AffineTransform builtTransform;
        bool reused = false;
        bool filledSinceChange = false;
    };

    // Whether the clip in force lets every pixel of `area` (in the context's
    // current coordinates) be drawn: true for a paint that redraws all of it,
    // false for one that repaints only some of its parts.  On the software
    // renderer this looks at the clip region itself (a repaint of several
    // separate rectangles has bounds that may cover `area`, but not its
    // pixels); other contexts are asked for their clip bounds.
    bool clipContainsAll (juce::Graphics& g, juce::Rectangle<int> area);
}
