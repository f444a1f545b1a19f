#pragma once

// The software renderer's current state (transform, clip, fill, target
// image), for the toolkit's own rasterisers, which blend through the
// renderer's own pixel fillers.  Message thread, inside a paint.

#include <juce_graphics/juce_graphics.h>

namespace loom3::ui
{
    namespace detail
    {
        using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
        using SoftwareStackContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SoftwareState>;
        using RectangleListClip = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

        // The renderer keeps its current state in a protected stack; a member
        // pointer named through a derived class is the standard way to reach
        // it from outside without copying it.
        struct SoftwareStateAccess : SoftwareStackContext
        {
            static SoftwareState& current (juce::LowLevelGraphicsSoftwareRenderer& renderer)
            {
                constexpr auto stackMember = &SoftwareStateAccess::stack;
                return *(static_cast<SoftwareStackContext&> (renderer).*stackMember).operator->();
            }
        };

        // The current state of `g` when it draws through the software renderer, else null.
        inline SoftwareState* softwareStateOf (juce::Graphics& g)
        {
            auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
            return renderer != nullptr ? &SoftwareStateAccess::current (*renderer) : nullptr;
        }
    }

    // Whether the clip in force lets every pixel of `area` (in the context's
    // current coordinates) be drawn: true for a paint that redraws all of it,
    // false for one that repaints only some of its parts.  On the software
    // renderer this looks at the clip region itself (a repaint of several
    // separate rectangles has bounds that may cover `area`, but not its
    // pixels); other contexts are asked for their clip bounds.
    bool clipContainsAll (juce::Graphics& g, juce::Rectangle<int> area);

    // Copies an opaque image (RGB, or ARGB whose every pixel has full alpha:
    // the caller's promise) whose pixels map one to one onto the target's,
    // its top left at `position` in g's coordinates (`imageScale` image
    // pixels a unit), row by row into every rectangle of the clip: the pixels
    // g.drawImageAt would give, without its per-pixel walk (an ARGB image
    // into an ARGB target is a copy of whole rows).  Returns false, having
    // drawn nothing, when g is not the software renderer with a clip of
    // rectangles, an opacity below 1, or a transform that does not map the
    // image's pixels onto whole target pixels.
    bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float imageScale);

    // Blends a premultiplied ARGB image over an ARGB target, placed and
    // scaled as copyOpaqueImage places it, into every rectangle of the clip:
    // the pixels g.drawImageAt gives at full opacity, four at a time.
    // Returns false, having drawn nothing, where copyOpaqueImage would, or
    // when either image is not ARGB.
    bool blendImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float imageScale);
}
