/*
 * Paints a component through a cached image held at the display's physical pixel scale. The image
 * is remade whenever its size stops matching, only regions outside `validArea` are repainted into
 * it, and afterwards the whole bounds count as valid. At full alpha with equal scales on both
 * axes, the image goes through a direct blend or copy helper; otherwise, or if that helper shows
 * nothing, it is drawn scaled.
 */
#include "toolkit/ComponentImageCache.h"

#include "toolkit/SoftwareRendererAccess.h"

#include <cmath>

namespace loom3::ui
{
    void ComponentImageCache::paint (juce::Graphics& g)
    {
        // Drawn into the image as the framework's own cache draws: at the
        // display's pixel scale, only what is no longer valid.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        // For example, 200x100 bounds at scale 2 give a 400x200 image; the `jmax` calls below keep
        // an empty component at a 1x1 image.
        const auto imageBounds = bounds * scale;

        // A new image starts with nothing valid, so all of it is painted.
        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                 juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()),
                                 ! owner.isOpaque());
            validArea.clear();
        }

        if (! validArea.containsRectangle (bounds))
        {
            juce::Graphics imageGraphics (image);
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));

            // Excluding each valid rectangle limits painting to the stale regions only.
            for (const auto& valid : validArea)
                context.excludeClipRectangle (valid);

            // A transparent image is first cleared over the stale area, so old pixels do not show
            // through new translucent ones; the fill is then set back to black.
            if (! owner.isOpaque())
            {
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (bounds, true);
                context.setFill (juce::Colours::black);
            }

            owner.paintEntireComponent (imageGraphics, true);
        }

        // The whole bounds stay valid until something outside this method changes `validArea`.
        validArea = bounds;

        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));

        const auto imageScale = (float) image.getWidth() / (float) juce::jmax (1, bounds.getWidth());

        // The fast path needs full alpha and the same image-to-bounds ratio on both axes, for
        // example 2.0 and 2.0.
        if (owner.getAlpha() >= 1.0f && std::abs ((float) image.getHeight() / (float) juce::jmax (1, bounds.getHeight()) - imageScale) < 1.0e-5f)
        {
            const auto shown = image.getFormat() == juce::Image::ARGB ? blendImage (g, image, {}, imageScale)
                                                                      : copyOpaqueImage (g, image, {}, imageScale);
            if (shown)
                return;
        }

        // Falls back to scaling the image down to the bounds: 400x200 onto 200x100 gives 0.5 on
        // each axis.
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                                     (float) bounds.getHeight() / (float) image.getHeight()), false);
    }
}
