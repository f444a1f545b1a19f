// What the analyser draws: the main trace (gradient fill, glow, line and peak
// trace), the thin secondary trace with "show both", the pre tap's dimmer
// main trace, nothing at opacity 0, and a sine's peak where its frequency is.

#include "graph/SpectrumAnalyzer.h"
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
    // The paths are kept between paints; each change below must still be drawn.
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

    // The spline through a lone spike may rise above the point itself, never short of it.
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

// On the software renderer the rasterised trace is kept between paints: the
// first paint after a change, the repaints that reuse it, and a paint at
// another origin must each show exactly what a fresh fill of the same paths
// shows (the recording context always fills afresh), and a change must show.
TEST_F (AnalyserPaintTest, AKeptRasterisationDrawsWhatAFreshFillDraws)
{
    analyser.setShowBoth (true);

    // The view painted at `origin` of a larger target, kept (a software
    // image) or filled afresh (the recording context).
    const auto renderAt = [this] (juce::Point<int> origin, bool fresh)
    {
        RecordingContext recording (width + origin.x, height + origin.y);
        juce::Image image (juce::Image::ARGB, width + origin.x, height + origin.y, true, juce::SoftwareImageType());
        juce::Graphics direct (image);
        auto& g = fresh ? recording.graphics() : direct;
        g.setOrigin (origin);
        analyser.paint (g);
        return (fresh ? recording.image() : image).getClippedImage ({ origin.x, origin.y, width, height }).createCopy();
    };

    const auto expectAsFreshFill = [&] (const char* step)
    {
        for (const auto origin : { juce::Point<int>(), juce::Point<int>(), juce::Point<int>(), juce::Point<int> (31, 17), juce::Point<int> (31, 17) })
            EXPECT_TRUE (sameImages (renderAt (origin, false), renderAt (origin, true))) << step << " at " << origin.toString();

        return renderAt ({}, true);
    };

    const auto before = expectAsFreshFill ("first traces");
    pushFrames (*fifos.post, 8192, binSine (1707, 8192, 0.2f, 0.2f));
    analyser.timerCallback();
    const auto after = expectAsFreshFill ("new samples");
    EXPECT_FALSE (sameImages (before, after));
    analyser.setMainTapIsPre (true);
    expectAsFreshFill ("pre tap as main");
}
