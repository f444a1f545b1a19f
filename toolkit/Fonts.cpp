#include "toolkit/Fonts.h"

#include "toolkit/JuceCompat.h"

namespace loom3::ui
{
    juce::Font makeFont (float height, bool bold)
    {
        // Built once, so a repaint does not rebuild the style names.
        static const auto regular = compat::FontOptions{}.withStyle ("Regular");
        static const auto boldFace = compat::FontOptions{}.withStyle ("Bold");

        return (bold ? boldFace : regular).withHeight (height).makeFont();
    }
}
