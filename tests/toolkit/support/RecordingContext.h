#pragma once

// Test-only graphics context: records every drawing call (fills with the fill
// in force, images, glyphs, transparency layers, transforms, state saves) and
// forwards it to the software renderer of an image, so a test can assert both
// what was drawn and the resulting pixels.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orlix::test
{
    class RecordingContext : public juce::LowLevelGraphicsContext
    {
    public:
        enum class Kind
        {
            fillRect,        // also fillAll and rectangle lists
            fillPath,        // shapes, strokes and lines end up here
            drawImage,
            drawGlyph,
            drawLine,
            beginLayer,
            endLayer,
            saveState,
            restoreState,
            setOrigin,
            addTransform,
            clipToPath,
            clipToRectangle
        };

        struct Op
        {
            Kind kind;
            juce::FillType fill;                 // fill in force (with its opacity) for fills and glyphs
            juce::Rectangle<float> bounds;       // shape / rectangle / image bounds in the caller's coordinates
            juce::Path path;                     // for fillPath and clipToPath
            juce::AffineTransform transform;     // for fillPath, drawImage, drawGlyph, addTransform
            juce::Font font { 1.0f };            // for drawGlyph
            int glyph = 0;                       // for drawGlyph
            juce::Image image;                   // for drawImage
            float opacity = 1.0f;                // for beginLayer
            int layerDepth = 0;                  // transparency layers open when the op ran

            bool isFill() const noexcept { return kind == Kind::fillRect || kind == Kind::fillPath || kind == Kind::drawLine; }
            bool hasColour() const noexcept { return isFill() && fill.isColour(); }
            juce::Colour colour() const { return fill.colour; }   // the fill's opacity is its colour's alpha
        };

        // Records into a fresh, cleared ARGB image of the given size (or paints
        // over `background` when it is opaque).
        explicit RecordingContext (int width, int height, juce::Colour background = juce::Colours::transparentBlack);
        ~RecordingContext() override;

        juce::Graphics& graphics() noexcept { return *g; }
        const juce::Image& image() const noexcept { return target; }
        const std::vector<Op>& ops() const noexcept { return recorded; }
        void clearOps() { recorded.clear(); }

        std::vector<Op> select (const std::function<bool (const Op&)>& predicate) const;
        std::vector<Op> fillsOfColour (juce::Colour colour) const;
        int count (Kind kind) const;
        std::vector<float> layerOpacities() const;
        int glyphCount() const { return count (Kind::drawGlyph); }

        //======================================================================
        bool isVectorDevice() const override;
        void setOrigin (juce::Point<int>) override;
        void addTransform (const juce::AffineTransform&) override;
        float getPhysicalPixelScaleFactor() override;
        bool clipToRectangle (const juce::Rectangle<int>&) override;
        bool clipToRectangleList (const juce::RectangleList<int>&) override;
        void excludeClipRectangle (const juce::Rectangle<int>&) override;
        void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
        void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
        bool clipRegionIntersects (const juce::Rectangle<int>&) override;
        juce::Rectangle<int> getClipBounds() const override;
        bool isClipEmpty() const override;
        void saveState() override;
        void restoreState() override;
        void beginTransparencyLayer (float opacity) override;
        void endTransparencyLayer() override;
        void setFill (const juce::FillType&) override;
        void setOpacity (float) override;
        void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;
        void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
        void fillRect (const juce::Rectangle<float>&) override;
        void fillRectList (const juce::RectangleList<float>&) override;
        void fillPath (const juce::Path&, const juce::AffineTransform&) override;
        void drawImage (const juce::Image&, const juce::AffineTransform&) override;
        void drawLine (const juce::Line<float>&) override;
        void setFont (const juce::Font&) override;
        const juce::Font& getFont() override;
        void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    private:
        Op& add (Kind kind);

        juce::Image target;
        std::unique_ptr<juce::LowLevelGraphicsContext> inner;
        std::unique_ptr<juce::Graphics> g;
        std::vector<Op> recorded;

        // The fill and layer depth follow the renderer's saved states.
        struct State { juce::FillType fill; int layerDepth = 0; };
        std::vector<State> stack { State{} };
    };

    // Two images of the same size hold the same pixels, byte for byte.
    bool sameImages (const juce::Image& a, const juce::Image& b);

    // The largest difference of any premultiplied channel (alpha too) between
    // two images of the same size: faint pixels compare by what they add, not
    // by their unpremultiplied colour.
    int largestChannelDifference (const juce::Image& a, const juce::Image& b);

    // Every channel of `actual` (alpha too) within `tolerance` of `expected`.
    testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance);
}
