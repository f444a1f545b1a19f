// An opaque image copied straight into the software renderer's target gives
// the pixels the framework's drawImageAt gives, in every rectangle of a clip
// and in RGB and ARGB targets, and declines whatever it cannot copy one to one.

#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/SoftwareRendererAccess.h"

#include <gtest/gtest.h>

using orlix::test::sameImages;

namespace
{
    // Every pixel is set from its position (red x * 2, green y * 3, blue x + y), so a copy that
    // lands even one pixel off shows up; on this 90 × 70 image the largest values are 178, 207 and
    // 158, all inside a byte, and a Colour built from three bytes is opaque in either format.
    juce::Image opaqueGradient (juce::Image::PixelFormat format = juce::Image::RGB)
    {
        juce::Image image (format, 90, 70, false, juce::SoftwareImageType());

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 2), (juce::uint8) (y * 3), (juce::uint8) (x + y)));

        return image;
    }
}

TEST (CopyOpaqueImage, GivesThePixelsOfDrawImageInEveryRectangleOfTheClip)
{
    // All four pairs of source and target format are covered, including RGB into ARGB and ARGB
    // into RGB.
    for (const auto sourceFormat : { juce::Image::RGB, juce::Image::ARGB })
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto source = opaqueGradient (sourceFormat);

        // Renders the same scene on a fresh target once through copyOpaqueImage and once through
        // drawImageAt, so the two results differ only by the drawing path.
        const auto draw = [&] (bool copy)
        {
            juce::Image target (format, 120, 100, true, juce::SoftwareImageType());
            juce::Graphics g (target);
            g.fillAll (juce::Colour (0x80204060));
            // With origin (9, 4) and position (7, 3) the image lands at device (16, 7) and spans x
            // 16 to 105, y 7 to 76.
            g.setOrigin ({ 9, 4 });

            // Three disjoint rectangles in origin-shifted coordinates: the second reaches past the
            // image's right edge and the third starts left of the target, so each rectangle is cut
            // differently.
            juce::RectangleList<int> clip ({ 0, 0, 40, 30 });
            clip.add ({ 50, 10, 60, 80 });
            clip.add ({ -20, 60, 30, 50 });
            g.reduceClipRegion (clip);

            // Only a translation is in effect and the position is whole, so the copy path must
            // accept it.
            if (copy)
                EXPECT_TRUE (loom3::ui::copyOpaqueImage (g, source, { 7.0f, 3.0f }, 1.0f));
            else
                g.drawImageAt (source, 7, 3);

            return target;
        };

        EXPECT_TRUE (sameImages (draw (true), draw (false)))
            << (sourceFormat == juce::Image::RGB ? "RGB" : "ARGB") << " into " << (format == juce::Image::RGB ? "RGB" : "ARGB");
    }
}

TEST (CopyOpaqueImage, DeclinesWhatItCannotCopyOneToOne)
{
    const auto source = opaqueGradient();
    juce::Image target (juce::Image::ARGB, 120, 100, true, juce::SoftwareImageType());
    const auto untouched = target.createCopy();

    // A fresh Graphics per case keeps one case's state from reaching the next.
    const auto declines = [&] (const std::function<void (juce::Graphics&)>& prepare, juce::Point<float> at, float scale)
    {
        juce::Graphics g (target);
        prepare (g);
        return ! loom3::ui::copyOpaqueImage (g, source, at, scale);
    };

    const auto nothing = [] (juce::Graphics&) {};
    EXPECT_TRUE (declines ([] (juce::Graphics& g) { g.setOpacity (0.5f); }, {}, 1.0f));
    EXPECT_TRUE (declines (nothing, { 0.5f, 0.0f }, 1.0f));                                     // between pixels
    EXPECT_TRUE (declines (nothing, {}, 2.0f));                                                 // not one to one
    EXPECT_TRUE (declines ([] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.2f)); }, {}, 1.0f));
    EXPECT_TRUE (declines ([] (juce::Graphics& g) { juce::Path p; p.addEllipse (0, 0, 50, 50); g.reduceClipRegion (p); }, {}, 1.0f));
    EXPECT_TRUE (sameImages (target, untouched));

    // A 2x display with an image made at 2x: one to one.
    juce::Graphics g (target);
    // With a 2× transform, user point (3, 2) is device (6, 4), so source pixel (10, 5) must land
    // at (16, 9).
    g.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_TRUE (loom3::ui::copyOpaqueImage (g, source, { 3.0f, 2.0f }, 2.0f));
    EXPECT_EQ (target.getPixelAt (6 + 10, 4 + 5), source.getPixelAt (10, 5));

    orlix::test::RecordingContext recording (50, 50);
    EXPECT_FALSE (loom3::ui::copyOpaqueImage (recording.graphics(), source, {}, 1.0f));
}
