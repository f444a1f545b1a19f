#pragma once

// A component drawn once into an image and then shown from it, as the
// framework's setBufferedToImage does, but shown by blending the image's
// rows four pixels at a time where the window's pixels map one to one onto
// it (the common case); anywhere else, or while the component is faded, the
// framework draws the image as it would.  For a translucent panel over a
// view whose strips are repainted many times a second.
//
// Message thread.  Set with Component::setCachedComponentImage; the
// component owns it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom3::ui
{
    class ComponentImageCache : public juce::CachedComponentImage
    {
    public:
        explicit ComponentImageCache (juce::Component& owner) noexcept : owner (owner) {}

        void paint (juce::Graphics& g) override;
        bool invalidateAll() override                             { validArea.clear(); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { validArea.subtract (area); return true; }
        void releaseResources() override                          { image = {}; }

        // The image the component was last drawn into (for tests).
        const juce::Image& getImage() const noexcept { return image; }

    private:
        juce::Component& owner;
        juce::Image image;
        juce::RectangleList<int> validArea;
    };
}
