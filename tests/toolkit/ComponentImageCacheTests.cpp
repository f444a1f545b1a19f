// A component shown from its own image looks exactly as the framework's
// buffered component does, over any background, in a clip of several
// rectangles, at 1x and 2x, opaque or translucent, faded or not; and it is
// drawn into its image again only where it was repainted.

#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/ComponentImageCache.h"

#include <gtest/gtest.h>

using orlix::test::sameImages;

namespace
{
    // A glassy panel: a translucent rounded fill, an outline, text and a
    // child with its own translucent content.
    struct Panel : juce::Component
    {
        // A child whose translucent ellipse has to appear in the panel's image exactly as in the
        // buffered one.
        struct Knob : juce::Component
        {
            void paint (juce::Graphics& g) override
            {
                g.setColour (juce::Colour (0xa0e07030));
                g.fillEllipse (getLocalBounds().toFloat().reduced (2.5f));
            }
        };

        Knob knob;
        // Counts paint calls, so the second test can tell when the panel was drawn again rather
        // than shown from its image.
        int paints = 0;

        Panel()
        {
            addAndMakeVisible (knob);
            knob.setBounds (60, 20, 37, 37);
        }

        void paint (juce::Graphics& g) override
        {
            ++paints;

            // In the opaque case every pixel is filled first, which setOpaque promises the
            // framework.
            if (isOpaque())
                g.fillAll (juce::Colour (0xff202428));

            // A 1.5 inset keeps the 1.2-wide outline inside the bounds and off whole-pixel
            // positions.
            const auto area = getLocalBounds().toFloat().reduced (1.5f);
            g.setColour (juce::Colour (0xc81a1d24));
            g.fillRoundedRectangle (area, 9.0f);
            g.setColour (juce::Colour (0x40ffffff));
            g.drawRoundedRectangle (area, 9.0f, 1.2f);
            g.setColour (juce::Colours::white);
            g.setFont (13.0f);
            g.drawText ("BAND 3", 10, 6, 80, 14, juce::Justification::left);
        }
    };

    struct Scene : juce::Component
    {
        Panel panel;

        Scene()
        {
            addAndMakeVisible (panel);
            panel.setBounds (23, 31, 157, 83);
            setSize (220, 140);
        }

        // The fixed seed 11 gives both scenes the same background; every other 5-pixel column has
        // alpha 180, so the background is itself partly see-through over the cleared image.
        void paint (juce::Graphics& g) override
        {
            juce::Random random (11);

            for (int y = 0; y < getHeight(); y += 3)
                for (int x = 0; x < getWidth(); x += 5)
                {
                    g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) (x % 2 == 0 ? 255 : 180)));
                    g.fillRect (x, y, 5, 3);
                }
        }
    };

    juce::Image paintScene (Scene& scene, float scale, const juce::RectangleList<int>& clip)
    {
        // A cleared ARGB software image at the pixel scale: 220x140 at 1.5x becomes 330x210.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (220 * scale), juce::roundToInt (140 * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (clip);
        scene.paintEntireComponent (g, false);
        return image;
    }
}

TEST (ComponentImageCache, LooksExactlyAsTheFrameworksBufferedComponent)
{
    // strips is one rectangle over the whole scene. pieces holds three rectangles: a column
    // through the panel's left part, one across the knob, and one over the panel's lower right
    // corner.
    juce::RectangleList<int> strips ({ 0, 0, 220, 140 });
    juce::RectangleList<int> pieces ({ 30, 0, 37, 140 });
    pieces.add ({ 90, 40, 64, 30 });
    pieces.add ({ 150, 100, 70, 40 });

    struct Case { const char* name; float scale; float alpha; bool opaque; const juce::RectangleList<int>* clip; };
    const Case cases[] = { { "whole", 1.0f, 1.0f, false, &strips },       { "in pieces", 1.0f, 1.0f, false, &pieces },
                           { "at 2x", 2.0f, 1.0f, false, &pieces },       { "faded", 1.0f, 0.6f, false, &pieces },
                           { "opaque panel", 1.0f, 1.0f, true, &pieces }, { "at 1.5x", 1.5f, 1.0f, false, &pieces } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Fresh scenes for each case, so no image carries over from an earlier case.
        Scene ours, theirs;

        for (auto* scene : { &ours, &theirs })
        {
            scene->panel.setAlpha (c.alpha);
            scene->panel.setOpaque (c.opaque);
        }

        // Ours is shown through ComponentImageCache and theirs through setBufferedToImage, with
        // the same alpha and opacity on both panels.
        ours.panel.setCachedComponentImage (new loom3::ui::ComponentImageCache (ours.panel));
        theirs.panel.setBufferedToImage (true);

        // Twice: drawn into the image, then shown from it.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE (sameImages (paintScene (ours, c.scale, *c.clip), paintScene (theirs, c.scale, *c.clip))) << "pass " << pass;
    }
}

TEST (ComponentImageCache, DrawsTheComponentAgainOnlyWhenItWasRepainted)
{
    Scene scene;
    // The panel takes ownership through setCachedComponentImage; the raw pointer is kept only to
    // read the image later.
    auto* cache = new loom3::ui::ComponentImageCache (scene.panel);
    scene.panel.setCachedComponentImage (cache);
    const juce::RectangleList<int> all ({ 0, 0, 220, 140 });

    (void) paintScene (scene, 1.0f, all);
    const auto paints = scene.panel.paints;
    // The first paint of the scene draws the panel once into the new image.
    EXPECT_EQ (paints, 1);

    (void) paintScene (scene, 1.0f, all);
    // At the same scale with nothing repainted, the panel is shown from its image without a paint
    // call.
    EXPECT_EQ (scene.panel.paints, paints);

    // Repainting a 20x10 area marks it invalid, so the next scene paint draws the panel exactly
    // once more.
    scene.panel.repaint (5, 5, 20, 10);
    (void) paintScene (scene, 1.0f, all);
    EXPECT_EQ (scene.panel.paints, paints + 1);

    // Another pixel scale: a new image.
    (void) paintScene (scene, 2.0f, all);
    // At 2x the image is made again at twice the panel's width: 157 becomes 314 pixels.
    EXPECT_EQ (cache->getImage().getWidth(), 2 * scene.panel.getWidth());
}
