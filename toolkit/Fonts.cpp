#include "toolkit/Fonts.h"

#include "toolkit/JuceCompat.h"

namespace loom3::ui
{
    juce::Font makeFont (float height, bool bold)
    {
        return compat::FontOptions{}
                   .withHeight (height)
                   .withStyle (bold ? "Bold" : "Regular")
                   .makeFont();
    }
}
