// A kept rasterisation fills exactly what the framework's fillPath fills, is
// reused only while nothing it depends on changed, and leaves other renderers
// to fillPath.

#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/RasterisedShape.h"

#include <gtest/gtest.h>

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
        { "smaller clip",           20.0f, false, { 11, 7 }, part,  false },
        { "again: reused",          20.0f, false, { 11, 7 }, part,  true  },
    };

    RasterisedShape shape;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto path = wave (step.height);

        if (step.marked)
            shape.pathChanged();

        Target kept (step.origin, step.clip), fresh (step.origin, step.clip);
        shape.fill (kept.g, path);
        fresh.g.fillPath (path);

        EXPECT_EQ (shape.reusedLastTime(), step.reused);
        EXPECT_TRUE (sameImages (kept.image, fresh.image));
    }

    // The caller's promise matters: an unmarked change of the path within the
    // same extent is not seen.
    Target stale ({ 11, 7 }, part);
    juce::Path sameExtent;
    sameExtent.addRectangle (wave (20.0f).getBounds());
    shape.fill (stale.g, sameExtent);
    EXPECT_TRUE (shape.reusedLastTime());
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
