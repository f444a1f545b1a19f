#include "toolkit/SoftwareRendererAccess.h"

#include <cmath>
#include <cstring>

namespace loom3::ui
{
    bool clipContainsAll (juce::Graphics& g, juce::Rectangle<int> area)
    {
        auto* state = detail::softwareStateOf (g);

        if (state == nullptr)
            return g.getInternalContext().getClipBounds().contains (area);

        if (state->clip == nullptr)
            return area.isEmpty();

        const auto& transform = state->transform;
        const auto deviceArea = transform.isOnlyTranslated ? area + transform.offset
                                                           : area.toFloat().transformedBy (transform.getTransform()).getSmallestIntegerContainer();

        if (auto* rectangles = dynamic_cast<detail::RectangleListClip*> (state->clip.get()))
            return rectangles->clip.containsRectangle (deviceArea);

        return false;
    }

    bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float imageScale)
    {
        auto* state = detail::softwareStateOf (g);

        if (state == nullptr || ! image.isValid() || image.getFormat() != juce::Image::RGB)
            return false;

        auto* rectangles = dynamic_cast<detail::RectangleListClip*> (state->clip.get());
        const auto t = state->transform.getTransform();
        const auto targetFormat = state->image.getFormat();

        if (rectangles == nullptr || state->fillType.getOpacity() < 1.0f || ! state->fillType.isColour()
            || (targetFormat != juce::Image::RGB && targetFormat != juce::Image::ARGB)
            || t.mat01 != 0.0f || t.mat10 != 0.0f || std::abs (t.mat00 - imageScale) > 1.0e-5f
            || std::abs (t.mat11 - imageScale) > 1.0e-5f)
            return false;

        const auto originX = position.x * imageScale + t.mat02, originY = position.y * imageScale + t.mat12;
        const auto dx = (int) std::round (originX), dy = (int) std::round (originY);

        if (std::abs (originX - (float) dx) > 1.0e-3f || std::abs (originY - (float) dy) > 1.0e-3f)
            return false;

        const auto placed = image.getBounds() + juce::Point<int> (dx, dy);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);

        for (const auto& clip : rectangles->clip)
        {
            const auto area = clip.getIntersection (placed).getIntersection (state->image.getBounds());

            for (auto y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto* from = source.getPixelPointer (area.getX() - dx, y - dy);
                auto* to = target.getPixelPointer (area.getX(), y);

                if (targetFormat == juce::Image::RGB && target.pixelStride == 3 && source.pixelStride == 3)
                {
                    std::memcpy (to, from, (size_t) area.getWidth() * 3);
                    continue;
                }

                for (int x = 0; x < area.getWidth(); ++x, from += source.pixelStride, to += target.pixelStride)
                {
                    if (targetFormat == juce::Image::RGB)
                        reinterpret_cast<juce::PixelRGB*> (to)->set (*reinterpret_cast<const juce::PixelRGB*> (from));
                    else
                        reinterpret_cast<juce::PixelARGB*> (to)->set (*reinterpret_cast<const juce::PixelRGB*> (from));
                }
            }
        }

        return true;
    }
}
