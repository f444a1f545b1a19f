// What the analyser draws: the main trace (gradient fill, glow, line and peak
// trace), the thin secondary trace with "show both", the pre tap's dimmer
// main trace, nothing at opacity 0, and a sine's peak where its frequency is.

#include "graph/FftTraces.h"
#include "tests/graph/AnalyserTestSupport.h"
#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

using zentrel::ui::SpectrumAnalyzer;
using namespace orlix::test;

namespace
{
    constexpr int width = 1200, height = 600;

    class AnalyserPaintTest : public testing::Test
    {
    protected:
        AnalyserFifos fifos;
        SpectrumAnalyzer analyser { fifos.post.get(), fifos.pre.get(), 48000.0 };

        AnalyserPaintTest()
        {
            analyser.stopTimer();
            analyser.setSize (width, height);

            // A 1 kHz sine after the EQ, a 100 Hz sine before it.
            pushFrames (*fifos.post, 8192, binSine (170, 8192, 1.0f, 1.0f));
            pushFrames (*fifos.pre, 8192, binSine (17, 8192, 0.5f, 0.5f));

            for (int t = 0; t < 20; ++t)
                analyser.timerCallback();
        }

        std::unique_ptr<RecordingContext> paint()
        {
            auto context = std::make_unique<RecordingContext> (width, height);
            analyser.paint (context->graphics());
            return context;
        }

        static int countFills (const RecordingContext& context, juce::Colour colour, float alpha)
        {
            return (int) context.fillsOfColour (colour.withAlpha (alpha)).size();
        }

        static std::vector<RecordingContext::Op> gradientFills (const RecordingContext& context)
        {
            return context.select ([] (const auto& op) { return op.kind == RecordingContext::Kind::fillPath && op.fill.isGradient(); });
        }

        // The topmost row in column x whose pixel is not transparent.
        static int topmostPaintedRow (const juce::Image& image, int x)
        {
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return y;

            return image.getHeight();
        }

        int columnOf (int point) const { return juce::roundToInt (analyser.getDisplayX()[(size_t) point]); }
    };
}

TEST_F (AnalyserPaintTest, ThePostTapIsTheFilledMainTrace)
{
    const auto context = paint();

    const auto gradients = gradientFills (*context);
    ASSERT_EQ (gradients.size(), 1u);
    const auto& gradient = *gradients.front().fill.gradient;
    ASSERT_EQ (gradient.getNumColours(), 4);
    EXPECT_EQ (gradient.getColour (0), zentrel::ui::analyzerFillFloor.withAlpha (0.06f));
    EXPECT_EQ (gradient.getColour (1), zentrel::ui::analyzerFillMid.withAlpha (0.14f));
    EXPECT_EQ (gradient.getColour (2), zentrel::ui::analyzerFillMid.brighter (0.22f).withAlpha (0.22f));
    EXPECT_EQ (gradient.getColour (3), zentrel::ui::theme::spectrumBlue.withAlpha (0.32f));
    EXPECT_EQ (gradient.point1, juce::Point<float> (0.0f, (float) height));
    EXPECT_EQ (gradient.point2, juce::Point<float> (0.0f, 2.0f));
    EXPECT_GE (gradients.front().bounds.getBottom(), (float) height - 0.01f) << "the fill reaches the bottom edge";

    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerGlow, 0.07f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerPostLine, 0.52f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::theme::spectrumPale, 0.22f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerPreLine, 0.34f), 0) << "no secondary trace unless both are shown";
}

TEST_F (AnalyserPaintTest, TheLinePassesThroughEveryDisplayPoint)
{
    const auto context = paint();
    const auto lines = context->fillsOfColour (zentrel::ui::analyzerPostLine.withAlpha (0.52f));
    ASSERT_EQ (lines.size(), 1u);

    const auto& tap = analyser.getPostTap();
    for (int i = 0; i < 279; ++i)
    {
        const juce::Point<float> point { analyser.getDisplayX()[(size_t) i], analyser.dbToY (tap.smoothedDb[(size_t) i]) };
        ASSERT_TRUE (lines.front().path.contains (point.transformedBy (lines.front().transform.inverted())))
            << "point " << i << " at " << point.toString();
    }
}

TEST_F (AnalyserPaintTest, TheDrawnTraceFollowsEveryChangeAfterARepaint)
{
    // The traces are kept between paints; each change below must still be drawn.
    auto linePassesThroughTheMainTrace = [this] (const char* step)
    {
        const auto context = paint();
        const auto colour = (analyser.isMainTapPre() ? zentrel::ui::analyzerPreLine : zentrel::ui::analyzerPostLine)
                                .withAlpha (analyser.isMainTapPre() ? 0.52f * 0.75f : 0.52f);
        const auto lines = context->fillsOfColour (colour);
        ASSERT_EQ (lines.size(), 1u) << step;
        const auto& tap = analyser.isMainTapPre() ? analyser.getPreTap() : analyser.getPostTap();

        for (const auto i : { 30, 100, 159, 200, 260 })
        {
            const juce::Point<float> point { analyser.getDisplayX()[(size_t) i], analyser.dbToY (tap.smoothedDb[(size_t) i]) };
            EXPECT_TRUE (lines.front().path.contains (point)) << step << ": point " << i;
        }
    };

    linePassesThroughTheMainTrace ("first paint");
    pushFrames (*fifos.post, 8192, binSine (1707, 8192, 0.2f, 0.2f));
    analyser.timerCallback();
    linePassesThroughTheMainTrace ("new samples");
    analyser.setRange (2);
    linePassesThroughTheMainTrace ("range");
    analyser.setSize (900, 400);
    linePassesThroughTheMainTrace ("size");
    analyser.setMainTapIsPre (true);
    linePassesThroughTheMainTrace ("main tap");
}

TEST_F (AnalyserPaintTest, ShowingBothWithThePreTapAsMain)
{
    analyser.setMainTapIsPre (true);
    analyser.setShowBoth (true);
    const auto context = paint();

    // The post tap is a thin line in the pre colour at 0.34.
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerPreLine, 0.34f), 1);

    // The pre tap is the full trace at 0.75 of the opacity, its line in the pre colour.
    const auto gradients = gradientFills (*context);
    ASSERT_EQ (gradients.size(), 1u);
    EXPECT_EQ (gradients.front().fill.gradient->getColour (3), zentrel::ui::theme::spectrumBlue.withAlpha (0.32f * 0.75f));
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerGlow, 0.07f * 0.75f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerPreLine, 0.52f * 0.75f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::theme::spectrumPale, 0.22f * 0.75f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerPostLine, 0.52f), 0);

    // The secondary line is drawn first, under the main trace.
    const auto& ops = context->ops();
    const auto first = std::find_if (ops.begin(), ops.end(), [] (const auto& op) { return op.kind == RecordingContext::Kind::fillPath; });
    ASSERT_NE (first, ops.end());
    EXPECT_EQ (first->fill.colour, zentrel::ui::analyzerPreLine.withAlpha (0.34f));
}

TEST_F (AnalyserPaintTest, OpacityScalesEveryLayerAndZeroDrawsNothing)
{
    analyser.setOpacity (0.5f);
    auto context = paint();
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerGlow, 0.5f * 0.07f), 1);
    EXPECT_EQ (countFills (*context, zentrel::ui::analyzerPostLine, 0.5f * 0.52f), 1);

    analyser.setOpacity (0.0f);
    context = paint();
    EXPECT_TRUE (context->ops().empty());

    // The analysis goes on meanwhile.
    pushFrames (*fifos.post, 8192, binSine (1707, 8192, 1.0f, 1.0f));
    analyser.timerCallback();
    EXPECT_EQ (std::max_element (analyser.getPostTap().pointsDb.begin(), analyser.getPostTap().pointsDb.end())
                   - analyser.getPostTap().pointsDb.begin(), 239);

    analyser.setOpacity (1.0f);
    analyser.setSize (1, height);
    EXPECT_TRUE (paint()->ops().empty()) << "nothing on a view one pixel wide";
}

TEST_F (AnalyserPaintTest, TheSpectrumPeaksAtTheSinesFrequency)
{
    const auto context = paint();
    const auto& image = context->image();

    // The spline through a lone spike reaches the point itself (and no higher).
    const auto atSine = topmostPaintedRow (image, columnOf (159));
    const auto peakLevelY = analyser.dbToY (analyser.getPostTap().smoothedDb[159]);
    EXPECT_LE ((float) atSine, peakLevelY + 2.0f);

    // An octave and more away the trace lies far lower.
    for (const auto point : { 100, 130, 190, 220 })
        EXPECT_GT (topmostPaintedRow (image, columnOf (point)), atSine + 150) << "point " << point;

    // The fill covers the column down to the bottom edge under the peak.
    EXPECT_GT (image.getPixelAt (columnOf (159), height - 1).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (columnOf (159), (atSine + height) / 2).getAlpha(), 0);

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("ORLIX_SNAPSHOT_DIR", {}); folder.isNotEmpty())
    {
        juce::Image shot (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (shot);
            g.fillAll (zentrel::ui::theme::windowBackground);
            analyser.setShowBoth (true);
            analyser.paintEntireComponent (g, false);
        }
        juce::File file = juce::File (folder).getChildFile ("analyser.png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }
}

// On the software renderer each trace's rasterisation is kept between paints:
// the repaints that reuse it, and those after a paint at another origin (which
// makes it afresh), must show exactly what the freshly made one showed, and
// that must look like the framework's own fills (the recording context draws
// through them); a change must show.
TEST_F (AnalyserPaintTest, AKeptRasterisationDrawsWhatAFreshOneDrawsAndLooksAsTheFrameworksFill)
{
    analyser.setShowBoth (true);

    // The view painted at `origin` of a larger target: on a software image
    // (the view's own rasterisation, made afresh when the origin moved, kept
    // otherwise) or through the recording context (the framework's fills).
    const auto renderAt = [this] (juce::Point<int> origin, bool framework)
    {
        RecordingContext recording (width + origin.x, height + origin.y);
        juce::Image image (juce::Image::ARGB, width + origin.x, height + origin.y, true, juce::SoftwareImageType());
        juce::Graphics direct (image);
        auto& g = framework ? recording.graphics() : direct;
        g.setOrigin (origin);
        analyser.paint (g);
        return (framework ? recording.image() : image).getClippedImage ({ origin.x, origin.y, width, height }).createCopy();
    };

    const auto expectAsFresh = [&] (const char* step)
    {
        const auto fresh = renderAt ({}, false);
        EXPECT_TRUE (sameImages (renderAt ({}, false), fresh)) << step << ": kept";
        renderAt ({ 31, 17 }, false);
        EXPECT_TRUE (sameImages (renderAt ({}, false), fresh)) << step << ": made again";
        EXPECT_LE (largestChannelDifference (fresh, renderAt ({}, true)), 24) << step << ": against the framework's fills";
        return fresh;
    };

    const auto before = expectAsFresh ("first traces");
    pushFrames (*fifos.post, 8192, binSine (1707, 8192, 0.2f, 0.2f));
    analyser.timerCallback();
    const auto after = expectAsFresh ("new samples");
    EXPECT_FALSE (sameImages (before, after));
    analyser.setMainTapIsPre (true);
    expectAsFresh ("pre tap as main");
}

//==============================================================================
// Next to a lone spike (a pure sine) a plain Catmull-Rom spline overshoots the
// measured level by several dB.  Each segment's control points are held within
// the levels of the two points it joins: no drawn point lies above the higher
// or below the lower of them.  Where the spline stays within them anyway the
// trace is the plain spline.
TEST_F (AnalyserPaintTest, NoSegmentOfTheTraceLeavesTheSpanOfItsTwoPoints)
{
    const auto context = paint();
    const auto fills = gradientFills (*context);
    ASSERT_EQ (fills.size(), 1u);

    const auto& tap = analyser.getPostTap();
    const auto& x = analyser.getDisplayX();
    const auto point = [&] (int i)
    {
        i = juce::jlimit (0, 278, i);
        return juce::Point<float> { x[(size_t) i], analyser.dbToY (tap.shownDb[(size_t) i]) };
    };

    // The fill's outline runs along the trace, a polyline through the spline:
    // every point of it between points i and i + 1 lies within their levels,
    // and where the plain spline's control points lie within them, on the
    // plain spline.
    const auto bezierY = [] (juce::Point<float> p0, juce::Point<float> c1, juce::Point<float> c2, juce::Point<float> p3, float atX)
    {
        auto lo = 0.0f, hi = 1.0f;   // x grows with t: find t by halving

        const auto at = [&] (float t)
        {
            const auto u = 1.0f - t;
            return p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p3 * (t * t * t);
        };

        for (int k = 0; k < 40; ++k)
            (at (0.5f * (lo + hi)).x < atX ? lo : hi) = 0.5f * (lo + hi);

        return at (0.5f * (lo + hi)).y;
    };

    // The outline starts on the bottom edge, runs up to the trace, along it,
    // and down to the bottom edge again: the trace is its lines but the last.
    std::vector<juce::Point<float>> trace;
    juce::Path::Iterator it (fills.front().path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo)
            trace.emplace_back (it.x1, it.y1);

    ASSERT_GT (trace.size(), 279u);
    trace.pop_back();

    std::vector<int> held (278, 0), plain (278, 0);

    for (const auto drawn : trace)
    {
        const auto segment = juce::jmin (277, (int) (std::upper_bound (x.begin(), x.end(), drawn.x) - x.begin()) - 1);
        ASSERT_GE (segment, 0);

        const auto from = point (segment), to = point (segment + 1);
        const auto lowest = juce::jmin (from.y, to.y), highest = juce::jmax (from.y, to.y);
        EXPECT_GE (drawn.y, lowest - 1.0e-3f) << "segment " << segment;
        EXPECT_LE (drawn.y, highest + 1.0e-3f) << "segment " << segment;

        const auto c1 = from + (to - point (segment - 1)) / 6.0f;
        const auto c2 = to - (point (segment + 2) - from) / 6.0f;
        const auto within = [&] (float y) { return y >= lowest && y <= highest; };

        if (within (c1.y) && within (c2.y))
        {
            EXPECT_NEAR (drawn.y, bezierY (from, c1, c2, to, drawn.x), 0.02f) << "segment " << segment;
            plain[(size_t) segment] = 1;
        }
        else
        {
            held[(size_t) segment] = 1;
        }
    }

    EXPECT_GT (std::count (held.begin(), held.end(), 1), 0) << "the sines' spikes hold some segments in";
    EXPECT_GT (std::count (plain.begin(), plain.end(), 1), 200) << "most of the trace is the plain spline";

    // Drawn: at the spike, nothing of the trace's line and glow rises more
    // than their half width (and a pixel of antialiasing) above the point.
    const auto& image = context->image();
    const auto spikeX = juce::roundToInt (x[159]);
    const auto spikeY = analyser.dbToY (tap.shownDb[159]);
    EXPECT_GE ((float) topmostPaintedRow (image, spikeX), spikeY - 1.8f - 1.0f);
}

// Frozen and silent, the traces rest on the floor; a new range puts them on
// the new floor rather than leaving a line across the view at the old one.
TEST (AnalyserRange, AFrozenSilentTraceStaysOnTheBottomEdgeWhenTheRangeChanges)
{
    AnalyserFifos fifos;
    SpectrumAnalyzer analyser { fifos.post.get(), fifos.pre.get(), 48000.0 };
    analyser.stopTimer();
    analyser.setSize (1200, 600);
    analyser.setShowBoth (true);
    analyser.setFrozen (true);

    for (const auto range : { 2, 0, 2, 1 })
    {
        analyser.setRange (range);
        analyser.timerCallback();

        juce::Image image (juce::Image::ARGB, 1200, 600, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            analyser.paint (g);
        }

        for (int x = 20; x < 1180; x += 7)
            for (int y = 0; y < 600 - 4; ++y)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "range " << range << " at " << x << ", " << y;
    }
}

//==============================================================================
// A tick repaints only the strips where the drawn traces moved; the screen
// after repainting them (over the backdrop, all in one paint clipped to
// their region, as a window does) shows what a paint of the whole view
// shows.
TEST (AnalyserRepaint, RepaintingTheStripsATickAskedForShowsWhatAWholePaintShows)
{
    AnalyserFifos fifos;
    SpectrumAnalyzer analyser { fifos.post.get(), fifos.pre.get(), 48000.0 };
    analyser.stopTimer();
    analyser.setSize (1200, 676);
    analyser.setShowBoth (true);
    const juce::Colour backdrop { 0xff10131a };

    juce::Image screen (juce::Image::ARGB, 1200, 676, true, juce::SoftwareImageType());
    const auto repaint = [&] (juce::Image& target, const juce::RectangleList<int>& region)
    {
        juce::Graphics g (target);
        g.reduceClipRegion (region);
        g.fillAll (backdrop);
        analyser.paint (g);
    };

    repaint (screen, juce::RectangleList<int> (screen.getBounds()));
    double area = 0.0;

    for (int tick = 0; tick < 50; ++tick)
    {
        SCOPED_TRACE (tick);
        pushFrames (*fifos.post, 768, whiteNoise (0.1f + 0.02f * (float) (tick % 9), tick + 1));
        pushFrames (*fifos.pre, 768, binSine (200 + tick, 8192, 0.3f, 0.2f, 0.0, tick * 768));
        analyser.timerCallback();

        juce::RectangleList<int> region;
        analyser.getLastRepaint().forEachRectangle ([&] (juce::Rectangle<int> r)
        {
            region.add (r);
            area += (double) r.getWidth() * r.getHeight();
        });

        if (! region.isEmpty())
            repaint (screen, region);

        juce::Image whole (juce::Image::ARGB, 1200, 676, true, juce::SoftwareImageType());
        repaint (whole, juce::RectangleList<int> (whole.getBounds()));

        // Every shape fills from a rasterisation of all of it, so a strip is
        // shaded exactly as a paint of the whole shades it: no seam where a
        // strip's clip cuts the traces, and no pixel of a trace left behind.
        for (int y = 0; y < 676; ++y)
            for (int x = 0; x < 1200; ++x)
                ASSERT_EQ (screen.getPixelAt (x, y).getARGB(), whole.getPixelAt (x, y).getARGB()) << "at " << x << ", " << y;
    }

    EXPECT_LT (area / 50.0, 0.5 * 1200.0 * 676.0) << "a tick repaints strips, not the whole view";
}
