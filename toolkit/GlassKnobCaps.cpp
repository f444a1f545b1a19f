// The knob-cap image cache of the glass look-and-feel: caps are rendered once
// per (diameter, quantised accent, pixel scale) and then only blitted.

#include "toolkit/GlassLookAndFeel.h"

#include "toolkit/GlassGeometry.h"
#include "toolkit/GlassPalette.h"
#include "toolkit/JuceCompat.h"

#include <algorithm>
#include <cmath>

namespace loom3::glass
{
    namespace
    {
        // Caps smaller than this are drawn at this diameter, while the cache entry keeps the
        // diameter asked for.
        constexpr int minimumCapDiameter = 8;
    }

    // Small accent changes land on the same key and so reuse the cached caps.
    juce::uint32 GlassLookAndFeel::quantisedColourKey (juce::Colour colour)
    {
        float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
        colour.getHSB (hue, saturation, brightness);

        // Hue is rounded to 24 steps (15 degrees), and saturation and brightness to 16 steps.
        // Example: hue 0.51 rounds to 12/24 = 0.5.
        hue = std::round (hue * 24.0f) / 24.0f;
        saturation = std::round (saturation * 16.0f) / 16.0f;
        brightness = std::round (brightness * 16.0f) / 16.0f;

        // The key is the ARGB of the rebuilt opaque colour; renderKnobCap turns it back into that
        // colour for the tint.
        return juce::Colour (hue, saturation, brightness, (juce::uint8) 0xff).getARGB();
    }

    const juce::Image& GlassLookAndFeel::getKnobImage (int diameter, float scale)
    {
        KnobImageEntry* candidate = nullptr;
        // front() needs knobImages to hold at least one entry.
        KnobImageEntry* leastRecent = &knobImages.front();

        for (auto& entry : knobImages)
        {
            // The first entry with this diameter is used even when its accent or scale differ; it
            // is then re-rendered in place rather than taking another slot.
            if (entry.diameter == diameter)
            {
                candidate = &entry;
                break;
            }

            if (entry.lastUse < leastRecent->lastUse)
                leastRecent = &entry;
        }

        // No entry has this diameter, so the least recently used one is taken over.
        if (candidate == nullptr)
            candidate = leastRecent;

        const auto hit = candidate->diameter == diameter
                      && candidate->colourKey == accentKey
                      && compat::approximatelyEqual (candidate->scale, scale);

        if (! hit)
            renderKnobCap (*candidate, diameter, accentKey, scale);

        // A rising counter records the use order that eviction compares.
        candidate->lastUse = ++knobImageClock;
        // The image belongs to the cache and is replaced when a later call re-renders this entry.
        return candidate->image;
    }

    void GlassLookAndFeel::renderKnobCap (KnobImageEntry& entry, int diameter, juce::uint32 colourKey, float scale) const
    {
        // The key is stored before drawing, so the blank image left by a bad scale is also served
        // from the cache.
        entry.diameter = diameter;
        entry.colourKey = colourKey;
        entry.scale = scale;

        const auto d = (float) std::max (diameter, minimumCapDiameter);
        const auto R = d * 0.5f;
        const auto pad = std::ceil (0.3f * d);
        // Example: d = 40 gives pad 12 and side 64, so at scale 2 the image is 128 pixels square.
        const auto side = d + 2.0f * pad;
        // A scale that is not a positive number leaves a blank one-pixel image
        // (drawing through a degenerate transform would be meaningless).
        const auto drawable = std::isfinite (scale) && scale > 0.0f;
        const auto pixels = drawable ? std::max (1, (int) std::ceil (side * scale)) : 1;
        const auto c = side * 0.5f;
        const auto o = pad;
        const juce::Point<float> centre (c, c);

        juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::NativeImageType());

        if (drawable)
        {
            juce::Graphics g (image);
            // Drawing is in logical units, and the transform maps them onto the image's physical
            // pixels.
            g.addTransform (juce::AffineTransform::scale (scale));

            // Drop shadow.
            {
                const auto radius = 0.9f * pad + R;
                // The shadow sits 11% of the radius below the cap and spreads into the padding.
                const juce::Point<float> shadowCentre (c, c + 0.11f * R);
                juce::ColourGradient shadow (palette::black.withAlpha ((juce::uint8) 0x7a), shadowCentre,
                                             palette::black.withAlpha ((juce::uint8) 0), shadowCentre.translated (radius, 0.0f),
                                             true);
                shadow.addColour (0.6, palette::black.withAlpha ((juce::uint8) 0x52));
                shadow.addColour (0.78, palette::black.withAlpha ((juce::uint8) 0x21));
                shadow.addColour (0.91, palette::black.withAlpha ((juce::uint8) 0x0a));
                g.setGradientFill (shadow);
                g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (shadowCentre));
            }

            // Cap body.
            const juce::Rectangle<float> cap (o, o, d, d);
            {
                juce::ColourGradient body (palette::controlRaised.brighter (0.1f), c, o,
                                           palette::control.darker (0.16f), c, o + d, false);
                body.addColour (0.52, palette::controlRaised.darker (0.03f));
                g.setGradientFill (body);
                g.fillEllipse (cap);
            }

            // Gloss over the upper part.
            {
                juce::Graphics::ScopedSaveState state (g);
                juce::Path clip;
                clip.addEllipse (cap);
                // The gloss is clipped to the cap and fades from faint white at the top to clear
                // 42% of the way down.
                g.reduceClipRegion (clip);
                g.setGradientFill (juce::ColourGradient (palette::white.withAlpha ((juce::uint8) 0x11), c, o,
                                                         palette::white.withAlpha ((juce::uint8) 0), c, o + std::max (0.42f * d, 0.0f),
                                                         false));
                g.fillRect (o, o, d, 0.42f * d);
            }

            // Inner ring.
            {
                const auto inset = 0.055f * R;
                const auto innerSide = std::max (d - 0.11f * R, 0.0f);
                g.setColour (palette::black.withAlpha ((juce::uint8) 0x1a));
                g.drawEllipse (o + inset, o + inset, innerSide, innerSide, std::max (0.11f * R, 1.0f));
            }

            // Edge ring.
            g.setColour (palette::outline.withAlpha ((juce::uint8) 0xf2));
            // Inset by half a pixel so the 1.1-wide ring stays on the cap's edge.
            g.drawEllipse (o + 0.5f, o + 0.5f, std::max (d - 1.0f, 0.0f), std::max (d - 1.0f, 0.0f), 1.1f);

            // Lower shade.
            strokeArc (g, centre, R - 0.8f, juce::MathConstants<float>::pi - 1.15f,
                       juce::MathConstants<float>::pi + 1.15f, palette::black.withAlpha ((juce::uint8) 0x57), roundStroke (1.2f));

            // Highlight, tinted with the quantised accent.
            {
                const juce::Colour key (colourKey);
                // A pale tint: the key's hue at 16% of its saturation, with brightness raised to
                // 0.55 plus 0.4 times its own.
                const juce::Colour tint (key.getHue(), key.getSaturation() * 0.16f,
                                         std::clamp (0.4f * key.getBrightness() + 0.55f, 0.0f, 1.0f), (juce::uint8) 0xff);

                struct HighlightArc { float halfAngle, width, alpha; };
                // Three arcs centred on 12 o'clock, each shorter, thinner and more opaque than the
                // one before. Stacked, they give a highlight strongest at the top.
                static constexpr HighlightArc arcs[] { { 1.45f, 1.6f, 0.12f }, { 1.15f, 1.3f, 0.3f }, { 0.8f, 1.0f, 0.6f } };

                for (const auto& arc : arcs)
                    strokeArc (g, centre, R - 1.0f, -arc.halfAngle, arc.halfAngle,
                               withAlphaFraction (tint, arc.alpha), roundStroke (arc.width));
            }
        }

        entry.image = std::move (image);
    }
}
