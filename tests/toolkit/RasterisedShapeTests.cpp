// A kept rasterisation fills exactly what the framework's fillPath fills for
// the whole shape (in a clip that cuts the shape: the part of that fill within
// the clip, with no seam at the cut), is reused only while nothing it depends
// on changed, and leaves other renderers to fillPath.

#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/RasterisedShape.h"

#include <gtest/gtest.h>

#include <optional>

using loom3::ui::RasterisedShape;
using orlix::test::sameImages;

namespace
{
    // A wavy band (shallow and steep edges, curves) in a 240 x 160 view.
    juce::Path wave (float height)
    {
        juce::Path p;
        p.startNewSubPath (3.3f, 120.0f);
        for (int i = 1; i <= 12; ++i)
            p.quadraticTo ((float) i * 19.0f - 9.0f, (i % 2 == 0 ? 120.0f - height : 140.0f), (float) i * 19.0f + 3.3f, 120.0f);
        p.lineTo (231.0f, 158.0f);
        p.lineTo (3.3f, 158.0f);
        p.closeSubPath();
        return p;
    }

    struct Target
    {
        juce::Image image { juce::Image::ARGB, 260, 180, true, juce::SoftwareImageType() };
        juce::Graphics g { image };

        Target (juce::Point<int> origin, juce::Rectangle<int> clip)
        {
            g.setOrigin (origin);
            g.reduceClipRegion (clip);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xc04a90e2), 0.0f, 20.0f, juce::Colour (0x2010ff40), 0.0f, 160.0f, false));
        }
    };

    // The framework's fill of the whole shape, seen through a clip.
    juce::Image wholeFillThrough (const juce::Path& path, juce::Point<int> origin, juce::Rectangle<int> clip,
                                  std::optional<juce::Colour> colour = {})
    {
        Target whole (origin, { -1000, -1000, 3000, 3000 });

        if (colour.has_value())
            whole.g.setColour (*colour);

        whole.g.fillPath (path);

        const auto visible = (clip + origin).getIntersection (whole.image.getBounds());
        juce::Image seen (juce::Image::ARGB, whole.image.getWidth(), whole.image.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics (seen).drawImage (whole.image.getClippedImage (visible), visible.toFloat());
        return seen;
    }
}

TEST (RasterisedShape, FillsWhatFillPathFillsAndIsReusedUntilSomethingChanges)
{
    struct Step { const char* name; float height; bool marked; juce::Point<int> origin; juce::Rectangle<int> clip; bool reused; };
    const juce::Rectangle<int> whole { 0, 0, 240, 160 }, part { 30, 90, 90, 60 };
    const Step steps[] {
        { "first fill",             60.0f, false, {},        whole, false },
        { "again: kept now",        60.0f, false, {},        whole, false },
        { "again: reused",          60.0f, false, {},        whole, true  },
        { "new path, marked",       20.0f, true,  {},        whole, false },
        { "again: kept now",        20.0f, false, {},        whole, false },
        { "moved origin",           20.0f, false, { 11, 7 }, whole, false },
        { "again: reused",          20.0f, false, { 11, 7 }, whole, true  },
        { "smaller clip: the table holds all of the shape", 20.0f, false, { 11, 7 }, part, true },
        { "again: reused",          20.0f, false, { 11, 7 }, part,  true  },
    };

    RasterisedShape shape;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto path = wave (step.height);

        if (step.marked)
            shape.pathChanged();

        Target kept (step.origin, step.clip);
        shape.fill (kept.g, path);

        EXPECT_EQ (shape.reusedLastTime(), step.reused);
        EXPECT_TRUE (sameImages (kept.image, wholeFillThrough (path, step.origin, step.clip)));
    }

    // The caller's promise matters: an unmarked change of the path within the
    // same extent is not seen.
    Target stale ({ 11, 7 }, part);
    juce::Path sameExtent;
    sameExtent.addRectangle (wave (20.0f).getBounds());
    shape.fill (stale.g, sameExtent);
    EXPECT_TRUE (shape.reusedLastTime());
}

// A kept table fills the part of the shape within any clip exactly as the
// framework's fillPath of the whole shape fills it there: narrow strips
// cutting through the shape, clips at its edges or beyond it, with a gradient
// and with a colour, as a window repaints a trace strip by strip.  (The
// framework's own fillPath in such a clip shades the pixels at the cut a few
// levels differently; strips painted side by side would show a seam.)
TEST (RasterisedShape, AKeptTableFillsEveryClipAsAFillOfTheWholeShape)
{
    const auto path = wave (55.0f);
    juce::Random random (5);

    for (const auto gradient : { true, false })
    {
        RasterisedShape shape;

        for (int i = 0; i < 60; ++i)
        {
            const auto x = random.nextInt (250) - 5;
            const juce::Rectangle<int> clip (x, random.nextInt (120), 1 + random.nextInt (i % 3 == 0 ? 8 : 70), 1 + random.nextInt (90));
            SCOPED_TRACE (clip.toString());

            Target kept ({ 3, 2 }, clip);
            const std::optional<juce::Colour> colour = gradient ? std::nullopt : std::optional<juce::Colour> (juce::Colour (0x9f5ab6e6));

            if (colour.has_value())
                kept.g.setColour (*colour);

            shape.fill (kept.g, path);
            EXPECT_TRUE (sameImages (kept.image, wholeFillThrough (path, { 3, 2 }, clip, colour)));
        }

        EXPECT_TRUE (shape.reusedLastTime());
    }
}

TEST (RasterisedShape, AnyOtherRendererGetsFillPath)
{
    orlix::test::RecordingContext recording (100, 100);
    recording.graphics().setColour (juce::Colours::red);
    RasterisedShape shape;
    const auto path = wave (30.0f);

    shape.fill (recording.graphics(), path);
    shape.fill (recording.graphics(), path);

    ASSERT_EQ (recording.count (orlix::test::RecordingContext::Kind::fillPath), 2);
    EXPECT_FALSE (shape.reusedLastTime());
}
