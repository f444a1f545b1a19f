/*
 * Paints the toolkit's layered glass surfaces and the dark card body, and wraps disabled painting
 * in a fade. Both surface painters build the rounded body path once, fill it with a vertical
 * gradient, then reuse it as a clip so sheens and shades stay inside the rounded corners. A scoped
 * save state restores the clip before the rim is stroked. DisabledFade pairs its saveState and
 * transparency layer in the constructor with the matching end and restore in the destructor, so it
 * must be created before the faded drawing and outlive it.
 */
#include "toolkit/GlassPainters.h"

#include "toolkit/GlassPalette.h"

#include <algorithm>

namespace loom3::glass
{
    namespace
    {
        // Vertical two-colour gradient from `top` at y0 to `bottom` at y1 (at x).
        juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, float x, float y0, float y1)
        {
            // The last argument false makes the gradient linear, not radial; the x of both points
            // is the same, so colour changes only with y.
            return juce::ColourGradient (top, x, y0, bottom, x, y1, false);
        }
    }

    void paintGlassSurface (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                            bool isHighlighted, bool isDown)
    {
        const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        const auto cx = x + w * 0.5f;
        // Clamping keeps short controls pill-shaped: h = 20 with cornerRadius 14 gives r = 10, a
        // full semicircle at each end.
        const auto r = std::min (h * 0.5f, cornerRadius);

        juce::Path body;
        body.addRoundedRectangle (x, y, w, h, r);

        // Shadows are skipped when pressed so the control looks sunk. They are drawn before the
        // body, which then covers all but the offset edges.
        if (! isDown)
        {
            g.setColour (palette::black.withAlpha ((juce::uint8) 0x42));
            g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
            g.setColour (palette::black.withAlpha ((juce::uint8) 0x1a));
            g.fillRoundedRectangle (x - 0.6f, y + 1.4f, std::max (w + 1.2f, 0.0f), std::max (h + 1.2f, 0.0f), r + 0.6f);
        }

        // Pressed darkens the plain control colour. Hover brightens the raised colour by 0.07.
        // Idle uses the raised colour as is.
        const auto top = isDown ? palette::control.darker (0.1f)
                                : (isHighlighted ? palette::controlRaised.brighter (0.07f) : palette::controlRaised);
        const auto bottom = isDown ? palette::control.darker (0.02f) : palette::control.darker (0.1f);
        g.setGradientFill (verticalGradient (top, bottom, cx, y, y + h));
        g.fillPath (body);

        {
            // The saved state undoes the clip at the end of this block, so the rim below is not
            // trimmed by it.
            juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (body);

            if (isDown)
            {
                // The extra stop sits at 0.45 of the gradient's own length. With h = 20 the shade
                // spans y to y + 9, and the stop falls at y + 4.05.
                auto shade = verticalGradient (palette::black.withAlpha ((juce::uint8) 0x4c),
                                               palette::black.withAlpha ((juce::uint8) 0),
                                               cx, y, y + std::max (0.45f * h, 0.0f));
                shade.addColour (0.45, palette::black.withAlpha ((juce::uint8) 0x1f));
                g.setGradientFill (shade);
                g.fillRect (x, y, w, 0.45f * h);

                // A faint light strip along the bottom 1.2 px of the pressed body.
                g.setColour (palette::white.withAlpha ((juce::uint8) 0x0d));
                g.fillRect (x, y + h - 1.2f, w, 1.2f);
            }
            else
            {
                // A one-pixel highlight line, inset 1 px each side and 0.8 px from the top. At
                // 0.16 its alpha byte is 41, from 40.8 rounded; at 0.11 it is 28.
                g.setColour (withAlphaFraction (palette::white, isHighlighted ? 0.16f : 0.11f));
                g.fillRect (x + 1.0f, y + 0.8f, std::max (w - 2.0f, 0.0f), 1.0f);

                g.setGradientFill (verticalGradient (withAlphaFraction (palette::white, isHighlighted ? 0.07f : 0.05f),
                                                     palette::white.withAlpha ((juce::uint8) 0),
                                                     cx, y, y + std::max (0.38f * h, 0.0f)));
                g.fillRect (x, y, w, 0.38f * h);
            }
        }

        // The 1 px rim is inset 0.4 px, and its radius is reduced by the same amount so it stays
        // concentric with the body.
        g.setColour (palette::outline.withAlpha ((juce::uint8) 0xf2));
        g.drawRoundedRectangle (x + 0.4f, y + 0.4f, std::max (w - 0.8f, 0.0f), std::max (h - 0.8f, 0.0f), r - 0.4f, 1.0f);
    }

    void paintAccentSurface (juce::Graphics& g, juce::Rectangle<float> bounds,
                             juce::Colour accent, juce::Colour accentBright,
                             float cornerRadius, bool isDown)
    {
        const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        const auto cx = x + w * 0.5f;
        const auto r = std::min (h * 0.5f, cornerRadius);

        if (! isDown)
        {
            g.setColour (palette::black.withAlpha ((juce::uint8) 0x38));
            g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
        }

        // An outer glow 1.8 px larger on every side, with its radius grown by the same amount. It
        // is drawn whether pressed or not.
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        g.fillRoundedRectangle (x - 1.8f, y - 1.8f, std::max (w + 3.6f, 0.0f), std::max (h + 3.6f, 0.0f), r + 1.8f);

        juce::Path body;
        body.addRoundedRectangle (x, y, w, h, r);

        const auto top = isDown ? accentBright.darker (0.08f) : accentBright.brighter (0.18f);
        const auto bottom = isDown ? accent.darker (0.25f) : accent.darker (0.15f);
        g.setGradientFill (verticalGradient (top, bottom, cx, y, y + h));
        g.fillPath (body);

        {
            juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (body);

            // The sheen covers the top 55 % of the body, with a mid stop at 0.38 of that span.
            // With h = 24 the sheen is 13.2 px and the stop falls about 5 px down.
            const auto sheenHeight = std::max (0.55f * h, 0.0f);
            auto sheen = verticalGradient (withAlphaFraction (palette::white, isDown ? 0.18f : 0.42f),
                                           palette::white.withAlpha ((juce::uint8) 0),
                                           cx, y, y + sheenHeight);
            sheen.addColour (0.38, withAlphaFraction (palette::white, isDown ? 0.1f : 0.22f));
            g.setGradientFill (sheen);
            g.fillRect (x, y, w, sheenHeight);

            // The lower light fills the bottom 24 % and fades in downward. With h = 25 it starts
            // 19 px below the top.
            const auto lowerTop = y + h - 0.24f * h;
            g.setGradientFill (verticalGradient (palette::white.withAlpha ((juce::uint8) 0),
                                                 palette::white.withAlpha ((juce::uint8) 0x2e),
                                                 cx, lowerTop, y + h));
            g.fillRect (x, lowerTop, w, 0.24f * h);

            g.setColour (accent.darker (0.55f).withAlpha ((juce::uint8) 0x73));
            g.fillRect (x, y + h - 1.4f, w, 1.4f);

            // The pressed shade is drawn last inside the clip, so it also darkens the sheen and
            // lower light beneath it.
            if (isDown)
            {
                const auto deep = accent.darker (0.62f);
                auto shade = verticalGradient (deep.withAlpha ((juce::uint8) 0x6b), deep.withAlpha ((juce::uint8) 0),
                                               cx, y, y + std::max (0.48f * h, 0.0f));
                shade.addColour (0.45, deep.withAlpha ((juce::uint8) 0x29));
                g.setGradientFill (shade);
                g.fillRect (x, y, w, 0.48f * h);
            }
        }

        // The rim is inset 0.9 px for its 1.1 px stroke. Its alpha is 0.3 when pressed and 0.6
        // otherwise.
        g.setColour (withAlphaFraction (accentBright.brighter (0.35f), isDown ? 0.3f : 0.6f));
        g.drawRoundedRectangle (x + 0.9f, y + 0.9f, std::max (w - 1.8f, 0.0f), std::max (h - 1.8f, 0.0f), r - 0.9f, 1.1f);
    }

    void fillCardBody (juce::Graphics& g, const juce::Path& card, float top, float bottom)
    {
        constexpr juce::uint8 bodyAlpha = 0xfb;

        // Both ends use the same alpha. The gradient runs between the given top and bottom, not
        // the path's own bounds.
        g.setGradientFill (juce::ColourGradient::vertical (palette::popup.brighter (0.05f).withAlpha (bodyAlpha), top,
                                                           palette::panel.withAlpha (bodyAlpha), bottom));
        g.fillPath (card);
    }

    DisabledFade::DisabledFade (juce::Graphics& g, juce::Component& component)
        : graphics (g), faded (! component.isEnabled())
    {
        if (faded)
        {
            graphics.saveState();
            graphics.beginTransparencyLayer (disabledOpacity);
        }
    }

    DisabledFade::~DisabledFade()
    {
        if (faded)
        {
            // The layer is ended before the state is restored, the reverse of the constructor's
            // order.
            graphics.endTransparencyLayer();
            graphics.restoreState();
        }
    }
}
