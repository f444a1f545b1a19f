#pragma once

// The toolkit's own colours, read only by the glass painters and look-and-feel,
// the tooltip look and the shortcut sheet.  They repeat the product values the
// toolkit needs so that the toolkit stands on its own.  All opaque: every
// translucent use applies its alpha where it draws.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace loom3::glass
{
    namespace palette
    {
        inline const juce::Colour panel         { 0xff0b0d11 };
        inline const juce::Colour outline       { 0xff272c35 };
        inline const juce::Colour textMuted     { 0xff79818c };
        inline const juce::Colour control       { 0xff1b1f26 };
        inline const juce::Colour textPrimary   { 0xfff2f5f8 };
        inline const juce::Colour white         { 0xffffffff };
        inline const juce::Colour black         { 0xff000000 };
        inline const juce::Colour popup         { 0xff14161c };
        inline const juce::Colour controlRaised { 0xff242933 };
        inline const juce::Colour textFaint     { 0xff4e555f };
    }

    // The secondary text of the toolkit's labels, menus, tooltips and the
    // shortcut sheet (the product's secondary text colour).
    inline const juce::Colour secondaryText { 0xffc4cad3 };

    // `colour` with the alpha byte nearest to fraction × 255, the fraction
    // clamped to 0..1 first (ties go to the even byte).
    inline juce::Colour withAlphaFraction (juce::Colour colour, float fraction) noexcept
    {
        const auto clamped = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;
        return colour.withAlpha ((juce::uint8) std::nearbyint (clamped * 255.0f));
    }
}
