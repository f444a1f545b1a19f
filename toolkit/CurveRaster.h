#pragma once

// A shape along a curve that runs from left to right (a spectrum trace, a
// filter response), rasterised column by column.
//
// The framework's software renderer fills any path by flattening it into
// lines, building an edge table over the whole shape, sorting and tidying the
// crossings of every row, and a stroke first becomes an outline with a
// polygon for every joint.  For a curve that changes every frame and is
// drawn a thousand pixels wide, that setup costs several times the blending.
// A curve that is a function of x needs none of it: every vertical line
// crosses the area between it and a horizontal line, and its stroke with
// round joints, in one interval, so each column is described by where that
// interval starts and ends.
//
// Coverage: each pixel column is sampled at `samplesPerPixel` evenly spaced
// positions; at each, the shape's interval is exact (the polyline's height;
// for a stroke, the envelope of the offset edges and the round joints'
// arcs), and a pixel's level is the mean of the lengths of those intervals
// within its row, or, where an edge is steep, the area under that edge taken
// as straight between the samples.  Inside the shape levels are full, as the
// framework's; on anti-aliased edges they differ from the framework's by up
// to a sixth of full coverage.
//
// `fill` blends the fill in force (a colour or a gradient) within every
// rectangle of the clip with the software renderer's own arithmetic: a
// colour or a vertical linear gradient into an ARGB image four pixels at a
// time here, anything else through the renderer's pixel fillers.  A shape
// filled in several clips (the rectangles of one repaint) is shaded in each
// exactly as in a fill of the whole.  The columns are made
// once for a shape and a transform and kept for the fills that follow.
// Any other renderer, a clip that is not a list of rectangles, or a
// transform that rotates or shears gets the framework's own fillPath or
// strokePath of the same polyline.
//
// Coordinates are the caller's; message thread; one object per shape (the
// scratch a shape is sampled into is shared by the thread's rasters).  After
// the first shapes of a size nothing allocates.  A shape may be rasterised
// ahead on the raster thread (see rasteriseAhead); that changes only which
// thread makes it, never what it is.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace loom3::ui
{
    class CurveRaster
    {
    public:
        static constexpr int samplesPerPixel = 4;

        CurveRaster() = default;
        ~CurveRaster();

        // A raster in the raster thread's hands must stay where it is.
        CurveRaster (const CurveRaster&) = delete;
        CurveRaster& operator= (const CurveRaster&) = delete;

        // The area between the polyline (x never decreasing) and the
        // horizontal line at `baseline`, over the polyline's span: the path
        // through the points closed along the baseline.
        void setArea (const std::vector<juce::Point<float>>& points, float baseline);

        // The polyline stroked `thickness` wide with round joints, and round
        // ends or flat ends cut square across at the first and last point.
        void setStroke (const std::vector<juce::Point<float>>& points, float thickness, bool roundEnds);

        void clear();
        bool isEmpty() const noexcept { return source.size() < 2; }

        // Fills the shape with g's current fill.
        void fill (juce::Graphics& g);

        // Starts making the shape's rasterisation on the process's raster
        // thread, for the transform and the image of the fill that last
        // rasterised it, so that a fill between a change of the shape (a
        // tick) and the next paint finds it made, and the thread that paints
        // only blends.  Does nothing before such a fill, for an empty shape,
        // or when the shape is made already.  Every other call that reads or
        // changes the shape waits for it first (or withdraws it, when it has
        // not started).
        void rasteriseAhead();

        // Whether the last fill drew from the columns made for an earlier one (for tests).
        bool reusedLastTime() const noexcept { return reused; }

        // The polyline of a curve of cubic segments, each split finely enough
        // that it departs from the curve by less than about a fifth of a
        // pixel at `pixelScale`.  `points` is cleared first.
        struct Cubic { juce::Point<float> control1, control2, end; };
        static void flatten (juce::Point<float> start, const std::vector<Cubic>& segments, float pixelScale,
                             std::vector<juce::Point<float>>& points);

        // The pixels within `area`, as an edge table hands them to the
        // renderer's fillers (setEdgeTableYPos, handleEdgeTablePixel...).
        template <class Callback>
        void iterateWithin (juce::Rectangle<int> area, Callback& callback) const noexcept;

    private:
        enum class Kind { area, stroke };

        // The rows a column covers: levels from `top`, full rows from
        // `fullStart` to `fullEnd`, levels again to `end` (a stroke's few
        // full middle rows are kept as full levels instead).
        struct Column
        {
            int top = 0, fullStart = 0, fullEnd = 0, end = 0;
            int levelsAbove = 0;   // index in `levels` of row `top`
            int levelsBelow = 0;   // index in `levels` of row 0, for rows from `fullEnd`
        };

        template <class Runs>
        void walkWithin (juce::Rectangle<int> area, Runs& runs) const noexcept;

        // Blend a colour, or the last gradient filled when it is linear and
        // vertical (false otherwise, having drawn nothing), over the pixels
        // within `area` of an ARGB image, as the renderer's own fillers
        // blend an edge table.
        void blendWithin (juce::Rectangle<int> area, const juce::Image::BitmapData& target, juce::PixelARGB colour) const noexcept;
        bool blendGradientWithin (juce::Rectangle<int> area, const juce::Image::BitmapData& target) const;

        class AheadThread;

        // Waits for a rasterisation made ahead, or withdraws it when it has
        // not started and `keep` is false.
        void finishAhead (bool keep);

        void rasterise (juce::AffineTransform transform, juce::Rectangle<int> limit);
        void sampleArea (float x0);
        void sampleStroke (float x0, float radius);
        void makeColumns (int columnCount);
        void fallback (juce::Graphics& g) const;

        // The shape as given.
        Kind kind = Kind::area;
        std::vector<juce::Point<float>> source;
        float baseline = 0.0f, thickness = 1.0f;
        bool roundEnds = true;

        // Its rasterisation, for `madeFor` within `madeWithin`.
        bool made = false, reused = false;
        bool ahead = false;       // handed to the raster thread, not finished with since
        juce::AffineTransform madeFor;
        juce::Rectangle<int> madeWithin;
        juce::Rectangle<int> bounds;   // pixels that may be covered
        int firstColumn = 0;
        std::vector<Column> columns;
        std::vector<std::uint8_t> levels;

        // The colours of the last gradient filled, for its gradient and transform.
        juce::ColourGradient lookupGradient;
        juce::AffineTransform lookupTransform;
        juce::HeapBlock<juce::PixelARGB> lookupTable;
        int lookupEntries = 0;

        // The samples' intervals of the shape being made: scratch that every
        // raster of the thread shares (only the columns and levels are kept).
        struct Scratch
        {
            std::vector<juce::Point<float>> device;
            std::vector<float> tops, bottoms;
            std::vector<juce::PixelARGB> rowColours;   // a gradient's colour for each row being filled
        };

        static Scratch& scratch();
    };

    //==========================================================================
    // The pixels of `area` in runs: a column's rows from `y` with their
    // levels (0 skipped, 255 full), a column's full rows, and rows that a
    // block of columns covers whole.
    template <class Runs>
    void CurveRaster::walkWithin (juce::Rectangle<int> area, Runs& runs) const noexcept
    {
        area = area.getIntersection (bounds);

        if (area.isEmpty())
            return;

        const auto x0 = area.getX(), x1 = area.getRight(), y0 = area.getY(), y1 = area.getBottom();

        // Columns are walked in blocks a cache line of pixels wide: the rows
        // that every column of a block covers are filled across the block,
        // row by row; the rest of each column's rows (its edges, or a stroke
        // a few pixels tall) column by column.
        constexpr int blockWidth = 16;

        for (auto bx = x0; bx < x1; bx += blockWidth)
        {
            const auto count = juce::jmin (bx + blockWidth, x1) - bx;
            const auto* block = columns.data() + (bx - firstColumn);
            auto fullFrom = y0, fullTo = y1;

            for (int i = 0; i < count; ++i)
            {
                fullFrom = juce::jmax (fullFrom, block[i].fullStart);
                fullTo = juce::jmin (fullTo, block[i].fullEnd);
            }

            if (fullTo <= fullFrom)
                fullFrom = fullTo = y1;

            for (int i = 0; i < count; ++i)
            {
                const auto& c = block[i];
                const auto x = bx + i;

                const auto levelRows = [&] (int from, int to, int offset)
                {
                    from = juce::jmax (from, y0);
                    to = juce::jmin (to, y1);

                    if (from < to)
                        runs.levelColumn (x, from, to, levels.data() + offset + from);
                };

                const auto fullRows = [&] (int from, int to)
                {
                    from = juce::jmax (from, y0);
                    to = juce::jmin (to, y1);

                    if (from < to)
                        runs.fullColumn (x, from, to);
                };

                levelRows (c.top, c.fullStart, c.levelsAbove - c.top);

                if (c.fullStart < c.fullEnd)
                {
                    // The full rows, less those filled across the block.
                    fullRows (c.fullStart, juce::jmin (c.fullEnd, fullFrom));
                    fullRows (juce::jmax (c.fullStart, fullTo), c.fullEnd);
                }

                levelRows (c.fullEnd, c.end, c.levelsBelow);
            }

            if (fullFrom < fullTo)
                runs.fullRows (bx, count, fullFrom, fullTo);
        }
    }

    template <class Callback>
    void CurveRaster::iterateWithin (juce::Rectangle<int> area, Callback& callback) const noexcept
    {
        // The runs handed to an edge table's pixel callback, pixel by pixel.
        struct PixelByPixel
        {
            Callback& callback;

            void levelColumn (int x, int from, int to, const std::uint8_t* level) noexcept
            {
                for (auto y = from; y < to; ++y, ++level)
                {
                    if (*level == 0)
                        continue;

                    callback.setEdgeTableYPos (y);

                    if (*level == 255)
                        callback.handleEdgeTablePixelFull (x);
                    else
                        callback.handleEdgeTablePixel (x, (int) *level);
                }
            }

            void fullColumn (int x, int from, int to) noexcept
            {
                for (auto y = from; y < to; ++y)
                {
                    callback.setEdgeTableYPos (y);
                    callback.handleEdgeTablePixelFull (x);
                }
            }

            void fullRows (int x, int width, int from, int to) noexcept
            {
                for (auto y = from; y < to; ++y)
                {
                    callback.setEdgeTableYPos (y);
                    callback.handleEdgeTableLineFull (x, width);
                }
            }
        };

        PixelByPixel runs { callback };
        walkWithin (area, runs);
    }
}
