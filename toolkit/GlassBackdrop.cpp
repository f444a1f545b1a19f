/*
 * Paints the editor backdrop as stacked layers. paintBackdrop draws, all scaled by intensity: a
 * flat accent wash; a large radial glow and a small core at a chosen centre; a hue-rotated side
 * glow near the bottom left; and a glow rising from the bottom edge. It then always adds the
 * corner vignette and the grain on top. Glow colours start from a lifted copy of the accent and
 * pass through warmGlowColour, so warm accents gain saturation. The grain is a 128-pixel tile
 * rebuilt on each call from a fixed-seed generator, so it never changes.
 */
#include "toolkit/GlassBackdrop.h"

#include "toolkit/GlassPalette.h"

#include <algorithm>
#include <cmath>

namespace loom3::glass
{
    namespace
    {
        // Side of the square grain tile in pixels, followed by the caps that paintGrain and
        // paintVignette put on their strengths.
        constexpr int grainTileSize = 128;
        constexpr float maxGrainOpacity = 0.012f;
        constexpr float maxVignetteAlpha = 0.2f;

        // 48-bit linear congruential generator (the framework's juce::Random
        // recurrence), always started from the same seed so the grain never changes.
        class GrainGenerator
        {
        public:
            juce::uint32 next() noexcept
            {
                // The mask keeps the seed to 48 bits, and the result is the top 32 of those bits.
                seed = (seed * 0x5DEECE66Dull + 11) & 0xffffffffffffull;
                return (juce::uint32) (seed >> 16);
            }

            // Uniform in 0..1, kept just below 1.
            float nextUnit() noexcept
            {
                // Dividing by 2^32 gives 0..1, but the float conversion can round up: 0xffffffff
                // yields 1.0f, so the result is clamped to the largest float below 1.
                const auto u = (float) ((double) next() / 4294967296.0);
                return std::min (u, std::nextafter (1.0f, 0.0f));
            }

        private:
            // A fixed starting seed, so every tile holds the same specks.
            juce::uint64 seed = 0x4D3147524E31ull;
        };

        juce::Colour mixTowards (juce::Colour from, juce::Colour to, float proportion)
        {
            return from.interpolatedWith (to, proportion);
        }

        // Radial gradient centred on `centre` reaching `radius`, starting from `inner`.
        juce::ColourGradient radialGradient (juce::Point<float> centre, float radius, juce::Colour inner, juce::Colour outer)
        {
            // The second point lies `radius` to the right of the centre, which sets the radial
            // gradient's radius.
            return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
        }

        void fillAreaWith (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
        {
            g.setGradientFill (gradient);
            g.fillRect (area);
        }
    }

    namespace detail
    {
        juce::Image makeGrainTile()
        {
            juce::Image tile (juce::Image::ARGB, grainTileSize, grainTileSize, true);
            GrainGenerator random;

            const juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < grainTileSize; ++y)
            {
                for (int x = 0; x < grainTileSize; ++x)
                {
                    // One generator bit picks a white or a black speck.
                    const auto white = (random.next() & (1u << 30)) != 0;
                    const auto u1 = random.nextUnit();
                    const auto u2 = random.nextUnit();
                    // u1 + u2 lies in 0..2, so alpha runs from 64 (0.25) to 191 (0.75). Values
                    // near 128 are most common, since the sum of two uniforms peaks in the middle.
                    const auto alpha = (juce::uint8) std::lround (255.0f * (0.25f + (u1 + u2) * 0.25f));
                    const auto level = white ? alpha : (juce::uint8) 0;

                    // Premultiplied: a white speck's channels equal its alpha.
                    auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                    pixel->setARGB (alpha, level, level, level);
                }
            }

            return tile;
        }
    }

    void paintGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
    {
        // The negated comparison also rejects a NaN opacity.
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || ! (opacity > 0.0f))
            return;

        const auto tile = detail::makeGrainTile();

        juce::Graphics::ScopedSaveState state (g);
        // The tile origin is pinned to the area's top-left, rounded down to whole pixels, so the
        // pattern moves with the area and stays pixel-aligned.
        g.setFillType (juce::FillType (tile, juce::AffineTransform::translation (std::floor (area.getX()),
                                                                                 std::floor (area.getY()))));
        g.setOpacity (std::min (opacity, maxGrainOpacity));
        g.fillRect (area);
    }

    void paintVignette (juce::Graphics& g, juce::Rectangle<float> area, float amount)
    {
        if (area.isEmpty() || ! (amount > 0.0f))
            return;

        // The amount is clamped to 0..1 and then capped at 0.2, so any amount of 0.2 or more gives
        // the same darkness.
        const auto a = std::min (maxVignetteAlpha, std::clamp (amount, 0.0f, 1.0f));
        const auto halfDiagonal = 0.5f * std::hypot (area.getWidth(), area.getHeight());
        // Example: a 400 x 300 area has a half diagonal of 250, so each corner shade reaches 100
        // pixels.
        const auto radius = 0.4f * halfDiagonal;
        const auto centre = area.getCentre();

        const juce::Point<float> corners[] { area.getTopLeft(), area.getTopRight(),
                                             area.getBottomLeft(), area.getBottomRight() };

        for (const auto corner : corners)
        {
            // A square of side 2 * radius centred on the corner and cut to the area, so only the
            // quarter inside the area is filled.
            const auto square = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (corner)
                                    .getIntersection (area);
            if (square.isEmpty())
                continue;

            // The gradient ends 0.4 of the way from the corner to the centre, which is exactly
            // `radius`. The shade therefore fades out inside the square, and the square's far
            // corner stays transparent.
            juce::ColourGradient shade (withAlphaFraction (palette::black, a), corner,
                                        palette::black.withAlpha ((juce::uint8) 0), corner + (centre - corner) * 0.4f,
                                        true);
            shade.addColour (0.4, withAlphaFraction (palette::black, 0.42f * a));
            shade.addColour (0.7, withAlphaFraction (palette::black, 0.12f * a));
            fillAreaWith (g, shade, square);
        }
    }

    juce::Colour warmGlowColour (juce::Colour accent, juce::Colour base)
    {
        const auto hueDegrees = accent.getHue() * 360.0f;

        float weight = 0.0f;
        // Weight by hue: 1 up to 70 degrees, falling linearly to 0 at 100, 0 from 100 to 320, then
        // rising to 1 at 360. Example: 85 degrees gives 0.5.
        if (hueDegrees <= 70.0f)
            weight = 1.0f;
        else if (hueDegrees < 100.0f)
            weight = 1.0f - (hueDegrees - 70.0f) / 30.0f;
        else if (hueDegrees > 320.0f)
            weight = (hueDegrees - 320.0f) / 40.0f;

        const auto accentSaturation = accent.getSaturation();
        // Greyish accents count less: a saturation of 0.25 or more gives the full weight, and 0.1
        // gives 0.4 of it.
        const auto f = std::min (4.0f * accentSaturation, 1.0f) * weight;

        if (f <= 0.0f)
            return base;

        const auto baseSaturation = base.getSaturation();
        const auto s = std::clamp (std::max (baseSaturation, accentSaturation) * 1.35f, 0.0f, 1.0f);
        // Any positive weight takes the accent's hue outright. Only the saturation is blended,
        // from base's towards s by f, with base's brightness and full alpha.
        return juce::Colour (accent.getHue(), baseSaturation + (s - baseSaturation) * f,
                             base.getBrightness(), (juce::uint8) 0xff);
    }

    void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent,
                        const BackdropStyle& style, float intensity)
    {
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        if (w <= 0.0f || h <= 0.0f)
            return;

        const auto I = std::clamp (intensity, 0.0f, 1.0f);
        // M, the longer side, sizes every glow radius.
        const auto M = std::max (w, h);

        if (I > 0.0f)
        {
            // The lifted accent has its brightness raised by 1.55 and capped at 1; mix then moves
            // it 40% towards a brighter accent.
            const auto lift = accent.withBrightness (std::min (1.55f * accent.getBrightness(), 1.0f));
            const auto mix = mixTowards (lift, accent.brighter (0.4f), 0.4f);
            const auto glowTint = warmGlowColour (accent, mix);
            const auto transparentTint = glowTint.withAlpha ((juce::uint8) 0);

            if (style.wash > 0.0f)
            {
                g.setColour (withAlphaFraction (accent, I * style.wash));
                g.fillRect (area);
            }

            const juce::Point<float> glowCentre (x + w * style.glowX, y + h * style.glowY);

            if (style.glow > 0.0f)
            {
                const auto glow = style.glow;
                // Example: with M = 800 the glow radius is 680 pixels, and the stop at 0.7 makes
                // it fully transparent beyond 476.
                auto gradient = radialGradient (glowCentre, 0.85f * M, withAlphaFraction (mix, I * glow), transparentTint);
                gradient.addColour (0.18, withAlphaFraction (mixTowards (mix, glowTint, 0.3f), 0.62f * glow * I));
                gradient.addColour (0.36, withAlphaFraction (mixTowards (mix, glowTint, 0.7f), 0.3f * glow * I));
                // The outer stop's alpha is capped at 0.02 times intensity, however strong the
                // glow.
                gradient.addColour (0.55, withAlphaFraction (glowTint, std::min (0.02f, glow) * I));
                gradient.addColour (0.7, transparentTint);
                fillAreaWith (g, gradient, area);
            }

            if (style.core > 0.0f)
            {
                const auto core = style.core;
                auto gradient = radialGradient (glowCentre, 0.22f * M, withAlphaFraction (mix, I * core), transparentTint);
                gradient.addColour (0.3, withAlphaFraction (mixTowards (mix, glowTint, 0.25f), 0.6f * core * I));
                gradient.addColour (0.6, withAlphaFraction (mixTowards (mix, glowTint, 0.65f), 0.22f * core * I));
                gradient.addColour (0.85, withAlphaFraction (glowTint, 0.06f * core * I));

                // Filled only within a square as wide as the core gradient's diameter (0.44 M),
                // cut to the area, because the gradient is transparent beyond it.
                const auto square = juce::Rectangle<float> (0.44f * M, 0.44f * M).withCentre (glowCentre)
                                        .getIntersection (area);
                if (! square.isEmpty())
                    fillAreaWith (g, gradient, square);
            }

            if (style.sideGlow > 0.0f)
            {
                const auto rotated = [shift = style.sideHueShift] (juce::Colour c)
                {
                    auto hue = c.getHue() + shift;
                    // Wraps the hue into 0..1 for shifts of either sign: 0.9 + 0.2 gives 0.1, and
                    // 0.1 - 0.3 gives 0.8.
                    hue -= std::floor (hue);
                    return juce::Colour (hue, c.getSaturation(), c.getBrightness(), (juce::uint8) 0xff);
                };

                const auto sideMix = rotated (mix);
                const auto sideTint = warmGlowColour (rotated (accent), sideMix);
                const auto side = style.sideGlow;

                // Centred a quarter of the way across and 12% of the height above the bottom,
                // reaching 0.6 M.
                auto gradient = radialGradient ({ x + 0.24f * w, y + h - 0.12f * h }, 0.6f * M,
                                                withAlphaFraction (sideMix, I * side), sideTint.withAlpha ((juce::uint8) 0));
                gradient.addColour (0.3, withAlphaFraction (mixTowards (sideMix, sideTint, 0.4f), 0.42f * side * I));
                gradient.addColour (0.55, withAlphaFraction (sideTint, std::min (0.015f, side) * I));
                gradient.addColour (0.7, sideTint.withAlpha ((juce::uint8) 0));
                fillAreaWith (g, gradient, area);
            }

            if (style.floorGlow > 0.0f)
            {
                const auto floor = style.floorGlow;
                const auto cx = x + 0.5f * w;
                // A vertical linear gradient, transparent at 62% of the height and strongest at
                // the bottom edge; it fills only that bottom 38% band.
                juce::ColourGradient gradient (transparentTint, cx, y + h - 0.38f * h,
                                               withAlphaFraction (mix, I * floor), cx, y + h, false);
                gradient.addColour (0.3, withAlphaFraction (glowTint, 0.09f * floor * I));
                gradient.addColour (0.55, withAlphaFraction (mixTowards (mix, glowTint, 0.55f), 0.28f * floor * I));
                gradient.addColour (0.8, withAlphaFraction (mixTowards (mix, glowTint, 0.2f), 0.62f * floor * I));
                fillAreaWith (g, gradient, { x, y + 0.62f * h, w, 0.38f * h });
            }
        }

        // The vignette and grain come last and ignore intensity, so they still appear when the
        // accent layers are off.
        paintVignette (g, area, style.vignette);
        paintGrain (g, area, style.grain);
    }
}
