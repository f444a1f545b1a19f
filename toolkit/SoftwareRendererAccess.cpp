/*
 * Copies or blends whole images straight into the software renderer's target image when the
 * context's state allows a one-to-one pixel mapping, and reports whether a clip lets an area be
 * drawn in full. placeOneToOne checks the renderer's state (rectangle-list clip, full-opacity
 * colour fill, RGB or ARGB target, a transform that is only the image's scale plus a whole-pixel
 * offset) and gives the image's offset in target pixels. copyOpaqueImage and blendImage then walk
 * each clip rectangle, clipped to the placed image and the target bounds, row by row. The row
 * helpers choose a plain memcpy, a word-at-a-time widening, or a per-pixel set, depending on
 * formats and strides.
 */
#include "toolkit/SoftwareRendererAccess.h"

#include "toolkit/PixelBlend.h"

#include <cmath>
#include <cstring>

namespace loom3::ui
{
    namespace
    {
        // One row of pixels set one by one from another format or stride.
        template <class Target, class Source>
        void setEach (juce::uint8* out, int toStride, const juce::uint8* from, int fromStride, int width) noexcept
        {
            // Each pointer moves by its own stride, so rows with padded or differently sized
            // pixels are converted one pixel at a time.
            for (int x = 0; x < width; ++x, from += fromStride, out += toStride)
                reinterpret_cast<Target*> (out)->set (*reinterpret_cast<const Source*> (from));
        }

        // One row of RGB pixels into an RGB or ARGB row.
        void copyRow (juce::PixelRGB* to, int toStride, const juce::uint8* from, int fromStride, int width) noexcept
        {
            // Tightly packed RGB on both sides has an identical byte layout, so the row is one
            // block copy.
            if (toStride == 3 && fromStride == 3)
                std::memcpy (to, from, (size_t) width * 3);
            else
                setEach<juce::PixelRGB, juce::PixelRGB> (reinterpret_cast<juce::uint8*> (to), toStride, from, fromStride, width);
        }

        // Whether an ARGB pixel, read as a 32-bit word, is an RGB pixel's
        // three bytes in the same order followed by the alpha byte.
       #if JUCE_LITTLE_ENDIAN
        constexpr bool littleEndian = true;
       #else
        constexpr bool littleEndian = false;
       #endif

        // When true, a 4-byte read at an RGB pixel gives B, G, R in the low three bytes, and the
        // fourth byte lands where ARGB keeps alpha. The widening fast path below relies on this.
        constexpr bool argbExtendsRgb = littleEndian
                                     && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2
                                     && juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1
                                     && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexA == 3;

        void copyRow (juce::PixelARGB* to, int toStride, const juce::uint8* from, int fromStride, int width) noexcept
        {
            // The fast path needs packed rows on both sides and the layout above. It also needs
            // width of at least 1, because the last pixel is always written separately; the caller
            // skips empty rows.
            if (argbExtendsRgb && toStride == 4 && fromStride == 3)
            {
                // Four bytes read for each pixel, the fourth replaced by full
                // alpha; the last pixel is copied on its own, so nothing past
                // the row is read.
                auto* out = reinterpret_cast<juce::uint8*> (to);

                // For width 3, pixels 0 and 1 go through the word copy and pixel 2 goes through
                // set(). Pixel 1's read takes bytes 3 to 6, and byte 6 is still inside the row.
                for (int x = 0; x + 1 < width; ++x)
                {
                    juce::uint32 v;
                    std::memcpy (&v, from + 3 * x, 4);
                    // Sets the fourth byte to 0xff, overwriting the first byte of the next pixel
                    // that came in with the read, so every pixel gets full alpha.
                    v |= 0xff000000u;
                    std::memcpy (out + 4 * x, &v, 4);
                }

                to[width - 1].set (*reinterpret_cast<const juce::PixelRGB*> (from + 3 * (width - 1)));
                return;
            }

            setEach<juce::PixelARGB, juce::PixelRGB> (reinterpret_cast<juce::uint8*> (to), toStride, from, fromStride, width);
        }

        // One row of opaque ARGB pixels into an ARGB or RGB row.
        void copyOpaqueRow (juce::PixelARGB* to, int toStride, const juce::uint8* from, int fromStride, int width) noexcept
        {
            // Two packed ARGB rows with opaque pixels copy exactly, and no blending is needed.
            if (toStride == 4 && fromStride == 4)
                std::memcpy (to, from, (size_t) width * 4);
            else
                setEach<juce::PixelARGB, juce::PixelARGB> (reinterpret_cast<juce::uint8*> (to), toStride, from, fromStride, width);
        }

        void copyOpaqueRow (juce::PixelRGB* to, int toStride, const juce::uint8* from, int fromStride, int width) noexcept
        {
            // ARGB to RGB has no block form, so each pixel is narrowed one by one.
            setEach<juce::PixelRGB, juce::PixelARGB> (reinterpret_cast<juce::uint8*> (to), toStride, from, fromStride, width);
        }
    }

    bool clipContainsAll (juce::Graphics& g, juce::Rectangle<int> area)
    {
        // Null when g does not draw through the software renderer.
        auto* state = detail::softwareStateOf (g);

        // Other contexts only report clip bounds, so this answer may be true for a clip whose
        // parts do not cover every pixel.
        if (state == nullptr)
            return g.getInternalContext().getClipBounds().contains (area);

        // With no clip region nothing can be drawn, so only an empty area counts as fully
        // contained.
        if (state->clip == nullptr)
            return area.isEmpty();

        const auto& transform = state->transform;
        // A pure translation maps the area exactly. Any other transform uses the smallest integer
        // rectangle holding the transformed area, so containment is tested on every device pixel
        // it may touch.
        const auto deviceArea = transform.isOnlyTranslated ? area + transform.offset
                                                           : area.toFloat().transformedBy (transform.getTransform()).getSmallestIntegerContainer();

        if (auto* rectangles = dynamic_cast<detail::RectangleListClip*> (state->clip.get()))
            return rectangles->clip.containsRectangle (deviceArea);

        // Any other clip type (for example a path or edge-table clip) is answered with false
        // rather than inspected.
        return false;
    }

    namespace
    {
        // Where an image's pixels land one to one on the software renderer's
        // target, in every rectangle of its clip, at full opacity.
        struct Placement
        {
            detail::SoftwareState* state = nullptr;
            detail::RectangleListClip* rectangles = nullptr;
            juce::Point<int> offset;   // the image's top left in target pixels
        };

        // Returns a Placement whose state is null whenever the fast paths cannot reproduce
        // g.drawImageAt exactly; callers test only `state`.
        Placement placeOneToOne (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float imageScale)
        {
            auto* state = detail::softwareStateOf (g);

            if (state == nullptr || ! image.isValid())
                return {};

            auto* rectangles = dynamic_cast<detail::RectangleListClip*> (state->clip.get());
            const auto t = state->transform.getTransform();
            const auto targetFormat = state->image.getFormat();

            // Rejects a clip that is not a list of rectangles, a fill that is not an opaque colour
            // at full opacity (either would change the drawn pixels), other target formats,
            // rotation or shear, and a scale that differs from imageScale by more than 1e-5.
            if (rectangles == nullptr || state->fillType.getOpacity() < 1.0f || ! state->fillType.isColour()
                || state->fillType.colour.getAlpha() < 255
                || (targetFormat != juce::Image::RGB && targetFormat != juce::Image::ARGB)
                || t.mat01 != 0.0f || t.mat10 != 0.0f || std::abs (t.mat00 - imageScale) > 1.0e-5f
                || std::abs (t.mat11 - imageScale) > 1.0e-5f)
                return {};

            // The image's top left in target pixels. For example, position (10.5, 3), imageScale 2
            // and translation (4, 0) give (25, 6).
            const auto originX = position.x * imageScale + t.mat02, originY = position.y * imageScale + t.mat12;
            const auto dx = (int) std::round (originX), dy = (int) std::round (originY);

            // Origins more than 1e-3 from a whole pixel would need resampling, so they are
            // refused.
            if (std::abs (originX - (float) dx) > 1.0e-3f || std::abs (originY - (float) dy) > 1.0e-3f)
                return {};

            return { state, rectangles, { dx, dy } };
        }
    }

    bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float imageScale)
    {
        if (! image.isValid() || (image.getFormat() != juce::Image::RGB && image.getFormat() != juce::Image::ARGB))
            return false;

        const auto placement = placeOneToOne (g, image, position, imageScale);

        if (placement.state == nullptr)
            return false;

        auto* state = placement.state;
        auto* rectangles = placement.rectangles;
        const auto dx = placement.offset.x, dy = placement.offset.y;
        const auto targetFormat = state->image.getFormat();
        // The image's rectangle in target pixels. Each clip rectangle is cut down to it and to the
        // target's bounds, so no read or write leaves either image.
        const auto placed = image.getBounds() + juce::Point<int> (dx, dy);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);

        const auto rgbTarget = targetFormat == juce::Image::RGB;
        const auto argbSource = source.pixelFormat == juce::Image::ARGB;

        for (const auto& clip : rectangles->clip)
        {
            const auto area = clip.getIntersection (placed).getIntersection (state->image.getBounds());
            const auto width = area.getWidth();

            if (width <= 0)
                continue;

            for (auto y = area.getY(); y < area.getBottom(); ++y)
            {
                // Target coordinates minus the offset give the matching source pixel.
                const auto* from = source.getPixelPointer (area.getX() - dx, y - dy);
                auto* to = target.getPixelPointer (area.getX(), y);

                // One of four row copiers is picked per row by source and target format. The ARGB
                // source is taken as opaque, so it is copied, not blended.
                if (argbSource && rgbTarget)
                    copyOpaqueRow (reinterpret_cast<juce::PixelRGB*> (to), target.pixelStride, from, source.pixelStride, width);
                else if (argbSource)
                    copyOpaqueRow (reinterpret_cast<juce::PixelARGB*> (to), target.pixelStride, from, source.pixelStride, width);
                else if (rgbTarget)
                    copyRow (reinterpret_cast<juce::PixelRGB*> (to), target.pixelStride, from, source.pixelStride, width);
                else
                    copyRow (reinterpret_cast<juce::PixelARGB*> (to), target.pixelStride, from, source.pixelStride, width);
            }
        }

        return true;
    }

    bool blendImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> position, float imageScale)
    {
        if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
            return false;

        const auto placement = placeOneToOne (g, image, position, imageScale);

        if (placement.state == nullptr || placement.state->image.getFormat() != juce::Image::ARGB)
            return false;

        const auto placed = image.getBounds() + placement.offset;
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (placement.state->image, juce::Image::BitmapData::readWrite);

        // The SIMD and scalar loops below step by 4 bytes per pixel, so any other stride is
        // refused.
        if (source.pixelStride != 4 || target.pixelStride != 4)
            return false;

        for (const auto& clip : placement.rectangles->clip)
        {
            const auto area = clip.getIntersection (placed).getIntersection (placement.state->image.getBounds());

            for (auto y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto* from = source.getPixelPointer (area.getX() - placement.offset.x, y - placement.offset.y);
                auto* to = target.getPixelPointer (area.getX(), y);
                auto n = area.getWidth();

               #if defined (__SSE2__)
                // Four pixels (16 bytes) per step through detail::Blend4::full, using unaligned
                // loads and stores. A row of 10 pixels takes two vector steps and two scalar ones.
                for (; n >= 4; n -= 4, from += 16, to += 16)
                {
                    const auto colours = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from));
                    const auto blended = detail::Blend4::full (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (to)), colours);
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (to), blended);
                }
               #endif

                // The remaining pixels, or the whole row without SSE2, are blended one by one with
                // PixelARGB::blend.
                for (; n > 0; --n, from += 4, to += 4)
                    reinterpret_cast<juce::PixelARGB*> (to)->blend (*reinterpret_cast<const juce::PixelARGB*> (from));
            }
        }

        return true;
    }
}
