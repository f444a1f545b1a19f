// What the graph repaints when its timer sees band values move, and what it
// draws in a repaint of some of its parts: the screen after repainting only
// the strips the timer asked for shows what a paint of the whole graph shows
// (nothing is left half moved, no stale trail of a curve or a node), and every
// paint draws the band states it was given, read once.

#include "GraphFixture.h"
#include "tests/toolkit/support/RecordingContext.h"

#include <gtest/gtest.h>

using orlix::test::GraphFixture;
using orlix::test::largestChannelDifference;
using zentrel::ui::EqCurve;

namespace
{
    const juce::Colour backdrop { 0xff10131a };

    // Whether a picture repainted in strips shows what a paint of the whole
    // shows.  The curves fill from kept rasterisations that shade a strip's
    // pixels exactly as a paint of the whole does; the nodes and the texts go
    // through the framework, which shades the pixels where a strip's clip cuts
    // them a few levels differently (it presses a shape's parts beyond the
    // clip onto its last column, and starts a run at its first).  So the
    // columns at a strip's sides may differ by a little, every other pixel not
    // at all.  A stale curve or node differs by far more.
    testing::AssertionResult showsTheSame (const juce::Image& repainted, const juce::Image& whole, int stripWidth)
    {
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto p = repainted.getPixelAt (x, y).getPixelARGB(), q = whole.getPixelAt (x, y).getPixelARGB();
                const auto difference = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()),
                                                    std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                                    std::abs ((int) p.getBlue() - (int) q.getBlue()));
                const auto atCut = x % stripWidth == 0 || x % stripWidth == stripWidth - 1 || x == whole.getWidth() - 1;

                if (difference > (atCut ? 3 : 0))
                    return testing::AssertionFailure() << "at " << x << ", " << y << ": " << juce::String::toHexString ((int) p.getNativeARGB())
                                                       << " repainted, " << juce::String::toHexString ((int) q.getNativeARGB()) << " whole";
            }

        return testing::AssertionSuccess();
    }

    // A window's picture of the graph over an opaque backdrop, repainted the
    // way a window repaints: the rectangles asked for together, cleared to
    // the backdrop and painted once with the clip reduced to their region.
    struct Screen
    {
        explicit Screen (EqCurve& c)
            : curve (c), image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType())
        {
            repaint (juce::RectangleList<int> (curve.getLocalBounds()));
        }

        void repaint (const juce::RectangleList<int>& region)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (region);
            g.fillAll (backdrop);
            curve.paint (g);
        }

        // One tick of the graph's timer, and the repaint it asked for.
        int tick()
        {
            curve.timerCallback();
            const auto& asked = curve.getLastRepaint();
            juce::RectangleList<int> region;
            asked.forEachRectangle ([&] (juce::Rectangle<int> area) { region.add (area); });

            if (! region.isEmpty())
                repaint (region);

            return region.getNumRectangles();
        }

        // The graph painted whole, now.
        juce::Image whole() const
        {
            juce::Image fresh (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (fresh);
            g.fillAll (backdrop);
            curve.paint (g);
            return fresh;
        }

        EqCurve& curve;
        juce::Image image;
    };
}

TEST (EqCurveRepaint, RepaintingOnlyWhatTheTimerAskedForShowsWhatAWholePaintShows)
{
    GraphFixture f (1200, 676);
    f.fillAllBands();
    std::array<float, kNumBands> dynamicGains {};
    f.curve->dynamicGainForBand = [&] (int band) { return dynamicGains[(size_t) band]; };
    f.curve->setSelectedBand (5);
    f.curve->timerCallback();

    Screen screen (*f.curve);
    int partialTicks = 0;

    // Dynamic bands ride the level (with the static curve of each showing and
    // hiding around 0.15 dB, and their fills changing colour), then one band
    // is edited elsewhere, then the selected band's frequency moves.
    for (int step = 0; step < 40; ++step)
    {
        SCOPED_TRACE (step);

        for (int band = 2; band < kNumBands; band += 3)
            dynamicGains[(size_t) band] = -0.1f - 0.37f * (float) ((step * (band + 1)) % 23);

        if (step == 30)
            f.set (10, "gain", 7.5f);

        if (step == 35)
            f.set (5, "freq", 1900.0f);

        const auto rectangles = screen.tick();
        partialTicks += rectangles > 0 && ! f.curve->getLastRepaint().isMarkedAll() ? 1 : 0;

        ASSERT_TRUE (showsTheSame (screen.image, screen.whole(), f.curve->getLastRepaint().getStripWidth()));
    }

    EXPECT_GE (partialTicks, 35) << "value changes repaint strips, not the whole graph";
}

TEST (EqCurveRepaint, MovingBandsRepaintLessThanTheWholeGraph)
{
    // Six bands, one of them a dynamic bell at 2.5 kHz riding the level.
    GraphFixture f (1200, 676);
    f.clearBands();
    const double frequencies[] { 30.0, 100.0, 500.0, 2500.0, 8000.0, 12000.0 };

    for (int band = 0; band < 6; ++band)
    {
        orlix::test::BandValues v;
        v.freq = frequencies[band];
        v.gain = band % 2 == 0 ? 3.0f : -2.5f;
        v.type = band == 0 ? filterLowShelf : band == 5 ? filterHighShelf : filterBell;
        v.dynamic = band == 3;
        f.setBand (band, v);
    }

    float live = -2.0f;
    f.curve->dynamicGainForBand = [&] (int) { return live; };
    f.curve->timerCallback();
    Screen screen (*f.curve);

    live = -2.5f;
    f.curve->timerCallback();

    double area = 0.0;
    f.curve->getLastRepaint().forEachRectangle ([&] (juce::Rectangle<int> r) { area += (double) r.getWidth() * r.getHeight(); });
    EXPECT_GT (area, 0.0);
    EXPECT_LT (area, 0.35 * 1200.0 * 676.0);

    // Nothing moved: nothing repainted.
    f.curve->timerCallback();
    EXPECT_TRUE (f.curve->getLastRepaint().isEmpty());
}

// The curves, the nodes and the read-out of one paint come from one reading
// of the band states: a dynamic band whose live gain moves between two
// readings (the audio thread writes it at any time) is drawn at the first
// reading everywhere, and so are the later paints of the same states.
TEST (EqCurveRepaint, APaintDrawsTheBandStatesItReadOnce)
{
    const auto graph = [] (GraphFixture& f)
    {
        f.clearBands();
        orlix::test::BandValues v;
        v.freq = 800.0;
        v.gain = 4.0f;
        v.q = 1.2f;
        v.dynamic = true;
        f.setBand (3, v);
        f.curve->setSelectedBand (3);
    };

    // The first reading in a paint sees -3 dB, every later one -6 dB.
    GraphFixture moving (960, 540);
    graph (moving);
    int readings = 0;
    moving.curve->dynamicGainForBand = [&] (int) { return readings++ == 0 ? -3.0f : -6.0f; };

    GraphFixture steady (960, 540);
    graph (steady);
    steady.curve->dynamicGainForBand = [] (int) { return -3.0f; };

    const auto paint = [] (EqCurve& curve, int* counter)
    {
        if (counter != nullptr)
            *counter = 0;

        juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        curve.paint (g);
        return image;
    };

    const auto expected = paint (*steady.curve, nullptr);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_LE (largestChannelDifference (paint (*moving.curve, &readings), expected), 0);
    }
}
