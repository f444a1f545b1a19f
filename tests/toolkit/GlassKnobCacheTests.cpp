#include <gtest/gtest.h>

#include "toolkit/GlassLookAndFeel.h"

#include <limits>
#include <set>

namespace
{
    using loom3::glass::GlassLookAndFeel;

    // Slot index of an image reference handed out by the cache: the images live
    // inside the fixed array of entries, one entry apart.
    struct SlotMap
    {
        explicit SlotMap (const juce::Image& firstSlotImage) : base (reinterpret_cast<const char*> (&firstSlotImage)) {}

        long indexOf (const juce::Image& image) const
        {
            return (long) (reinterpret_cast<const char*> (&image) - base) / (long) sizeof (GlassLookAndFeel::KnobImageEntry);
        }

        const char* base;
    };

    const void* pixelsOf (const juce::Image& image) { return image.getPixelData(); }

    TEST (GlassKnobCache, FreshCacheFillsSlotsInOrderAndHitsReuseTheImage)
    {
        GlassLookAndFeel laf;

        const auto& first = laf.getKnobImage (10, 1.0f);
        const SlotMap slots (first);
        EXPECT_EQ (slots.indexOf (first), 0);

        for (int i = 1; i < GlassLookAndFeel::numKnobImages; ++i)
            EXPECT_EQ (slots.indexOf (laf.getKnobImage (10 + i, 1.0f)), i);

        // Hits return the same slot and the same pixels: nothing re-rendered.
        for (int i = 0; i < GlassLookAndFeel::numKnobImages; ++i)
        {
            const auto& image = laf.getKnobImage (10 + i, 1.0f);
            const auto* pixels = pixelsOf (image);
            const auto& again = laf.getKnobImage (10 + i, 1.0f + 1.0e-7f);   // within float tolerance
            EXPECT_EQ (&again, &image);
            EXPECT_EQ (pixelsOf (again), pixels);
        }
    }

    TEST (GlassKnobCache, NewAccentOrScaleReRendersTheSameSlot)
    {
        GlassLookAndFeel laf;
        const auto& image = laf.getKnobImage (40, 1.0f);
        const auto* original = pixelsOf (image);
        const SlotMap slots (image);

        // A tiny accent change stays within the quantisation: still a hit.
        laf.setAccent (juce::Colour (0xffff4b2b), juce::Colour (0xffff7861));
        EXPECT_EQ (pixelsOf (laf.getKnobImage (40, 1.0f)), original);

        // A new hue re-renders, in place.
        laf.setAccent (juce::Colour (0xff2b8aff), juce::Colour (0xff61a5ff));
        const auto& recoloured = laf.getKnobImage (40, 1.0f);
        EXPECT_EQ (&recoloured, &image);
        EXPECT_NE (pixelsOf (recoloured), original);

        // A new pixel scale re-renders, in place, at the new size.
        const auto* blue = pixelsOf (recoloured);
        const auto& doubled = laf.getKnobImage (40, 2.0f);
        EXPECT_EQ (slots.indexOf (doubled), 0);
        EXPECT_NE (pixelsOf (doubled), blue);
        EXPECT_EQ (doubled.getWidth(), 2 * 64);

        // Only one slot was ever used.
        EXPECT_EQ (slots.indexOf (laf.getKnobImage (41, 1.0f)), 1);
    }

    TEST (GlassKnobCache, TwentyFifthDiameterEvictsTheLeastRecentlyUsed)
    {
        GlassLookAndFeel laf;
        const SlotMap slots (laf.getKnobImage (100, 1.0f));   // slot 0

        for (int i = 1; i < GlassLookAndFeel::numKnobImages; ++i)
            laf.getKnobImage (100 + i, 1.0f);                  // slots 1..23

        laf.getKnobImage (100, 1.0f);                          // slot 0 is now the most recent

        // Slot 1 (diameter 101) is the least recently used.
        const auto& evicting = laf.getKnobImage (200, 1.0f);
        EXPECT_EQ (slots.indexOf (evicting), 1);

        // Diameter 101 is gone: asking again re-renders it into the next oldest slot.
        EXPECT_EQ (slots.indexOf (laf.getKnobImage (101, 1.0f)), 2);
        EXPECT_EQ (slots.indexOf (laf.getKnobImage (200, 1.0f)), 1);
        EXPECT_EQ (slots.indexOf (laf.getKnobImage (100, 1.0f)), 0);

        // The array never grows: 60 diameters later, still 24 slots.
        std::set<long> used;
        for (int d = 300; d < 360; ++d)
            used.insert (slots.indexOf (laf.getKnobImage (d, 1.0f)));
        EXPECT_EQ (used.size(), (size_t) GlassLookAndFeel::numKnobImages);
        EXPECT_EQ (*used.begin(), 0);
        EXPECT_EQ (*used.rbegin(), GlassLookAndFeel::numKnobImages - 1);
    }

    TEST (GlassKnobCache, ImageSizeFollowsDiameterPaddingAndScale)
    {
        GlassLookAndFeel laf;

        const struct { int diameter; float scale; int side; } cases[] {
            { 40, 1.0f, 64 },     // 40 + 2 * ceil (12)
            { 40, 1.5f, 96 },
            { 33, 1.0f, 53 },     // 33 + 2 * ceil (9.9)
            { 4, 1.0f, 14 },      // below 8 px: an 8 px cap
            { -5, 2.0f, 28 },
            { 0, 0.01f, 1 },      // never below one pixel
            { 40, 0.0f, 1 },      // no usable scale: a blank pixel, and no assertion
            { 40, -2.0f, 1 },
            { 40, std::numeric_limits<float>::quiet_NaN(), 1 },
        };

        for (const auto& c : cases)
        {
            const auto& image = laf.getKnobImage (c.diameter, c.scale);
            EXPECT_EQ (image.getWidth(), c.side) << c.diameter << " @ " << c.scale;
            EXPECT_EQ (image.getHeight(), c.side) << c.diameter << " @ " << c.scale;
            EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        }
    }

    TEST (GlassKnobCache, CapIsAnOpaqueDiscWithAShadowAndTransparentCorners)
    {
        GlassLookAndFeel laf;
        const auto& image = laf.getKnobImage (40, 1.0f);   // cap (12, 12, 40, 40) in a 64 px image

        EXPECT_EQ (image.getPixelAt (32, 32).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (63, 0).getAlpha(), 0);

        // The drop shadow sits lower than it reaches above.
        EXPECT_GT (image.getPixelAt (32, 56).getAlpha(), image.getPixelAt (32, 7).getAlpha());

        // The body is dark glass: brighter at the top than at the bottom.
        EXPECT_GT (image.getPixelAt (32, 18).getBrightness(), image.getPixelAt (32, 46).getBrightness());
        EXPECT_LT (image.getPixelAt (32, 32).getBrightness(), 0.3f);
    }
}
