#pragma once

// A filled shape whose rasterisation is kept from one paint to the next.
//
// The framework's software renderer turns every filled path into an edge
// table (flattening the curves, sorting the crossings of every row) before it
// touches a pixel; for a long spectrum trace or its stroke outlines that setup
// costs as much as the blending.  A view that repaints an unchanged shape (a
// repaint caused by a view on top) can keep the table: a shape filled a second
// time without change keeps its table, and later fills hand the renderer the
// same table again until the path is marked changed or the transform or the
// clip's extent moves (a path's first fill is rasterised in place, as by
// fillPath, since a path that changes every frame gains nothing from a kept
// copy).  The pixels are those of juce::Graphics::fillPath with the fill in
// force.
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
        void pathChanged() noexcept { table.reset(); filledSinceChange = false; }

        // Fills `path` with the context's current fill, as g.fillPath (path).
        void fill (juce::Graphics& g, const juce::Path& path);

        // Whether the last fill() reused the table (for tests).
        bool reusedLastTime() const noexcept { return reused; }

    private:
        std::unique_ptr<juce::EdgeTable> table;
        juce::AffineTransform builtTransform;
        juce::Rectangle<int> builtBounds;
        bool reused = false;
        bool filledSinceChange = false;
    };
}
