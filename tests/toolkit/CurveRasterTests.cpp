// A curve's shapes rasterised column by column look as the framework's path
// fill and stroke of the same polyline do (full inside, a few levels apart on
// anti-aliased edges, nothing drawn where the framework draws nothing), fill
// any set of clips exactly as a fill of the whole, are made again only when
// something they depend on changed, and leave other renderers and clips to
// the framework.

#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/CurveRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

using loom3::ui::CurveRaster;
using orlix::test::sameImages;

namespace
{
    using Points = std::vector<juce::Point<float>>;

    // Curves across a 240 x 160 view, each a function of x.
    Points flat()       { return { { 4.3f, 80.4f }, { 236.0f, 80.4f } }; }
    Points gentle()     { Points p; for (int i = 0; i <= 232; i += 2) p.emplace_back (4.0f + (float) i, 80.0f + 30.0f * std::sin ((float) i * 0.05f)); return p; }
    Points spiky()      { Points p; for (int i = 0; i <= 58; ++i) p.emplace_back (4.0f + (float) i * 4.0f, i % 2 == 0 ? 120.0f : (i % 3 == 0 ? 20.0f : 100.0f)); return p; }
    Points steepStep()  { return { { 2.0f, 140.0f }, { 100.0f, 140.0f }, { 101.5f, 25.0f }, { 200.0f, 25.5f }, { 220.0f, 150.0f }, { 238.0f, 150.0f } }; }
    Points outside()    { return { { -40.0f, 200.0f }, { 60.0f, -30.0f }, { 300.0f, 90.0f } }; }

    struct Shape
    {
        const char* name;
        Points points;
        enum { area, stroke } kind;
        float value;   // baseline or thickness
        bool roundEnds = true;
    };

    std::vector<Shape> shapes()
    {
        return {
            { "flat area to the bottom", flat(), Shape::area, 160.0f },
            { "gentle area to the middle", gentle(), Shape::area, 80.0f },
            { "spiky area", spiky(), Shape::area, 160.0f },
            { "steep step area", steepStep(), Shape::area, 160.0f },
            { "area reaching outside", outside(), Shape::area, 150.0f },
            { "flat line", flat(), Shape::stroke, 1.3f },
            { "gentle glow", gentle(), Shape::stroke, 3.6f },
            { "gentle wide glow", gentle(), Shape::stroke, 9.0f },
            { "spiky line", spiky(), Shape::stroke, 1.3f },
            { "spiky glow", spiky(), Shape::stroke, 3.6f },
            { "steep step line, flat ends", steepStep(), Shape::stroke, 1.35f, false },
            { "thin line reaching outside", outside(), Shape::stroke, 1.0f },
        };
    }

    void set (CurveRaster& raster, const Shape& s)
    {
        if (s.kind == Shape::area)
            raster.setArea (s.points, s.value);
        else
            raster.setStroke (s.points, s.value, s.roundEnds);
    }

    juce::Path pathOf (const Shape& s)
    {
        juce::Path line;
        line.startNewSubPath (s.points.front());

        for (size_t i = 1; i < s.points.size(); ++i)
            line.lineTo (s.points[i]);

        if (s.kind == Shape::stroke)
        {
            juce::Path outline;
            juce::PathStrokeType (s.value, juce::PathStrokeType::curved,
                                  s.roundEnds ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt)
                .createStrokedPath (outline, line);
            return outline;
        }

        juce::Path area;
        area.startNewSubPath (s.points.front().x, s.value);

        for (const auto& p : s.points)
            area.lineTo (p);

        area.lineTo (s.points.back().x, s.value);
        area.closeSubPath();
        return area;
    }

    constexpr int width = 240, height = 160;

    // A raster's pixels within an area, handed to the renderer's fillers.
    struct RasterWithin
    {
        const CurveRaster& raster;
        juce::Rectangle<int> area;

        template <typename Callback>
        void iterate (Callback& callback) const noexcept { raster.iterateWithin (area, callback); }
    };

    // Coverage as alpha: opaque white on a clear image.
    juce::Image coverageOf (const std::function<void (juce::Graphics&)>& draw, float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, (int) (width * scale), (int) (height * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        draw (g);
        return image;
    }

    struct Difference
    {
        int largest = 0;            // levels
        double coverageRatio = 1.0; // summed levels, ours over the framework's
        int fullOnlyInOne = 0;      // pixels full in one image and under half in the other
    };

    Difference compare (const juce::Image& ours, const juce::Image& framework)
    {
        Difference d;
        double sumOurs = 0.0, sumTheirs = 0.0;

        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
            {
                const auto a = (int) ours.getPixelAt (x, y).getAlpha(), b = (int) framework.getPixelAt (x, y).getAlpha();
                d.largest = std::max (d.largest, std::abs (a - b));
                sumOurs += a;
                sumTheirs += b;

                if ((a == 255 && b < 128) || (b == 255 && a < 128))
                    ++d.fullOnlyInOne;
            }

        d.coverageRatio = sumTheirs > 0.0 ? sumOurs / sumTheirs : (sumOurs > 0.0 ? 2.0 : 1.0);
        return d;
    }
}

//==============================================================================
// The same shapes as the framework draws them: its coverage in total within
// a percent, no pixel covered by one and not the other, and edge pixels that
// differ by at most a fifth of full coverage (measured: 10 to 40 levels of
// 255), at 1x and on a 2x display.
TEST (CurveRaster, LooksAsTheFrameworksFillAndStrokeOfTheSamePolyline)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto& s : shapes())
        {
            CurveRaster raster;
            set (raster, s);

            const auto ours = coverageOf ([&] (juce::Graphics& g) { raster.fill (g); }, scale);
            const auto framework = coverageOf ([&] (juce::Graphics& g) { g.fillPath (pathOf (s)); }, scale);
            const auto d = compare (ours, framework);

            SCOPED_TRACE (juce::String (s.name) + " at " + juce::String (scale) + "x");
            EXPECT_NEAR (d.coverageRatio, 1.0, 0.01);
            EXPECT_EQ (d.fullOnlyInOne, 0);
            EXPECT_LE (d.largest, 48);
        }
    }
}

// Filled within any set of clips (the rectangles of a repaint, one at a time
// or together, at another origin), every pixel is as in a fill of the whole,
// with a colour and with a gradient; the columns are made once and kept.
TEST (CurveRaster, FillsEveryClipExactlyAsAFillOfTheWhole)
{
    const juce::ColourGradient gradient (juce::Colour (0xc04a90e2), 0.0f, 20.0f, juce::Colour (0x2010ff40), 0.0f, 160.0f, false);

    for (const auto& s : shapes())
    {
        SCOPED_TRACE (s.name);
        CurveRaster raster;
        set (raster, s);

        for (const auto useGradient : { false, true })
        {
            const auto setFill = [&] (juce::Graphics& g)
            {
                if (useGradient)
                    g.setGradientFill (gradient);
                else
                    g.setColour (juce::Colour (0xb0ff8040));
            };

            juce::Image whole (juce::Image::ARGB, width + 20, height + 20, true, juce::SoftwareImageType());
            {
                juce::Graphics g (whole);
                g.setOrigin ({ 7, 5 });
                g.reduceClipRegion (0, 0, width, height);
                setFill (g);
                raster.fill (g);
            }

            juce::Image pieces (juce::Image::ARGB, width + 20, height + 20, true, juce::SoftwareImageType());
            // The view in pieces: strips, and rows within a strip.
            const juce::Rectangle<int> strips[] = { { 0, 0, 37, 160 }, { 37, 0, 16, 10 }, { 37, 10, 16, 140 }, { 37, 150, 16, 10 },
                                                    { 53, 70, 120, 11 }, { 173, 0, 67, 160 }, { 53, 0, 120, 70 }, { 53, 81, 120, 79 } };

            for (const auto& strip : strips)
            {
                juce::Graphics g (pieces);
                g.setOrigin ({ 7, 5 });
                g.reduceClipRegion (strip);
                setFill (g);
                raster.fill (g);
                EXPECT_TRUE (raster.reusedLastTime());
            }

            EXPECT_TRUE (sameImages (whole, pieces)) << (useGradient ? "gradient" : "colour");
        }
    }
}

// Over any background (translucent pixels too), a fill blends every pixel
// exactly as the renderer's own solid-colour and gradient fillers blend the
// same coverage: opaque, translucent and faint colours, vertical gradients
// (blended here row by row) and slanted ones, at 1x and 2x, in a clip of
// several rectangles, down to the image's last row.
TEST (CurveRaster, BlendsEveryPixelAsTheRenderersOwnFillers)
{
    using namespace juce::RenderingHelpers;

    struct Fill { const char* name; juce::Colour colour; bool gradient; juce::ColourGradient shading; };
    const Fill fills[] = {
        { "opaque colour", juce::Colour (0xff3a80c0), false, {} },
        { "translucent colour", juce::Colour (0xb0ff8040), false, {} },
        { "faint colour", juce::Colour (0x12ffffff), false, {} },
        { "vertical gradient", {}, true, juce::ColourGradient (juce::Colour (0xc04a90e2), 0.0f, 20.0f, juce::Colour (0x2010ff40), 0.0f, 150.0f, false) },
        { "opaque vertical gradient", {}, true, juce::ColourGradient (juce::Colour (0xff4a90e2), 0.0f, 150.0f, juce::Colour (0xff10ff40), 0.0f, 2.0f, false) },
        { "slanted gradient", {}, true, juce::ColourGradient (juce::Colour (0xc04a90e2), 10.0f, 20.0f, juce::Colour (0x2010ff40), 200.0f, 150.0f, false) },
    };

    juce::RectangleList<int> clip ({ 0, 0, 61, 160 });
    clip.add ({ 61, 30, 67, 90 });
    clip.add ({ 140, 0, 100, 157 });

    // The view where it leaves room below, and where its last rows are the image's.
    for (const auto origin : { juce::Point<int> { 7, 5 }, juce::Point<int> { 7, 20 } })
    {
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto w = (int) ((float) (width + 20) * scale), h = (int) ((float) (height + 20) * scale);
            juce::Image background (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
            juce::Random random (7);

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    background.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) (x % 3 == 0 ? 255 : random.nextInt (256))));

            for (const auto& s : shapes())
            {
                CurveRaster raster;
                set (raster, s);

                for (const auto& fill : fills)
                {
                    SCOPED_TRACE (juce::String (s.name) + ", " + fill.name + " at " + juce::String (scale) + "x");

                    auto ours = background.createCopy();
                    {
                        juce::Graphics g (ours);
                        g.addTransform (juce::AffineTransform::scale (scale));
                        g.setOrigin (origin);
                        g.reduceClipRegion (clip);

                        if (fill.gradient)
                            g.setGradientFill (fill.shading);
                        else
                            g.setColour (fill.colour);

                        raster.fill (g);
                    }

                    // The renderer's fillers over the same columns, set up as it
                    // sets them up for a path.
                    auto theirs = background.createCopy();
                    {
                        const juce::Image::BitmapData target (theirs, juce::Image::BitmapData::readWrite);
                        const auto transform = juce::AffineTransform::translation ((float) origin.x, (float) origin.y).scaled (scale);
                        auto shading = fill.shading;
                        auto shadingTransform = transform.translated (-0.5f, -0.5f);
                        const auto isIdentity = shadingTransform.isOnlyTranslation();

                        if (isIdentity)
                        {
                            shading.point1.applyTransform (shadingTransform);
                            shading.point2.applyTransform (shadingTransform);
                            shadingTransform = {};
                        }

                        juce::HeapBlock<juce::PixelARGB> table;
                        const auto entries = fill.gradient ? shading.createLookupTable (shadingTransform, table) : 0;

                        for (auto area : clip)
                        {
                            const RasterWithin within { raster, ((area + origin).toFloat() * scale).getSmallestIntegerContainer() };

                            if (fill.gradient)
                                EdgeTableFillers::renderGradient (within, target, shading, shadingTransform, table, entries, isIdentity, (juce::PixelARGB*) nullptr);
                            else
                                EdgeTableFillers::renderSolidFill (within, target, fill.colour.getPixelARGB(), false, (juce::PixelARGB*) nullptr);
                        }
                    }

                    EXPECT_TRUE (sameImages (ours, theirs));
                }
            }
        }
    }
}

// A raster keeps the colours of the last gradient it filled with; any change
// of the gradient, its placement or the opacity gives the new colours.
TEST (CurveRaster, EveryGradientFillShowsThatGradient)
{
    const juce::ColourGradient first (juce::Colour (0xc04a90e2), 0.0f, 20.0f, juce::Colour (0x2010ff40), 0.0f, 160.0f, false);
    auto recoloured = first;
    recoloured.setColour (1, juce::Colour (0x90ff2020));
    auto moved = first;
    moved.point2.y = 90.0f;
    auto radial = first;
    radial.isRadial = true;

    struct Fill { const char* name; juce::ColourGradient gradient; juce::Point<int> origin; float opacity; };
    const Fill fills[] = { { "first", first, {}, 1.0f },           { "same again", first, {}, 1.0f },
                           { "recoloured", recoloured, {}, 1.0f }, { "moved", moved, {}, 1.0f },
                           { "back to the first", first, {}, 1.0f }, { "at another origin", first, { 5, 3 }, 1.0f },
                           { "half opacity", first, { 5, 3 }, 0.5f }, { "radial", radial, {}, 1.0f } };

    CurveRaster kept;
    kept.setArea (gentle(), 160.0f);

    for (const auto& fill : fills)
    {
        SCOPED_TRACE (fill.name);
        CurveRaster fresh;
        fresh.setArea (gentle(), 160.0f);

        const auto draw = [&] (CurveRaster& raster)
        {
            juce::Image image (juce::Image::ARGB, width + 10, height + 10, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.setOrigin (fill.origin);
            g.setGradientFill (fill.gradient);
            g.setOpacity (fill.opacity);
            raster.fill (g);
            return image;
        };

        EXPECT_TRUE (sameImages (draw (kept), draw (fresh)));
    }
}

TEST (CurveRaster, IsMadeAgainOnlyWhenTheShapeOrTheTargetChanges)
{
    CurveRaster raster;
    raster.setStroke (gentle(), 1.3f, true);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image larger (juce::Image::ARGB, width + 1, height, true, juce::SoftwareImageType());

    const auto fillInto = [&] (juce::Image& target, juce::Point<int> origin)
    {
        juce::Graphics g (target);
        g.setOrigin (origin);
        g.setColour (juce::Colours::white);
        raster.fill (g);
        return raster.reusedLastTime();
    };

    EXPECT_FALSE (fillInto (image, {}));
    EXPECT_TRUE (fillInto (image, {}));
    EXPECT_FALSE (fillInto (image, { 3, 0 }));      // moved
    EXPECT_TRUE (fillInto (image, { 3, 0 }));
    EXPECT_FALSE (fillInto (larger, { 3, 0 }));     // another target size
    raster.setStroke (gentle(), 1.3f, true);        // set again: made again
    EXPECT_FALSE (fillInto (larger, { 3, 0 }));
}

// A shape rasterised ahead (on the raster thread, for the target of its last
// fill) fills exactly as one its fill rasterises, and the fill finds it made;
// a fill for another target makes it again, just as exactly.
TEST (CurveRaster, AShapeRasterisedAheadFillsExactlyAsOneMadeByItsFill)
{
    const auto fillInto = [] (CurveRaster& raster, juce::Point<int> origin)
    {
        juce::Image image (juce::Image::ARGB, width + 20, height + 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setOrigin (origin);
        g.setColour (juce::Colour (0xc0ff8040));
        raster.fill (g);
        return image;
    };

    for (const auto& s : shapes())
    {
        SCOPED_TRACE (s.name);
        CurveRaster fresh;
        set (fresh, s);

        CurveRaster ahead;
        ahead.setStroke (flat(), 2.0f, true);   // an earlier shape, filled into the target
        fillInto (ahead, { 7, 5 });

        set (ahead, s);
        ahead.rasteriseAhead();
        const auto image = fillInto (ahead, { 7, 5 });
        EXPECT_TRUE (ahead.reusedLastTime()) << "the fill made it again";
        EXPECT_TRUE (sameImages (image, fillInto (fresh, { 7, 5 })));

        set (ahead, s);
        ahead.rasteriseAhead();
        const auto moved = fillInto (ahead, { 3, 9 });
        EXPECT_FALSE (ahead.reusedLastTime());
        EXPECT_TRUE (sameImages (moved, fillInto (fresh, { 3, 9 })));
    }
}

// Nothing is rasterised ahead before a fill gave the shape a target, nor an
// empty shape; a shape changed, cleared or destroyed while the raster thread
// has it (or before it started on it) draws only what it is now.
TEST (CurveRaster, AShapeChangedOrDroppedWhileRasterisedAheadDrawsWhatItIsNow)
{
    const auto fill = [] (CurveRaster& raster)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        raster.fill (g);
        return image;
    };

    {
        CurveRaster never;
        never.setStroke (gentle(), 1.3f, true);
        never.rasteriseAhead();
        fill (never);
        EXPECT_FALSE (never.reusedLastTime());
    }

    const auto all = shapes();
    std::vector<juce::Image> expected;

    for (const auto& s : all)
    {
        CurveRaster fresh;
        set (fresh, s);
        expected.push_back (fill (fresh));
    }

    CurveRaster raster;
    set (raster, all.front());
    fill (raster);

    for (int round = 0; round < 60; ++round)
    {
        const auto index = (size_t) round % all.size();
        const auto& s = all[index];

        // Several shapes handed over at once, some dropped at once.
        std::vector<std::unique_ptr<CurveRaster>> others;

        for (int k = 0; k < 6; ++k)
        {
            others.push_back (std::make_unique<CurveRaster>());
            set (*others.back(), all[(index + (size_t) k) % all.size()]);
            fill (*others.back());
            set (*others.back(), all[(index + (size_t) k + 1) % all.size()]);
            others.back()->rasteriseAhead();
        }

        others[(size_t) round % 6].reset();

        set (raster, all[(index + 3) % all.size()]);
        raster.rasteriseAhead();

        if (round % 3 == 0)
            raster.clear();

        set (raster, s);                        // changed while the raster thread may have it
        raster.rasteriseAhead();

        if (round % 2 == 0)
            std::this_thread::yield();

        EXPECT_TRUE (sameImages (fill (raster), expected[index])) << s.name << ", round " << round;
    }
}

// Points that are not numbers, or a shape far larger than the target, draw
// only what lies within it, and nothing that is not there.
TEST (CurveRaster, NonFiniteAndHugePointsDrawOnlyWhatIsThere)
{
    CurveRaster raster;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    raster.setStroke ({ { 10.0f, 50.0f }, { 20.0f, nan }, { 30.0f, 50.0f }, { 1.0e9f, 50.0f } }, 2.0f, true);
    const auto image = coverageOf ([&] (juce::Graphics& g) { raster.fill (g); });

    EXPECT_EQ (image.getPixelAt (25, 50).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (239, 50).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (25, 40).getAlpha(), 0);

    raster.setArea ({ { nan, nan }, { nan, nan } }, 100.0f);
    const auto nothing = coverageOf ([&] (juce::Graphics& g) { raster.fill (g); });
    EXPECT_EQ (compare (nothing, coverageOf ([] (juce::Graphics&) {})).largest, 0);
}

// A renderer that is not the software one, a clip that is not made of
// rectangles, or a rotation: the framework draws the same polyline.
TEST (CurveRaster, OtherRenderersClipsAndTransformsGetTheFrameworksDrawing)
{
    CurveRaster raster;
    raster.setStroke (gentle(), 1.3f, true);

    orlix::test::RecordingContext recording (width, height);
    recording.graphics().setColour (juce::Colours::red);
    raster.fill (recording.graphics());
    EXPECT_EQ (recording.count (orlix::test::RecordingContext::Kind::fillPath), 1);

    const auto framework = [&] (const std::function<void (juce::Graphics&)>& prepare)
    {
        return coverageOf ([&] (juce::Graphics& g) { prepare (g); g.fillPath (pathOf ({ "", gentle(), Shape::stroke, 1.3f })); });
    };

    const auto ellipse = [] (juce::Graphics& g) { juce::Path p; p.addEllipse (20.0f, 20.0f, 200.0f, 120.0f); g.reduceClipRegion (p); };
    const auto rotation = [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.1f, 120.0f, 80.0f)); };

    for (const auto& prepare : { std::function<void (juce::Graphics&)> (ellipse), std::function<void (juce::Graphics&)> (rotation) })
    {
        const auto ours = coverageOf ([&] (juce::Graphics& g) { prepare (g); raster.fill (g); });
        EXPECT_TRUE (sameImages (ours, framework (prepare)));
    }
}

// The polyline of a curve of cubic segments follows the curve within a fifth
// of a pixel, more finely on a 2x display.
TEST (CurveRaster, FlatteningFollowsTheCurveWithinAFifthOfAPixel)
{
    const juce::Point<float> start { 0.0f, 100.0f };
    const std::vector<CurveRaster::Cubic> segments { { { 10.0f, 0.0f }, { 20.0f, 200.0f }, { 30.0f, 100.0f } },
                                                     { { 31.0f, 100.0f }, { 32.0f, 100.0f }, { 33.0f, 100.0f } } };

    for (const auto scale : { 1.0f, 2.0f })
    {
        Points points;
        CurveRaster::flatten (start, segments, scale, points);
        ASSERT_GE (points.size(), 3u);
        EXPECT_EQ (points.front(), start);
        EXPECT_EQ (points.back(), segments.back().end);

        // Every point of the first segment's curve lies near the polyline.
        const auto bezier = [&] (float t)
        {
            const auto u = 1.0f - t;
            const auto& s = segments.front();
            return start * (u * u * u) + s.control1 * (3.0f * u * u * t) + s.control2 * (3.0f * u * t * t) + s.end * (t * t * t);
        };

        for (int k = 0; k <= 1000; ++k)
        {
            const auto p = bezier ((float) k / 1000.0f);
            auto nearest = std::numeric_limits<float>::max();

            for (size_t i = 0; i + 1 < points.size(); ++i)
                nearest = std::min (nearest, [&] { juce::Point<float> q; return juce::Line<float> (points[i], points[i + 1]).getDistanceFromPoint (p, q); }());

            EXPECT_LT (nearest * scale, 0.21f) << "at t = " << k / 1000.0f << ", " << scale << "x";
        }
    }
}
