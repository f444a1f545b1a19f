#pragma once

// The product's named colours, shared by every view and by the product
// look-and-feel.  All opaque; translucent uses apply their alpha where they
// draw.  Derived entries use the framework's colour arithmetic; the aliases are
// references, so they always equal their source bit for bit.

#include <juce_graphics/juce_graphics.h>

namespace zentrel::ui::theme
{
    inline const juce::Colour windowBackground        { 0xff050608 };
    inline const juce::Colour panelBackground         { 0xff0b0d11 };
    inline const juce::Colour popupBackground         { 0xff14161c };
    inline const juce::Colour controlBackground       { 0xff1b1f26 };
    inline const juce::Colour controlBackgroundRaised { 0xff242933 };
    inline const juce::Colour outline                 { 0xff272c35 };
    inline const juce::Colour outlineBright           = outline.brighter (0.35f);   // 0xff5f6269
    inline const juce::Colour textPrimary             { 0xfff2f5f8 };
    inline const juce::Colour textSecondary           { 0xffc4cad3 };
    inline const juce::Colour textMuted               { 0xff79818c };
    inline const juce::Colour textFaint               { 0xff4e555f };
    inline const juce::Colour textOnAccent            { 0xff0b0d11 };
    inline const juce::Colour accent                  { 0xffff4a2b };
    inline const juce::Colour accentBright            = accent.brighter (0.35f);    // 0xffff7861
    inline const juce::Colour spectrumPale            { 0xffc6d6e4 };
    inline const juce::Colour spectrumBlue            { 0xff86d4f2 };
    inline const juce::Colour& accentFill             = accent;
    inline const juce::Colour& accentLabel            = accentBright;
    inline const juce::Colour& accentGlow             = accentBright;
}
