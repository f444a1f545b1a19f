/*
 * Paints the graph from a Scene, a snapshot of every band's display state plus the selection,
 * bypass, size, range, opacity and rate. showScene stores the snapshot in shown, recomputes each
 * drawn band's cached response, reduces the dB values to sparse point lists and turns those into
 * rasterised shapes, marking dirty strips wherever the drawing changed when a previous scene
 * exists. paint and drawResponseCurves then draw only from shown and the traced shapes, so a scene
 * must be shown before the curves can be drawn. The frequencies and summedDb vectors must hold one
 * value per pixel column plus one, or no curve is traced or drawn. Grid labels, nodes, the hover
 * readout and the empty hint are laid out only where they meet the clip.
 */
#include "graph/EqCurve.h"

#include "graph/ValueText.h"

#include "toolkit/Fonts.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/CurveRaster.h"
#include "toolkit/SoftwareRendererAccess.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentrel::ui
{
    // Indexed by a band's ordinal among the bands in use, modulo 6, so a band's colour follows its
    // position among active bands rather than its slot, and the seventh active band takes the
    // first colour again.
    const std::array<juce::Colour, 6> bandPalette {
        juce::Colour (0xffe5533a), juce::Colour (0xfff0883c), juce::Colour (0xffe8c24a),
        juce::Colour (0xff5bc48e), juce::Colour (0xff43a6e0), juce::Colour (0xff9b8cff)
    };

    // Each entry is a vertical grid line: its frequency and whether it is a major line, drawn at
    // alpha 0.2 instead of 0.11.
    const std::array<CurveGridFrequency, 11> curveGridFrequencies { {
        { 10.0, true }, { 20.0, false }, { 50.0, false }, { 100.0, true }, { 200.0, false },
        { 500.0, false }, { 1000.0, true }, { 2000.0, false }, { 5000.0, false },
        { 10000.0, true }, { 30000.0, true }
    } };

    // Labels along the bottom edge; the 10 Hz and 30 kHz grid lines carry none.
    const std::array<CurveFrequencyLabel, 10> curveFrequencyLabels { {
        { 20.0, "20" }, { 50.0, "50" }, { 100.0, "100" }, { 200.0, "200" }, { 500.0, "500" },
        { 1000.0, "1k" }, { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" }, { 20000.0, "20k" }
    } };

    // Indexed by MIDI note number modulo 12, so note 0 and every twelfth note after it read "C".
    const std::array<const char*, 12> noteNames {
        "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
    };

    //==========================================================================
    namespace
    {
        // The hover readout clamps the pointer's frequency to this span before naming its note.
        constexpr double minAxisHz = 10.0;
        constexpr double maxAxisHz = 30000.0;

        // Vertical tolerance within which points of a curve may be dropped.
        constexpr float collinearTolerance = 0.25f;

        // Ranges up to 6 dB and above 12 dB are split in thirds, those between in halves: 6 dB
        // gives lines every 2 dB, 12 dB every 6 dB, and 24 dB every 8 dB (0, ±8, ±16, ±24).
        float gridStep (float range) noexcept
        {
            return (range <= 6.0f || range > 12.0f) ? range / 3.0f : range / 2.0f;
        }

        // An empty shape or an empty clip means the fill would touch no pixel, so the caller skips
        // it.
        bool nothingToDraw (const juce::Graphics& g, const loom3::ui::CurveRaster& shape)
        {
            return shape.isEmpty() || g.getClipBounds().isEmpty();
        }

        // The framework's rasteriser gives every filled shape an edge table
        // with a row for every row of the clip, however small the shape: a
        // node or a curve a few rows high then costs nearly as much to set up
        // (allocate, clear, grow, tidy and walk 1000 rows) as a fill of the
        // whole view.  Drawing inside a clip reduced to the shape's own
        // bounds (a pixel to spare) gives it a table of its own height; the
        // pixels come out the same.
        template <typename Draw>
        void drawWithin (juce::Graphics& g, juce::Rectangle<float> bounds, Draw&& draw)
        {
            // The box covers the shape's fractional edges, and the extra pixel keeps antialiased
            // edges inside the reduced clip.
            const auto box = bounds.getSmallestIntegerContainer().expanded (1);

            // When the box misses the clip, nothing is drawn and no graphics state is saved.
            if (! g.clipRegionIntersects (box))
                return;

            // Restores the caller's clip once draw returns, so the reduction never leaks into
            // later drawing.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (box);
            draw();
        }

    }

    //==========================================================================
    void EqCurve::reduceCurve (const std::vector<float>& db, juce::Rectangle<float> area,
                               std::vector<juce::Point<float>>& points) const
    {
        // The output is cleared first, so it always holds only this curve; an empty input leaves
        // it empty.
        points.clear();
        const auto count = db.size();

        if (count == 0)
            return;

        const auto left = area.getX();
        // Values are clamped 4 px beyond the area rather than to its edge, so a curve that leaves
        // the range runs off the view instead of along its border.
        const auto top = area.getY() - 4.0f;
        const auto bottom = area.getBottom() + 4.0f;

        const auto yAt = [&] (size_t i)
        {
            return juce::jlimit (top, bottom, gainToY (db[i], area));
        };

        // Keeps a point only where the run since the last kept point stops
        // fitting one straight segment within the tolerance: every dropped
        // point lies within a quarter pixel (vertically) of the drawn line.
        auto anchorIndex = (size_t) 0;
        // The first column is always kept, as the curve's left end.
        auto anchorY = yAt (0);
        points.emplace_back (left, anchorY);

        // The range of slopes from the anchor that keeps every point since it within the
        // tolerance; it starts unbounded and narrows with each point.
        auto lowSlope = -std::numeric_limits<float>::infinity();
        auto highSlope = std::numeric_limits<float>::infinity();
        auto previousY = anchorY;

        for (size_t i = 1; i < count; ++i)
        {
            const auto y = yAt (i);
            const auto dx = (float) (i - anchorIndex);
            // Columns are one pixel apart, so the slope is in pixels of y per column from the
            // anchor.
            const auto slope = (y - anchorY) / dx;

            // When no straight line from the anchor can reach point i and still pass near every
            // point between, point i - 1 is kept. Example: anchor y 10 at column 0, y 10.1 at
            // column 1 leaves slopes -0.15..0.35; y 10.8 at column 2 needs 0.4, so column 1
            // becomes the anchor.
            if (slope < lowSlope || slope > highSlope)
            {
                // Point i - 1 becomes the new anchor.
                anchorIndex = i - 1;
                anchorY = previousY;
                points.emplace_back (left + (float) anchorIndex, anchorY);
                lowSlope = -std::numeric_limits<float>::infinity();
                highSlope = std::numeric_limits<float>::infinity();
            }

            // After a new anchor, d is 1, so the window restarts from the segment anchor to i
            // alone.
            const auto d = (float) (i - anchorIndex);
            lowSlope = juce::jmax (lowSlope, (y - collinearTolerance - anchorY) / d);
            highSlope = juce::jmin (highSlope, (y + collinearTolerance - anchorY) / d);
            previousY = y;
        }

        // The last column is always kept as well, unless there was only one value.
        if (count > 1)
            points.emplace_back (left + (float) (count - 1), previousY);
    }

    // A band's live response: its fill to the 0 dB line and its line, wider
    // while the band is selected.
    void EqCurve::shapeBandLine (BandShapes& shapes, float y0)
    {
        // The fill spans the area between the live line and the 0 dB row; the stroke is wider for
        // the selected band.
        shapes.fillShape.setArea (shapes.livePoints, y0);
        shapes.lineShape.setStroke (shapes.livePoints, shapes.selected ? 1.7f : 1.35f, false);
    }

    // The summed response: its fill to the 0 dB line, its glow, halo and line.
    void EqCurve::shapeSummedCurve (float y0)
    {
        summedFillShape.setArea (summedPoints, y0);
        // The three strokes share one point list and are drawn widest first, so the thin line sits
        // on the halo and the halo on the glow.
        summedGlowShape.setStroke (summedPoints, 9.0f, true);
        summedHaloShape.setStroke (summedPoints, 5.0f, true);
        summedLineShape.setStroke (summedPoints, 1.8f, true);
    }

    // For each strip, compares the points that shape it before and after a change; where they
    // differ, it marks the strip over the vertical span of both, padded by pad. Given fillTo,
    // every strip with any points is marked from the lines to that row, even where the lines did
    // not move. Both lists must be sorted by increasing x, as reduceCurve produces them.
    void EqCurve::markCurveChange (const std::vector<juce::Point<float>>& before, const std::vector<juce::Point<float>>& after,
                                   float pad, const float* fillTo, loom3::ui::DirtyStrips& marks) const
    {
        if (before.empty() && after.empty())
            return;

        const auto stripWidth = (float) marks.getStripWidth();

        // The points of a line that shape it over x0..x1: from the last one at
        // or before x0 to the first one at or after x1.
        const auto span = [] (const std::vector<juce::Point<float>>& points, float x0, float x1)
        {
            // A binary search over points sorted by x: first is the first point at or after x0,
            // last the first at or after x1.
            const auto less = [] (const juce::Point<float>& p, float x) { return p.x < x; };
            auto first = std::lower_bound (points.begin(), points.end(), x0, less);
            auto last = std::lower_bound (first, points.end(), x1, less);

            // The segment entering the strip starts at the point before it, unless a point lies
            // exactly on x0.
            if (first != points.begin() && (first == points.end() || first->x > x0))
                --first;

            // The segment leaving the strip ends at the first point at or after x1, so that point
            // is included.
            if (last != points.end())
                ++last;

            return std::pair { first, last };
        };

        for (int s = 0; s < marks.getStripCount(); ++s)
        {
            // Each strip is widened by pad on both sides, so a stroke crossing a strip border is
            // caught in both strips.
            const auto x0 = (float) s * stripWidth - pad;
            const auto x1 = (float) (s + 1) * stripWidth + pad;
            const auto [b0, b1] = span (before, x0, x1);
            const auto [a0, a1] = span (after, x0, x1);

            if (fillTo == nullptr && std::equal (b0, b1, a0, a1))
                continue;

            auto lo = std::numeric_limits<float>::max();
            auto hi = std::numeric_limits<float>::lowest();

            for (auto it = b0; it != b1; ++it) { lo = juce::jmin (lo, it->y); hi = juce::jmax (hi, it->y); }
            for (auto it = a0; it != a1; ++it) { lo = juce::jmin (lo, it->y); hi = juce::jmax (hi, it->y); }

            // Both spans are empty, so nothing in this strip is drawn by either line.
            if (lo > hi)
                continue;

            if (fillTo != nullptr)
            {
                // The fill reaches from the line to this row, so the marked span has to include
                // it.
                lo = juce::jmin (lo, *fillTo);
                hi = juce::jmax (hi, *fillTo);
            }

            // The vertical span is padded too, for the stroke's half width and antialiasing.
            marks.mark (x0, x1, lo - pad, hi + pad);
        }
    }

    //==========================================================================
    bool EqCurve::Scene::operator== (const Scene& other) const noexcept
    {
        // Bands are compared first with their own equality; everything else the scene holds must
        // also match.
        return bands == other.bands && ! differsBeyondBands (other);
    }

    bool EqCurve::Scene::differsBeyondBands (const Scene& other) const noexcept
    {
        using loom3::compat::exactlyEqual;
        // Floats are compared exactly, so any change of range, opacity or rate counts as a change
        // of scene.
        return bypass != other.bypass || propQ != other.propQ || selected != other.selected
            || width != other.width || height != other.height || ! exactlyEqual (range, other.range)
            || ! exactlyEqual (opacity, other.opacity) || ! exactlyEqual (rate, other.rate);
    }

    // True when anything but a band's continuous values differs; a band's frequency, gain and Q
    // are not compared here, only its flags, type, slope, channel and dynamic switch.
    bool EqCurve::Scene::differsBeyondBandValues (const Scene& other) const noexcept
    {
        if (differsBeyondBands (other))
            return true;

        for (size_t k = 0; k < bands.size(); ++k)
        {
            const auto& a = bands[k];
            const auto& b = other.bands[k];

            if (a.active != b.active || a.on != b.on || a.type != b.type || a.slope != b.slope
                || a.channel != b.channel || a.dynamic != b.dynamic)
                return true;
        }

        return false;
    }

    EqCurve::Scene EqCurve::readScene() const
    {
        // Every band slot is read, active or not, so the scene always holds kNumBands entries.
        std::array<BandDisplayState, kNumBands> bands {};

        for (int band = 0; band < kNumBands; ++band)
            bands[(size_t) band] = readBandState (band);

        return sceneOf (bands, readGlobalFlag (uiGlobalBypass, bypassDefault));
    }

    EqCurve::Scene EqCurve::sceneOf (const std::array<BandDisplayState, kNumBands>& bands, bool bypass) const
    {
        // The component's size, selection, range, opacity and rate go into the scene, so a change
        // of any of them makes it unequal to the one shown.
        Scene scene;
        scene.bands = bands;
        scene.bypass = bypass;
        scene.propQ = readGlobalFlag (uiGlobalPropQ, propQDefault);
        scene.selected = selectedBand;
        scene.width = getWidth();
        scene.height = getHeight();
        scene.range = displayRangeDb;
        scene.opacity = curveOpacity;
        scene.rate = sampleRate;
        return scene;
    }

    // The number of active bands before this one in the shown scene: its colour index and, plus
    // one, its label number. With bands 0 and 2 active, band 3 gets ordinal 2 and reads "3".
    int EqCurve::ordinalInScene (int band) const noexcept
    {
        int ordinal = 0;

        for (int k = 0; k < juce::jmin (band, kNumBands); ++k)
            if (shown.bands[(size_t) k].active)
                ++ordinal;

        return ordinal;
    }

    namespace
    {
        // A band's fill: its alpha as drawn, 0 when it is not drawn.
        juce::uint8 fillAlphaOf (const EqCurve::BandDisplayState& state, bool selected, float opacity, juce::Colour colour)
        {
            // For types 0 to 2 the alpha grows 0.024 per dB of live gain, capped at 10 dB: 5 dB
            // gives 0.12, 0.2 dB gives 0.0048, which falls below 0.006 and is not drawn. Other
            // types use 0.11. The selected band is 1.3 times stronger.
            const auto liveGain = state.gain + (state.dynamic ? state.dynamicGain : 0.0f);
            auto alpha = state.type <= 2 ? juce::jlimit (0.0f, 10.0f, std::abs (liveGain)) * 0.024f : 0.11f;
            alpha *= (selected ? 1.3f : 1.0f) * opacity;
            // The alpha is returned as the byte the colour stores, so callers compare what is
            // actually drawn rather than float values.
            return alpha > 0.006f ? colour.withAlpha (alpha).getAlpha() : (juce::uint8) 0;
        }

        bool showsStaticCurve (const EqCurve::BandDisplayState& state)
        {
            // The static curve, the band's response without its dynamic gain, is shown only while
            // the dynamic part moves it by more than 0.15 dB.
            return state.active && state.on && state.dynamic && std::abs (state.dynamicGain) > 0.15f;
        }

        constexpr float linePad = 3.0f;      // half the selected line, antialiasing and a pixel to spare
        constexpr float summedPad = 7.0f;    // half the summed curve's widest stroke (9 px) and more
    }

    void EqCurve::showScene (const Scene& next, loom3::ui::DirtyStrips* marks)
    {
        const auto area = getLocalBounds().toFloat();
        // One response value per pixel column, both ends included: a 400 px wide area needs 401
        // values.
        const auto count = (size_t) std::ceil (area.getWidth()) + 1;
        // A copy of the old scene, kept for comparison once shown is replaced.
        const auto before = shown;
        const auto hadScene = hasShownScene;

        shown = next;
        hasShownScene = true;

        // The new scene is recorded even when the buffers do not match the width yet; nothing is
        // traced, and drawResponseCurves then draws no curves either.
        if (frequencies.size() != count || summedDb.size() != count)
            return;

        // The traced lines hold while the area and the range do.
        if (area != shapeArea || ! loom3::compat::exactlyEqual (displayRangeDb, shapeRange))
        {
            // Clearing the points and invalidating the response caches forces every curve to be
            // recomputed and retraced below for the new area or range.
            shapeArea = area;
            shapeRange = displayRangeDb;

            for (auto& shapes : bandShapes)
            {
                shapes.livePoints.clear();
                shapes.staticPoints.clear();
            }

            for (auto& cache : liveResponses)
                cache.valid = false;

            for (auto& cache : staticResponses)
                cache.valid = false;

            summedPoints.clear();
        }

        // Marking needs an earlier scene to compare with; a caller passing no marks (a paint of
        // the whole) retraces without marking.
        const auto marking = marks != nullptr && hadScene;
        // The centre row is the line that fills reach to.
        const auto y0 = area.getCentreY();

        // The per-column data for the current frequencies and rate is prepared once and shared by
        // every band's update.
        columnTrig.prepare (frequencies, sampleRate);
        // Each drawn band adds its live dB below, so bands that are inactive or off add nothing to
        // the summed curve.
        std::fill (summedDb.begin(), summedDb.end(), 0.0f);

        int ordinal = 0;   // among the bands in use: the band's colour

        for (int k = 0; k < kNumBands; ++k)
        {
            const auto& state = next.bands[(size_t) k];
            auto& shapes = bandShapes[(size_t) k];
            const auto selected = (k == next.selected);
            // The colour is picked before the ordinal is counted, so the first active band takes
            // the first colour.
            const auto colour = bandPalette[(size_t) (ordinal % 6)];

            if (state.active)
                ++ordinal;

            // The stroke width depends on selection, so the line is reshaped when selection
            // changes, even if its response did not.
            if (shapes.selected != selected)
            {
                shapes.selected = selected;
                shapeBandLine (shapes, y0);
            }

            // A band that is not drawn drops its traced points, so it is retraced when it comes
            // back and skipped when curves are drawn.
            if (! state.active || ! state.on)
            {
                shapes.livePoints.clear();
                shapes.staticPoints.clear();
                continue;
            }

            // A dynamic band is drawn at its gain plus the dynamic offset.
            const auto liveGain = state.gain + (state.dynamic ? state.dynamicGain : 0.0f);
            auto& live = liveResponses[(size_t) k];
            // update reports whether the response changed; the Q passed in may be widened by
            // displayQ.
            const auto responseChanged = live.update (frequencies, columnTrig, state.type, state.freq, liveGain,
                                                      displayQ (state, liveGain, next.propQ), state.slope, sampleRate);

            if (live.db.size() != count)
                continue;

            for (size_t i = 0; i < count; ++i)
                summedDb[i] += live.db[i];

            // Where the fill's colour changed, all of the fill is marked;
            // otherwise it changes only between the old and the new line.
            const auto fillChanged = marking && fillAlphaOf (before.bands[(size_t) k], selected, before.opacity, colour)
                                                    != fillAlphaOf (state, selected, next.opacity, colour);

            // Retraced when the response changed or when nothing is traced yet. The swap keeps the
            // old line in previousPoints for marking and lets reduceCurve reuse its storage.
            if (responseChanged || shapes.livePoints.empty())
            {
                std::swap (previousPoints, shapes.livePoints);
                reduceCurve (live.db, area, shapes.livePoints);
                shapeBandLine (shapes, y0);

                if (marking)
                    markCurveChange (previousPoints, shapes.livePoints, linePad, fillChanged ? &y0 : nullptr, *marks);
            }
            else if (fillChanged)
            {
                // Passing the same line on both sides marks every strip it crosses down or up to
                // the 0 dB row: the whole fill, whose colour changed.
                markCurveChange (shapes.livePoints, shapes.livePoints, linePad, &y0, *marks);
            }

            if (showsStaticCurve (state))
            {
                auto& fixed = staticResponses[(size_t) k];
                const auto staticChanged = fixed.update (frequencies, columnTrig, state.type, state.freq, state.gain,
                                                         displayQ (state, state.gain, next.propQ), state.slope, sampleRate);

                // The static line is retraced only when its own response changed or was never
                // traced.
                if (fixed.db.size() == count && (staticChanged || shapes.staticPoints.empty()))
                {
                    std::swap (previousPoints, shapes.staticPoints);
                    reduceCurve (fixed.db, area, shapes.staticPoints);
                    shapes.staticShape.setStroke (shapes.staticPoints, 1.0f, false);

                    if (marking)
                        markCurveChange (previousPoints, shapes.staticPoints, linePad, nullptr, *marks);
                }
            }
            else if (! shapes.staticPoints.empty())
            {
                // A static line that is no longer shown is marked over its old extent before it is
                // cleared.
                if (marking)
                    markCurveChange (shapes.staticPoints, {}, linePad, nullptr, *marks);

                shapes.staticPoints.clear();
                shapes.staticShape.clear();
            }

            // The node: where it was and where it is, with its badge and label.
            if (marking && ! (before.bands[(size_t) k] == state))
            {
                // The node's old and new areas are both marked, covering where it was drawn and
                // where it will be.
                for (const auto& node : { nodeAreaFor (k, before.bands[(size_t) k], before.selected),
                                          nodeAreaFor (k, state, next.selected) })
                    marks->mark (node.getX(), node.getRight(), node.getY(), node.getBottom());

                // The guide line under the selected node follows its frequency.
                if (k == next.selected)
                    for (const auto x : { nodeCentreFor (before.bands[(size_t) k]).x, nodeCentreFor (state).x })
                    {
                        // The column is rounded as paint rounds the guide line, and two pixels
                        // either side cover its antialiased edges.
                        const auto column = (float) juce::roundToInt (juce::jlimit (0.0f, area.getWidth(), x));
                        marks->mark (column - 2.0f, column + 2.0f, 0.0f, area.getHeight());
                    }

                // The read-out over the hovered node shows its values.
                if (k == hoveredBand && pointerInside && curveOpacity >= 0.99f)
                    for (const auto* hovered : { &before.bands[(size_t) k], &state })
                    {
                        // The readout box for the old and the new values, two pixels larger for
                        // its outline.
                        const auto box = hoverReadoutFor (area, hovered).box.expanded (2.0f);
                        marks->mark (box.getX(), box.getRight(), box.getY(), box.getBottom());
                    }
            }
        }

        // The summed curve is retraced on every call, but reshaped and marked only when its points
        // actually changed.
        std::swap (previousPoints, summedPoints);
        reduceCurve (summedDb, area, summedPoints);

        if (previousPoints != summedPoints)
        {
            shapeSummedCurve (y0);

            if (marking)
                markCurveChange (previousPoints, summedPoints, summedPad, nullptr, *marks);
        }
    }

    //==========================================================================
    void EqCurve::paint (juce::Graphics& g)
    {
        // A view one pixel wide or high, or fully transparent, draws nothing.
        if (getWidth() <= 1 || getHeight() <= 1 || curveOpacity <= 0.0f)
            return;

        // A paint of the whole graph shows the values as they are now; one of
        // some parts of it shows what the rest of the screen shows (the timer
        // repaints what changed).  A change of size, range, rate or opacity
        // always comes with a repaint of the whole.
        if (! hasShownScene || loom3::ui::clipContainsAll (g, getLocalBounds()))
            if (const auto next = readScene(); ! hasShownScene || next != shown)
                showScene (next, nullptr);

        const auto area = getLocalBounds().toFloat();
        // The grid labels are drawn first, under the curves and nodes.
        paintGridLabels (g, area);

        auto anyActive = false;

        for (const auto& state : shown.bands)
            anyActive = anyActive || state.active;

        if (anyActive)
        {
            drawResponseCurves (g, area);

            // The guide line is drawn only when the selected band is active in the shown scene.
            const auto selected = shown.selected;
            const auto selectedShown = selected >= 0 && shown.bands[(size_t) selected].active;

            if (selectedShown)
            {
                const auto x = juce::jlimit (0.0f, area.getWidth(), nodeCentreFor (shown.bands[(size_t) selected]).x);
                g.setColour (juce::Colours::white.withAlpha (0.07f * curveOpacity));
                // A one-pixel line centred on the rounded column of the selected node.
                g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x) - 0.5f, 0.0f, 1.0f, area.getHeight()));
            }

            int ordinal = 0;

            // Nodes are drawn in band order, but the selected one is skipped and drawn last, on
            // top; it still counts towards the ordinals of later bands.
            for (int band = 0; band < kNumBands; ++band)
            {
                if (! shown.bands[(size_t) band].active)
                    continue;

                if (band != selected)
                    drawNode (g, band, shown.bands[(size_t) band], ordinal, selected);

                ++ordinal;
            }

            if (selectedShown)
                drawNode (g, selected, shown.bands[(size_t) selected], ordinalInScene (selected), selected);
        }
        else
        {
            paintEmptyHint (g, area);
        }

        if (pointerInside && curveOpacity >= 0.99f)
        {
            // Only an active hovered band is passed on; otherwise the readout shows the pointer's
            // own frequency and gain.
            const auto hovered = hoveredBand >= 0 && hoveredBand < kNumBands && shown.bands[(size_t) hoveredBand].active
                                     ? &shown.bands[(size_t) hoveredBand] : nullptr;
            drawHoverReadout (g, hoverReadoutFor (area, hovered));
        }
    }

    //==========================================================================
    void EqCurve::paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        // Seven horizontal lines at most: multiples of the step from -3 to +3, the 0 dB line
        // brighter.
        const auto range = displayRangeDb;
        const auto step = gridStep (range);

        for (int k = -3; k <= 3; ++k)
        {
            const auto v = (float) k * step;

            // The small tolerance keeps a line that falls exactly on the range despite float
            // rounding.
            if (std::abs (v) > range + 0.01f)
                continue;

            // Rounded to whole rows so each one-pixel line covers a single row.
            const auto y = (float) juce::roundToInt (gainToY (v, area));
            g.setColour (theme::outlineBright.withAlpha (k == 0 ? 0.26f : 0.1f));
            g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 1.0f));
        }

        for (const auto& entry : curveGridFrequencies)
        {
            const auto x = (float) juce::roundToInt (frequencyToX (entry.hz, area));
            g.setColour (theme::outlineBright.withAlpha (entry.major ? 0.2f : 0.11f));
            g.fillRect (juce::Rectangle<float> (x, area.getY(), 1.0f, area.getHeight()));
        }
    }

    juce::String EqCurve::formatGridLabel (float value) const
    {
        // Ranges up to 6 dB always show one decimal; wider ones show whole
        // steps as integers and the others with one decimal, so no line is
        // labelled with a value it does not have.
        const auto tenths = std::round ((double) value * 10.0) / 10.0;
        // Example: a 24 dB range has 8 dB steps, shown as "+8" and "+16"; a 9 dB range has 4.5 dB
        // steps, shown as "+4.5"; a 6 dB range shows "+2.0".
        const auto whole = loom3::compat::exactlyEqual (tenths, std::round (tenths));
        auto text = (displayRangeDb <= 6.0f || ! whole) ? formatOneDecimal (value)
                                                        : juce::String ((int) std::round (tenths));

        // Positive values get a plus sign; zero and negative ones are shown as formatted.
        return value > 0.0f ? "+" + text : text;
    }

    void EqCurve::paintGridLabels (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        // Only multiples from -2 to +2 of the step are labelled, so the outermost lines at ±3
        // steps carry no value.
        const auto s = getInterfaceScale();
        const auto range = displayRangeDb;
        const auto step = gridStep (range);

        g.setFont (loom3::ui::makeFont (10.5f * s, false));

        for (int n = 2; n >= -2; --n)
        {
            const auto v = (float) n * step;

            if (std::abs (v) > range + 0.01f)
                continue;

            const auto y = (float) juce::roundToInt (gainToY (v, area));
            const juce::Rectangle<float> box (area.getRight() - 50.0f * s, y - 11.0f * s, 34.0f * s, 22.0f * s);

            // A label outside the clip is skipped before its text is laid out.
            if (! g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (1)))
                continue;

            g.setColour (n == 0 ? theme::textSecondary.withAlpha (0.85f * curveOpacity)
                                : theme::textMuted.withAlpha (0.7f * curveOpacity));
            g.drawText (formatGridLabel (v), box, juce::Justification::centredRight, false);
        }

        const auto labelColour = theme::textMuted.withAlpha (0.9f * curveOpacity);
        g.setColour (labelColour);
        g.setFont (loom3::ui::makeFont (10.5f * s, false).withExtraKerningFactor (0.04f));

        // The labels sit along the bottom: a repaint elsewhere lays none out.
        const juce::Rectangle<float> row (area.getX(), area.getBottom() - 21.0f * s, area.getWidth(), 16.0f * s);

        // The row is widened sideways so labels centred near either end, whose boxes reach past
        // the row, still count.
        if (! g.clipRegionIntersects (row.getSmallestIntegerContainer().expanded (24, 1)))
            return;

        for (const auto& entry : curveFrequencyLabels)
        {
            const auto x = (float) juce::roundToInt (frequencyToX (entry.hz, area));
            const juce::Rectangle<float> box (x - 23.0f * s, area.getBottom() - 21.0f * s, 46.0f * s, 16.0f * s);

            if (g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (1)))
                g.drawText (entry.text, box, juce::Justification::centred, false);
        }

        g.setFont (loom3::ui::makeFont (9.0f * s, false).withExtraKerningFactor (0.06f));
        // The unit sits at the left end of the frequency row, no wider than the area.
        g.drawText ("Hz",
                    juce::Rectangle<float> (area.getX(), area.getBottom() - 21.0f * s,
                                            juce::jmin (area.getWidth(), 28.0f * s), 16.0f * s),
                    juce::Justification::centred, false);
    }

    //==========================================================================
    float EqCurve::displayQ (const BandDisplayState& state, float gainDb, bool propQ) noexcept
    {
        // For types 0 to 2 with proportional Q on, Q grows 3.33% per dB of gain: at 6 dB a Q of
        // 1.0 is drawn as 1.2. Other types, and proportional Q off, keep the band's Q.
        if (propQ && state.type >= 0 && state.type <= 2)
            return state.q * (1.0f + 0.0333f * std::abs (gainDb));

        return state.q;
    }

    void EqCurve::paintResponseCurves (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // The scene is read and shown regardless of the clip, then only the curves are drawn.
        const auto next = readScene();

        if (! hasShownScene || next != shown)
            showScene (next, nullptr);

        drawResponseCurves (g, area);
    }

    void EqCurve::drawResponseCurves (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // Curves are drawn only when they were traced for exactly this area and width.
        const auto count = (size_t) std::ceil (area.getWidth()) + 1;

        if (frequencies.size() != count || summedDb.size() != count || area != shapeArea)
            return;

        const auto bypass = shown.bypass;
        const auto y0 = area.getCentreY();
        const auto opacity = shown.opacity;

        // Under bypass the band curves are skipped and only the summed line is drawn, in grey.
        if (! bypass)
        {
            int ordinal = 0;

            for (int k = 0; k < kNumBands; ++k)
            {
                const auto& state = shown.bands[(size_t) k];

                if (! state.active)
                    continue;

                // The ordinal counts every active band, off ones included, so colours match those
                // showScene and drawNode use.
                const auto colour = bandPalette[(size_t) (ordinal++ % 6)];
                auto& shapes = bandShapes[(size_t) k];

                // An off band, or one not traced yet, has no curve to draw.
                if (! state.on || shapes.livePoints.empty())
                    continue;

                const auto selected = (k == shown.selected);

                if (const auto fillAlpha = fillAlphaOf (state, selected, opacity, colour); fillAlpha > 0 && ! nothingToDraw (g, shapes.fillShape))
                {
                    g.setColour (colour.withAlpha (fillAlpha));
                    shapes.fillShape.fill (g);
                }

                if (! nothingToDraw (g, shapes.lineShape))
                {
                    g.setColour (colour.withAlpha ((selected ? 0.85f : 0.55f) * opacity));
                    shapes.lineShape.fill (g);
                }

                if (showsStaticCurve (state) && ! shapes.staticPoints.empty() && ! nothingToDraw (g, shapes.staticShape))
                {
                    g.setColour (colour.withAlpha (0.3f * opacity));
                    shapes.staticShape.fill (g);
                }
            }
        }

        if (nothingToDraw (g, summedLineShape))
            return;

        if (bypass)
        {
            g.setColour (theme::textSecondary.withAlpha (0.5f * opacity));
            summedLineShape.fill (g);
            return;
        }

        if (! nothingToDraw (g, summedFillShape))
        {
            // Below 0 dB the gradient is transparent: only the part above is filled.
            juce::Graphics::ScopedSaveState saved (g);
            // The clip reaches from just above the area down to one row past the 0 dB line.
            g.reduceClipRegion (juce::Rectangle<float> (area.getX(), area.getY() - 4.0f, area.getWidth(),
                                                        y0 - area.getY() + 5.0f).getSmallestIntegerContainer());
            g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.18f * opacity), 0.0f, area.getY(),
                                                     theme::accent.withAlpha (0.0f), 0.0f, y0, false));
            summedFillShape.fill (g);
        }

        // Glow, halo and line are drawn widest first, each stronger than the one below it.
        g.setColour (theme::accent.withAlpha (0.06f * opacity));
        summedGlowShape.fill (g);
        g.setColour (theme::accent.withAlpha (0.18f * opacity));
        summedHaloShape.fill (g);
        g.setColour (theme::accent.withAlpha (1.0f * opacity));
        summedLineShape.fill (g);
    }

    //==========================================================================
    void EqCurve::paintNodes (juce::Graphics& g, int band) const
    {
        // Reads the band's current values and its ordinal from the parameter table, not from the
        // shown scene.
        drawNode (g, band, readBandState (band), countActiveBandsBefore (parameterTable, band), selectedBand);
    }

    void EqCurve::drawNode (juce::Graphics& g, int band, const BandDisplayState& state, int ordinal, int selectedIndex) const
    {
        const auto s = getInterfaceScale();
        const auto colour = bandPalette[(size_t) (ordinal % 6)];
        const auto opacity = curveOpacity;
        const auto selected = (band == selectedIndex);
        const auto hovered = (band == hoveredBand);
        // An off band's labels are dimmed to 42%.
        const auto nodeAlpha = state.on ? 1.0f : 0.42f;
        const auto r = nodeRadiusOf (selected, s);
        const auto p = nodePositionFor (band, state, selectedIndex);

        // A node outside the clip draws nothing, not even its glow.
        if (! g.clipRegionIntersects (nodeAreaFor (band, state, selectedIndex).getSmallestIntegerContainer()))
            return;

        // The glow is drawn for bands that are on, and for off bands only while selected or
        // hovered.
        if (state.on || selected || hovered)
        {
            const auto glowRadius = (selected ? 16.0f : hovered ? 12.5f : 10.5f) * s;
            const auto strength = selected ? 0.34f : hovered ? 0.24f : 0.16f;

            const auto glow = juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (p);
            // A radial gradient from the node's centre, fading to transparent at the glow's
            // radius.
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (strength * opacity), p,
                                                     colour.withAlpha (0.0f), p.translated (glowRadius, 0.0f), true));
            drawWithin (g, glow, [&] { g.fillEllipse (glow); });
        }

        const auto body = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p);
        const auto outlineThickness = (state.on && selected ? 1.5f : 1.25f) * s;

        drawWithin (g, body.expanded (outlineThickness), [&]
        {
            // A band that is on is filled and outlined; one that is off gets only a dimmed
            // outline.
            if (state.on)
            {
                g.setColour (colour.withAlpha (colour.getFloatAlpha() * opacity));
                g.fillEllipse (body);
                g.setColour (selected ? juce::Colours::white.withAlpha (0.92f * opacity)
                                      : colour.darker (0.4f).withAlpha (0.6f * opacity));
            }
            else
            {
                g.setColour (colour.withMultipliedBrightness (0.5f).withAlpha (0.55f * opacity));
            }

            g.drawEllipse (body, outlineThickness);
        });

        // Text is laid out only where it is to be drawn.
        const auto drawLabel = [&g] (const juce::String& text, juce::Rectangle<float> box)
        {
            if (g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (1)))
                g.drawText (text, box, juce::Justification::centred, false);
        };

        g.setFont (loom3::ui::makeFont (8.0f * s, true));
        g.setColour ((state.on ? theme::textOnAccent : colour).withAlpha (nodeAlpha * opacity));
        drawLabel (juce::String (ordinal + 1), body);

        // The badge combines the placement letter with "D" for types 0 to 2 or "d" for others when
        // the band is dynamic; with neither, nothing is drawn.
        auto badge = getPlacementBadgeText (state.channel);

        if (state.dynamic)
            badge << (state.type <= 2 ? "D" : "d");

        if (badge.isNotEmpty())
        {
            g.setFont (loom3::ui::makeFont (7.5f * s, true));
            g.setColour (colour.withAlpha ((state.type <= 2 ? 0.85f : 0.45f) * nodeAlpha * opacity));
            drawLabel (badge, badgeBoundsFor (band, state, selectedIndex));
        }

        if (selected)
        {
            // Only the selected node carries the full band label.
            g.setFont (loom3::ui::makeFont (9.5f * s, true).withExtraKerningFactor (0.06f));
            g.setColour (theme::accentGlow.withAlpha (0.95f * opacity));
            drawLabel ("BAND " + juce::String (ordinal + 1), labelBoundsFor (band, state, selectedIndex));
        }
    }

    //==========================================================================
    juce::String EqCurve::formatNoteName (double hz)
    {
        // The negated test also rejects NaN.
        if (! (hz > 0.0))
            return {};

        // The MIDI note number with A at 440 Hz as 69. Example: 1000 Hz gives 83.21, rounded to 83
        // with +21 cents, read "B5 +21"; 440 Hz reads "A4".
        const auto m = 12.0 * std::log2 (hz / 440.0) + 69.0;
        const auto n = std::round (m);

        // Frequencies outside MIDI notes 0 to 127 get no note name, and the readout then leaves
        // room for none.
        if (n < 0.0 || n > 127.0)
            return {};

        const auto note = (int) n;
        const auto cents = (int) std::round ((m - n) * 100.0);
        auto text = juce::String (noteNames[(size_t) (note % 12)]) + juce::String (note / 12 - 1);

        // Negative cents keep their minus sign from the number; zero cents add nothing.
        if (cents != 0)
            text << " " << (cents > 0 ? "+" : "") << cents;

        return text;
    }

    EqCurve::HoverReadout EqCurve::getHoverReadout (juce::Rectangle<float> area) const
    {
        // Reads the hovered band's current values rather than the shown scene.
        if (hoveredBand >= 0 && isBandActive (parameterTable, hoveredBand))
        {
            const auto state = readBandState (hoveredBand);
            return hoverReadoutFor (area, &state);
        }

        return hoverReadoutFor (area, nullptr);
    }

    EqCurve::HoverReadout EqCurve::hoverReadoutFor (juce::Rectangle<float> area, const BandDisplayState* hovered) const
    {
        HoverReadout readout;

        const auto f = juce::jlimit (minAxisHz, maxAxisHz, xToFrequency (pointerPosition.x, area));
        readout.note = formatNoteName (f);

        if (hovered != nullptr)
        {
            const auto& state = *hovered;
            // For a band, the readout gives its frequency, its live gain for types 0 to 2 and its
            // Q as set, without proportional widening.
            readout.text = formatAxisFrequency (axisFrequency (state.freq));

            if (state.type <= 2)
            {
                const auto gain = state.gain + (state.dynamic ? state.dynamicGain : 0.0f);
                const auto shown = formatOneDecimal (gain);
                // A plus sign is added unless the formatted gain already starts with a minus.
                readout.text << "   " << (shown.startsWithChar ('-') ? "" : "+") << shown << " dB";
            }

            readout.text << "   Q " << formatTwoDecimals (state.q);
        }
        else
        {
            // Without a band, the readout gives the frequency and gain under the pointer.
            readout.text = formatAxisFrequency (f) + "   " + formatOneDecimal (yToGain (pointerPosition.y, area)) + " dB";
        }

        // Fonts here are not scaled by the interface scale, matching drawHoverReadout.
        const auto textFont = loom3::ui::makeFont (10.0f, true);
        const auto noteFont = loom3::ui::makeFont (9.0f, false);
        readout.textWidth = textFont.getStringWidthFloat (readout.text);
        // The note's width includes an 8 px gap before it.
        readout.noteWidth = readout.note.isEmpty() ? 0.0f : noteFont.getStringWidthFloat (readout.note) + 8.0f;

        // Eight pixels of padding on each side of the text and note.
        const auto bw = readout.textWidth + readout.noteWidth + 16.0f;
        auto x = pointerPosition.x + 14.0f;

        // The card sits 14 px right of the pointer, and flips to its left when it would pass the
        // right edge less 4 px.
        if (x + bw > area.getRight() - 4.0f)
            x = pointerPosition.x - bw - 14.0f;

        // Clamped to a 4 px margin inside the area; vertically it sits 30 px above the pointer,
        // held between the top margin and 22 px above the bottom (18 px card plus margin).
        x = juce::jmax (area.getX() + 4.0f, juce::jmin (x, area.getRight() - bw - 4.0f));
        const auto y = juce::jmax (area.getY() + 4.0f, juce::jmin (pointerPosition.y - 30.0f, area.getBottom() - 22.0f));

        readout.box = { x, y, bw, 18.0f };
        return readout;
    }

    juce::Rectangle<int> EqCurve::getHoverReadoutArea() const
    {
        // Empty under the same conditions in which paint draws no readout.
        if (! pointerInside || curveOpacity < 0.99f || getWidth() <= 1 || getHeight() <= 1)
            return {};

        // The outline is stroked half a pixel outside the card.
        return getHoverReadout (getLocalBounds().toFloat()).box.expanded (1.0f).getSmallestIntegerContainer();
    }

    void EqCurve::paintHoverReadout (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        if (! pointerInside || curveOpacity < 0.99f)
            return;

        // Uses the current values of the hovered band, not the shown scene.
        drawHoverReadout (g, getHoverReadout (area));
    }

    void EqCurve::drawHoverReadout (juce::Graphics& g, const HoverReadout& readout) const
    {
        const auto box = readout.box;

        // A card outside the clip draws nothing.
        if (! g.clipRegionIntersects (box.expanded (1.0f).getSmallestIntegerContainer()))
            return;

        // The reduced clip gives the card's fill and outline an edge table of their own height.
        drawWithin (g, box.expanded (1.0f), [&]
        {
            g.setColour (theme::popupBackground.withAlpha (0.86f));
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (theme::outline.withAlpha (0.8f));
            g.drawRoundedRectangle (box, 4.0f, 1.0f);
        });

        g.setFont (loom3::ui::makeFont (10.0f, true));
        g.setColour (theme::textPrimary);
        // The text starts 8 px inside the card.
        g.drawText (readout.text, juce::Rectangle<float> (box.getX() + 8.0f, box.getY(), readout.textWidth, 18.0f),
                    juce::Justification::centredLeft, false);

        if (readout.note.isNotEmpty())
        {
            g.setFont (loom3::ui::makeFont (9.0f, false));
            g.setColour (theme::textMuted);
            // The note starts after the text, its 8 px of padding and the 8 px gap.
            g.drawText (readout.note,
                        juce::Rectangle<float> (box.getX() + readout.textWidth + 16.0f, box.getY(),
                                                readout.noteWidth - 8.0f, 18.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    void EqCurve::paintEmptyHint (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        const auto s = getInterfaceScale();
        g.setFont (loom3::ui::makeFont (14.0f * s, false).withExtraKerningFactor (0.03f));
        g.setColour (theme::textMuted.withAlpha (0.9f * curveOpacity));
        // Shown in place of the curves and nodes whenever no band is active.
        g.drawText ("Double-click to add a band", area, juce::Justification::centred, false);
    }

    //==========================================================================
    juce::String EqCurve::formatAxisFrequency (double hz)
    {
        // Each unit is chosen by the value as it will be shown, so 999.9996 Hz
        // reads "1.00 kHz" rather than "1000 Hz", and 99.96 Hz "100 Hz".
        if (hz >= 9999.95)
            return juce::String (hz / 1000.0, 1) + " kHz";

        // Example: 12345 Hz reads "12.3 kHz", 1500 Hz "1.50 kHz", 250.4 Hz "250 Hz" and 45.67 Hz
        // "45.7 Hz".
        if (hz >= 999.995)
            return juce::String (hz / 1000.0, 2) + " kHz";

        if (hz >= 99.95)
            return juce::String (juce::roundToInt (hz)) + " Hz";

        return juce::String (hz, 1) + " Hz";
    }

    juce::String EqCurve::getPlacementBadgeText (int channel)
    {
        // Channels 1 to 4 each get a letter; any other value, 0 included, gets no placement
        // letter.
        switch (channel)
        {
            case 1: return "L";
            case 2: return "R";
            case 3: return "M";
            case 4: return "S";
            default: return {};
        }
    }
}
