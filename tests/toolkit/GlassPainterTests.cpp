/*
 * Checks the glass painters by drawing into a RecordingContext, which records every fill, layer
 * and glyph and also renders into an image. Each test then counts recorded ops by exact colour or
 * probes pixels. The checks cover plain and accent surfaces, the disabled fade, grain, vignette
 * and the full backdrop: which layers appear under which flags, where they sit, and that empty
 * bounds or zero amounts record nothing. fullStyle supplies a backdrop style with every accent
 * field set. Every case builds a fresh context, so recorded ops never carry over between cases.
 */
#include <gtest/gtest.h>

#include "toolkit/GlassBackdrop.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/GlassPalette.h"
#include "tests/toolkit/support/RecordingContext.h"

namespace
{
    using orlix::test::RecordingContext;
    using Kind = RecordingContext::Kind;
    namespace glass = loom3::glass;
    namespace palette = loom3::glass::palette;

    // Returns an AssertionResult rather than a bool so it can sit inside EXPECT_TRUE and report
    // through gtest. The tolerance goes straight to coloursNear.
    testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        return orlix::test::coloursNear (actual, expected, tolerance);
    }

    // A style with every accent layer on.
    glass::BackdropStyle fullStyle()
    {
        // Fields not set here keep the BackdropStyle defaults. The full-intensity backdrop test
        // relies on those defaults adding neither a vignette fill nor a grain fill.
        glass::BackdropStyle style;
        style.wash = 0.5f;
        style.glow = 0.8f;
        style.core = 0.5f;
        style.sideGlow = 0.4f;
        style.sideHueShift = 0.9f;
        style.floorGlow = 0.6f;
        // On a 200 x 120 area these fractions put the glow centre at (0.3 × 200, 0.2 × 120) = (60,
        // 24), the point the backdrop test probes.
        style.glowX = 0.3f;
        style.glowY = 0.2f;
        return style;
    }

    //==========================================================================
    TEST (GlassSurfaces, NeutralSurfaceCastsShadowsOnlyWhenNotDown)
    {
        // The same surface is drawn up and pressed. The shadow count must be two when up and zero
        // when down, while the rim must appear in both states.
        for (const auto down : { false, true })
        {
            RecordingContext context (120, 40);
            glass::paintGlassSurface (context.graphics(), { 10.0f, 5.0f, 100.0f, 26.0f }, 8.0f, false, down);

            // Shadows are found by their exact black-with-alpha colours, so the count only works
            // if the painter uses exactly these alphas.
            const auto shadows = context.fillsOfColour (palette::black.withAlpha ((juce::uint8) 0x42)).size()
                               + context.fillsOfColour (palette::black.withAlpha ((juce::uint8) 0x1a)).size();
            EXPECT_EQ (shadows, down ? 0u : 2u) << "down " << down;

            // The rim is always there, 1 px, outline at 0xf2.
            const auto rims = context.fillsOfColour (palette::outline.withAlpha ((juce::uint8) 0xf2));
            ASSERT_EQ (rims.size(), 1u);
            // The rim sits 0.4 inside the surface and is widened by half a pixel on each side for
            // the stroke. That gives x = 10.4 - 0.5 = 9.9 and width = (100 - 0.8) + 1 = 100.2.
            EXPECT_NEAR (rims[0].bounds.getX(), 10.4f - 0.5f, 0.05f);
            EXPECT_NEAR (rims[0].bounds.getWidth(), 99.2f + 1.0f, 0.05f);
        }
    }

    TEST (GlassSurfaces, HighlightBrightensTheSheenAndTheTopOfTheBody)
    {
        for (const auto highlighted : { false, true })
        {
            RecordingContext context (120, 40);
            glass::paintGlassSurface (context.graphics(), { 10.0f, 5.0f, 100.0f, 26.0f }, 8.0f, highlighted, false);

            // The sheen alpha is 28 normally and 41 when highlighted. For bounds (10, 5, 100, 26)
            // it must be a single 1 px strip one pixel inside the top-left corner, (11, 6, 98, 1).
            const auto sheen = context.fillsOfColour (palette::white.withAlpha ((juce::uint8) (highlighted ? 41 : 28)));
            ASSERT_EQ (sheen.size(), 1u) << "highlighted " << highlighted;
            EXPECT_TRUE (sheen[0].bounds.toNearestInt() == juce::Rectangle<int> (11, 6, 98, 1)) << sheen[0].bounds.toString();

            // The body is taken as the first gradient-filled path. Its start colour depends on the
            // highlight, while its end stays control darkened by 0.1 in both states.
            const auto body = context.select ([] (const RecordingContext::Op& op)
                                              { return op.isFill() && op.fill.isGradient() && op.kind == Kind::fillPath; });
            ASSERT_FALSE (body.empty());
            const auto& gradient = *body.front().fill.gradient;
            EXPECT_EQ (gradient.getColourAtPosition (0.0),
                       highlighted ? palette::controlRaised.brighter (0.07f) : palette::controlRaised);
            EXPECT_EQ (gradient.getColourAtPosition (1.0), palette::control.darker (0.1f));
        }
    }

    TEST (GlassSurfaces, NeutralSurfacePixelsFollowTheBodyGradient)
    {
        // A black background means any pixel left untouched reads back as exactly black.
        RecordingContext context (120, 60, juce::Colours::black);
        glass::paintGlassSurface (context.graphics(), { 10.0f, 10.0f, 100.0f, 40.0f }, 8.0f, false, false);

        // Below the sheen, the body is the gradient from controlRaised to control darkened.
        const auto expected = palette::controlRaised.interpolatedWith (palette::control.darker (0.1f), 0.7f);
        EXPECT_TRUE (near (context.image().getPixelAt (60, 38), expected, 2));

        // Outside the surface and its shadow nothing was drawn.
        EXPECT_EQ (context.image().getPixelAt (60, 2), juce::Colours::black);
        EXPECT_EQ (context.image().getPixelAt (2, 30), juce::Colours::black);
    }

    TEST (GlassSurfaces, AccentSurfaceGlowsAndDimsItsRimWhenDown)
    {
        const juce::Colour accent (0xffff4a2b), accentBright (0xffff7861);

        for (const auto down : { false, true })
        {
            RecordingContext context (120, 40);
            glass::paintAccentSurface (context.graphics(), { 10.0f, 5.0f, 100.0f, 26.0f }, accent, accentBright, 13.0f, down);

            // The black drop shadow appears only when up, while the accent glow and the darker
            // accent layer appear in both states.
            EXPECT_EQ (context.fillsOfColour (palette::black.withAlpha ((juce::uint8) 0x38)).size(), down ? 0u : 1u);
            EXPECT_EQ (context.fillsOfColour (accent.withAlpha ((juce::uint8) 0x38)).size(), 1u);
            EXPECT_EQ (context.fillsOfColour (accent.darker (0.55f).withAlpha ((juce::uint8) 0x73)).size(), 1u);

            // The rim is accentBright brightened by 0.35, at alpha 153 when up and 76 when down.
            const auto rimColour = accentBright.brighter (0.35f).withAlpha ((juce::uint8) (down ? 76 : 153));
            EXPECT_EQ (context.fillsOfColour (rimColour).size(), 1u) << "down " << down;
        }

        // The accent is also checked in rendered pixels. A point inside the surface must read
        // strongly red and weakly blue.
        RecordingContext pixels (120, 40, juce::Colours::black);
        glass::paintAccentSurface (pixels.graphics(), { 10.0f, 5.0f, 100.0f, 26.0f }, accent, accentBright, 13.0f, false);
        const auto middle = pixels.image().getPixelAt (60, 24);
        EXPECT_GT (middle.getRed(), 200);
        EXPECT_LT (middle.getBlue(), 120);
    }

    // A default Rectangle<float> has zero size. The test passes if none of the four calls asserts
    // or crashes, for both surface kinds and both flag settings.
    TEST (GlassSurfaces, EmptyBoundsDrawWithoutComplaint)
    {
        RecordingContext context (20, 20);
        glass::paintGlassSurface (context.graphics(), {}, 8.0f, true, false);
        glass::paintGlassSurface (context.graphics(), {}, 8.0f, false, true);
        glass::paintAccentSurface (context.graphics(), {}, juce::Colours::red, juce::Colours::orange, 8.0f, true);
        glass::paintAccentSurface (context.graphics(), {}, juce::Colours::red, juce::Colours::orange, 8.0f, false);
    }

    //==========================================================================
    TEST (GlassDisabledFade, DisabledComponentsDrawThroughOneLayer)
    {
        // parent and child outlive all cases; each case resets both enabled flags before drawing.
        juce::Component parent, child;
        parent.addAndMakeVisible (child);

        struct Case { bool parentEnabled, childEnabled; int layers; };
        // A disabled child or a disabled parent must each give exactly one fade layer; both
        // enabled gives none.
        for (const auto& c : { Case { true, true, 0 }, Case { true, false, 1 }, Case { false, true, 1 } })
        {
            parent.setEnabled (c.parentEnabled);
            child.setEnabled (c.childEnabled);

            RecordingContext context (10, 10);
            {
                glass::DisabledFade fade (context.graphics(), child);
                context.graphics().setColour (juce::Colours::white);
                context.graphics().fillRect (0, 0, 10, 10);
            }

            const auto opacities = context.layerOpacities();
            ASSERT_EQ ((int) opacities.size(), c.layers);
            EXPECT_EQ (context.count (Kind::endLayer), c.layers);

            if (c.layers == 1)
            {
                // An opaque white fill at opacity 0.38 gives alpha 0.38 × 255 ≈ 96.9, hence 97
                // within 1.
                EXPECT_FLOAT_EQ (opacities[0], 0.38f);
                // Depth 1 shows the white fill was recorded inside the fade layer rather than
                // before it.
                EXPECT_EQ (context.fillsOfColour (juce::Colours::white).front().layerDepth, 1);
                EXPECT_NEAR (context.image().getPixelAt (5, 5).getAlpha(), 97, 1);
            }
            else
            {
                EXPECT_EQ (context.image().getPixelAt (5, 5).getAlpha(), 255);
            }
        }
    }

    //==========================================================================
    TEST (GlassGrain, TileIsFixedAndTriangularlySpread)
    {
        const auto tile = glass::detail::makeGrainTile();
        ASSERT_EQ (tile.getWidth(), 128);
        ASSERT_EQ (tile.getHeight(), 128);

        // The first pixels of the fixed sequence.
        const struct { int x; bool white; int alpha; } firstPixels[] {
            { 0, true, 170 }, { 1, true, 88 }, { 2, true, 150 }, { 3, false, 159 } };

        const juce::Image::BitmapData data (tile, juce::Image::BitmapData::readOnly);
        for (const auto& p : firstPixels)
        {
            // Raw pixels are read through BitmapData so premultiplied values are compared. A white
            // grain pixel stores red equal to its alpha; a black one stores 0.
            const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (p.x, 0));
            EXPECT_EQ (pixel->getAlpha(), p.alpha) << p.x;
            EXPECT_EQ (pixel->getRed(), p.white ? p.alpha : 0) << p.x;   // premultiplied
        }

        // Scans all 128 × 128 = 16384 pixels for the alpha range and the number of white pixels.
        int whites = 0, lowest = 255, highest = 0;
        for (int y = 0; y < 128; ++y)
        {
            for (int x = 0; x < 128; ++x)
            {
                const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                lowest = std::min (lowest, (int) pixel->getAlpha());
                highest = std::max (highest, (int) pixel->getAlpha());
                whites += pixel->getRed() > 0 ? 1 : 0;
            }
        }

        // Alpha must stay within 63..192, and about half the pixels must be white: 8192 ± 600.
        EXPECT_GE (lowest, 63);
        EXPECT_LE (highest, 192);
        EXPECT_NEAR (whites, 128 * 128 / 2, 600);

        // Identical every time.
        EXPECT_TRUE (orlix::test::sameImages (tile, glass::detail::makeGrainTile()));
    }

    TEST (GlassGrain, OpacityIsCappedAndTheTileAnchoredOnTheArea)
    {
        {
            RecordingContext context (64, 64);
            glass::paintGrain (context.graphics(), { 3.7f, 5.2f, 50.0f, 40.0f }, 0.5f);

            const auto fills = context.select ([] (const RecordingContext::Op& op) { return op.isFill(); });
            ASSERT_EQ (fills.size(), 1u);
            ASSERT_TRUE (fills[0].fill.isTiledImage());
            // A requested 0.5 is capped to about 0.012. The tolerance of half an alpha step allows
            // for byte storage.
            EXPECT_NEAR (fills[0].fill.getOpacity(), 0.012f, 0.5f / 255.0f);   // stored as an alpha byte
            // The tile transform moves to the area's origin with its fraction dropped, 3.7 → 3 and
            // 5.2 → 5, so the pattern lands on whole pixels.
            EXPECT_FLOAT_EQ (fills[0].fill.transform.getTranslationX(), 3.0f);
            EXPECT_FLOAT_EQ (fills[0].fill.transform.getTranslationY(), 5.0f);
        }

        // A zero width or a zero height must record no op at all.
        for (const auto& area : { juce::Rectangle<float> (0, 0, 0, 10), juce::Rectangle<float> (0, 0, 10, 0) })
        {
            RecordingContext context (16, 16);
            glass::paintGrain (context.graphics(), area, 0.01f);
            EXPECT_TRUE (context.ops().empty());
        }

        // Zero and negative opacities must also record nothing.
        RecordingContext context (16, 16);
        glass::paintGrain (context.graphics(), { 0, 0, 16, 16 }, 0.0f);
        glass::paintGrain (context.graphics(), { 0, 0, 16, 16 }, -1.0f);
        EXPECT_TRUE (context.ops().empty());
    }

    TEST (GlassGrain, GrainBarelyTouchesThePixels)
    {
        const juce::Colour grey (0xff808080);
        RecordingContext context (64, 64, grey);
        // Even at a requested opacity of 1, every pixel must stay within 2 of mid grey. At least
        // one must change, which shows the grain is drawn but faint.
        glass::paintGrain (context.graphics(), { 0, 0, 64, 64 }, 1.0f);

        int changed = 0;
        for (int y = 0; y < 64; ++y)
        {
            for (int x = 0; x < 64; ++x)
            {
                const auto pixel = context.image().getPixelAt (x, y);
                EXPECT_TRUE (near (pixel, grey, 2)) << x << "," << y;
                changed += pixel != grey ? 1 : 0;
            }
        }
        EXPECT_GT (changed, 0);
    }

    //==========================================================================
    TEST (GlassVignette, DarkensCornersButNoMoreThanAlphaPointTwo)
    {
        // Amounts 0.2, 0.6 and 5 must all give the same corners, which shows the darkening stops
        // at 0.2.
        for (const auto amount : { 0.2f, 0.6f, 5.0f })
        {
            RecordingContext context (200, 100, juce::Colours::white);
            glass::paintVignette (context.graphics(), { 0, 0, 200, 100 }, amount);

            // Each amount records exactly four fills.
            EXPECT_EQ (context.select ([] (const RecordingContext::Op& op) { return op.isFill(); }).size(), 4u);

            // On white, 0xcc is 204 = 255 × 0.8, a 20 % darkening at each corner.
            for (const auto& corner : { juce::Point<int> (0, 0), { 199, 0 }, { 0, 99 }, { 199, 99 } })
                EXPECT_TRUE (near (context.image().getPixelAt (corner.x, corner.y), juce::Colour (0xffcccccc), 3))
                    << amount << " at " << corner.toString();

            // The centre must stay exactly white, so the vignette never reaches the middle.
            EXPECT_EQ (context.image().getPixelAt (100, 50), juce::Colours::white);
        }

        RecordingContext weaker (200, 100, juce::Colours::white);
        glass::paintVignette (weaker.graphics(), { 0, 0, 200, 100 }, 0.1f);
        // Amount 0.1 gives 0xe6 = 230 ≈ 255 × 0.9, half the capped darkening.
        EXPECT_TRUE (near (weaker.image().getPixelAt (0, 0), juce::Colour (0xffe6e6e6), 3));

        // A zero amount and empty bounds must both record nothing.
        RecordingContext none (20, 20);
        glass::paintVignette (none.graphics(), { 0, 0, 20, 20 }, 0.0f);
        glass::paintVignette (none.graphics(), {}, 1.0f);
        EXPECT_TRUE (none.ops().empty());
    }

    //==========================================================================
    TEST (GlassBackdrop, WarmGlowSaturatesOnlyWarmAccents)
    {
        // The HSB constructor takes hue in 0..1, so this base has hue 0.02, saturation 0.3 and
        // brightness 0.8.
        const juce::Colour base (0.02f, 0.3f, 0.8f, 1.0f);

        // Cool accents (100..320 degrees) and grey accents leave the base alone.
        for (const auto hueDegrees : { 120.0f, 210.0f, 300.0f })
            EXPECT_EQ (glass::warmGlowColour (juce::Colour (hueDegrees / 360.0f, 0.8f, 0.9f, 1.0f), base), base) << hueDegrees;
        // A grey accent has no hue to pull toward, so the base comes back unchanged.
        EXPECT_EQ (glass::warmGlowColour (juce::Colour (0xff808080), base), base);

        // A red accent pulls the saturation up in its own hue, keeping the base brightness.
        const juce::Colour red (0xffff4a2b);
        const auto warm = glass::warmGlowColour (red, base);
        EXPECT_NEAR (warm.getHue(), red.getHue(), 0.01f);
        EXPECT_GT (warm.getSaturation(), base.getSaturation());
        // The target saturation is the accent's saturation times 1.35, clamped to 1, with the
        // accent's hue and the base's brightness.
        EXPECT_NEAR (warm.getSaturation(), std::min (red.getSaturation() * 1.35f, 1.0f), 0.02f);
        EXPECT_NEAR (warm.getBrightness(), base.getBrightness(), 0.01f);

        // In the 70..100 degree fade the pull weakens.
        const auto yellowish = glass::warmGlowColour (juce::Colour (85.0f / 360.0f, 0.8f, 0.9f, 1.0f), base);
        EXPECT_GT (yellowish.getSaturation(), base.getSaturation());
        EXPECT_LT (yellowish.getSaturation(), warm.getSaturation());
    }

    TEST (GlassBackdrop, IntensityZeroStillDrawsVignetteAndGrain)
    {
        auto style = fullStyle();
        style.vignette = 0.3f;
        style.grain = 0.01f;

        RecordingContext context (200, 120);
        glass::paintBackdrop (context.graphics(), { 0, 0, 200, 120 }, juce::Colour (0xffff4a2b), style, 0.0f);

        const auto fills = context.select ([] (const RecordingContext::Op& op) { return op.isFill(); });
        // At intensity 0 only the vignette and the grain remain. That means four gradient fills,
        // the vignette's four, followed by one tiled-image fill for the grain, in that order.
        ASSERT_EQ (fills.size(), 5u);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (fills[(size_t) i].fill.isGradient());
        EXPECT_TRUE (fills[4].fill.isTiledImage());
    }

    TEST (GlassBackdrop, EveryLayerAtFullIntensity)
    {
        const auto style = fullStyle();

        const juce::Colour accent (0xffff4a2b);
        RecordingContext context (200, 120, juce::Colours::black);
        glass::paintBackdrop (context.graphics(), { 0, 0, 200, 120 }, accent, style, 2.0f);   // clamps to 1

        const auto fills = context.select ([] (const RecordingContext::Op& op) { return op.isFill(); });
        ASSERT_EQ (fills.size(), 5u);   // wash, glow, core, side glow, floor glow; no vignette or grain
        // The wash is the accent at alpha 0.5 × 255 = 127.5, stored as 128.
        EXPECT_EQ (fills[0].colour(), accent.withAlpha ((juce::uint8) 128));

        // The core is confined to its square around the glow centre (60, 24), side 0.44 * 200.
        EXPECT_TRUE (fills[2].bounds.toNearestInt() == juce::Rectangle<int> (16, 0, 88, 68)) << fills[2].bounds.toString();

        // The floor glow covers the lowest 38 %.
        EXPECT_NEAR (fills[4].bounds.getY(), 0.62f * 120.0f, 0.01f);

        // Glow centre is brighter than a far corner.
        EXPECT_GT (context.image().getPixelAt (60, 24).getBrightness(), context.image().getPixelAt (199, 0).getBrightness());

        // Empty bounds must record nothing, even with every layer enabled.
        RecordingContext empty (20, 20);
        glass::paintBackdrop (empty.graphics(), {}, accent, style, 1.0f);
        EXPECT_TRUE (empty.ops().empty());
    }
}
