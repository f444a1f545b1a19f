/*
 * Implements the recording graphics context and three image and colour comparison helpers for
 * tests. Each context override either only forwards to `inner`, the software renderer of `target`,
 * or first appends an Op through `add`, which copies the fill and layer depth from the top of
 * `stack`. `saveState`, `restoreState` and the transparency-layer calls push and pop that stack
 * alongside the renderer's own states, while `setFill` and `setOpacity` change only its top. Tests
 * draw through `graphics()`, then inspect `ops()` or `image()`.
 */
#include "tests/toolkit/support/RecordingContext.h"

#include <algorithm>
#include <cstring>

namespace orlix::test
{
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        // A matching format means both images share one pixel stride, so the row length worked out
        // below fits both.
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
        // Only the pixel bytes of each row are compared, so any padding past the row end is
        // ignored: a 10-pixel ARGB row with a pixel stride of 4 compares 40 bytes even if the line
        // stride is larger.
        const auto rowBytes = (size_t) (a.getWidth() * x.pixelStride);

        for (int row = 0; row < a.getHeight(); ++row)
            if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), rowBytes) != 0)
                return false;

        return true;
    }

    int largestChannelDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;

        // Sizes are not checked; `b` must be at least as large as `a`.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                // These ARGB values are premultiplied, so half-transparent pure red has a red
                // channel near 128 and differs from transparent black by about 128, not 255.
                const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
                largest = juce::jmax (largest, std::abs ((int) p.getRed() - (int) q.getRed()),
                                      std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                      juce::jmax (std::abs ((int) p.getBlue() - (int) q.getBlue()),
                                                  std::abs ((int) p.getAlpha() - (int) q.getAlpha())));
            }

        return largest;
    }

    testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        // The bound is inclusive: with tolerance 2, 100 against 102 passes and 103 fails.
        const auto within = [tolerance] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) <= tolerance; };

        if (within (actual.getRed(), expected.getRed()) && within (actual.getGreen(), expected.getGreen())
            && within (actual.getBlue(), expected.getBlue()) && within (actual.getAlpha(), expected.getAlpha()))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }

    RecordingContext::RecordingContext (int width, int height, juce::Colour background)
        : target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
    {
        // The image is created already cleared, so the fill runs only when the background has some
        // alpha; a partly transparent colour is written as it is.
        if (! background.isTransparent())
            target.clear (target.getBounds(), background);

        // Every forwarding override dereferences `inner`, so it must exist before `g` lets any
        // drawing reach this context.
        inner = target.createLowLevelContext();
        g = std::make_unique<juce::Graphics> (*this);
    }

    RecordingContext::~RecordingContext()
    {
        // `g` draws into this context, so it goes first, and then the renderer, which draws into
        // `target`.
        g.reset();
        inner.reset();
    }

    // The returned reference points into `recorded` and is valid only until the next push, so
    // callers fill its fields at once.
    RecordingContext::Op& RecordingContext::add (Kind kind)
    {
        Op op { kind };
        op.fill = stack.back().fill;
        op.layerDepth = stack.back().layerDepth;
        recorded.push_back (std::move (op));
        return recorded.back();
    }

    std::vector<RecordingContext::Op> RecordingContext::select (const std::function<bool (const Op&)>& predicate) const
    {
        std::vector<Op> result;
        for (const auto& op : recorded)
            if (predicate (op))
                result.push_back (op);
        return result;
    }

    std::vector<RecordingContext::Op> RecordingContext::fillsOfColour (juce::Colour colour) const
    {
        // The match is exact, alpha included, so a fill made after `setOpacity` matches only the
        // colour carrying that alpha.
        return select ([colour] (const Op& op) { return op.hasColour() && op.colour() == colour; });
    }

    int RecordingContext::count (Kind kind) const
    {
        return (int) std::count_if (recorded.begin(), recorded.end(), [kind] (const Op& op) { return op.kind == kind; });
    }

    std::vector<float> RecordingContext::layerOpacities() const
    {
        std::vector<float> result;
        for (const auto& op : recorded)
            if (op.kind == Kind::beginLayer)
                result.push_back (op.opacity);
        return result;
    }

    //==========================================================================
    bool RecordingContext::isVectorDevice() const { return false; }

    void RecordingContext::setOrigin (juce::Point<int> o)
    {
        // An origin shift is recorded as the equivalent translation transform.
        add (Kind::setOrigin).transform = juce::AffineTransform::translation ((float) o.x, (float) o.y);
        inner->setOrigin (o);
    }

    void RecordingContext::addTransform (const juce::AffineTransform& t)
    {
        add (Kind::addTransform).transform = t;
        inner->addTransform (t);
    }

    float RecordingContext::getPhysicalPixelScaleFactor() { return inner->getPhysicalPixelScaleFactor(); }

    bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
    {
        add (Kind::clipToRectangle).bounds = r.toFloat();
        return inner->clipToRectangle (r);
    }

    // Rectangle-list clips and excluded rectangles are forwarded but not recorded.
    bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& r) { return inner->clipToRectangleList (r); }
    void RecordingContext::excludeClipRectangle (const juce::Rectangle<int>& r)    { inner->excludeClipRectangle (r); }

    void RecordingContext::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
    {
        auto& op = add (Kind::clipToPath);
        op.path = p;
        op.transform = t;
        // The bounds are those of the path after `t`, in the caller's coordinates.
        op.bounds = p.getBoundsTransformed (t);
        inner->clipToPath (p, t);
    }

    void RecordingContext::clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) { inner->clipToImageAlpha (i, t); }
    bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r) { return inner->clipRegionIntersects (r); }
    juce::Rectangle<int> RecordingContext::getClipBounds() const { return inner->getClipBounds(); }
    bool RecordingContext::isClipEmpty() const { return inner->isClipEmpty(); }

    void RecordingContext::saveState()
    {
        add (Kind::saveState);
        // Duplicating the top state lets `restoreState` bring back the fill and layer depth in
        // force before the save.
        stack.push_back (stack.back());
        inner->saveState();
    }

    void RecordingContext::restoreState()
    {
        add (Kind::restoreState);
        // The bottom state is never popped, so `stack.back()` stays valid even when restores
        // outnumber saves.
        if (stack.size() > 1)
            stack.pop_back();
        inner->restoreState();
    }

    void RecordingContext::beginTransparencyLayer (float opacity)
    {
        // The op is added before the depth rises, so a beginLayer op carries the outer depth: a
        // top-level layer records 0, and fills inside it record 1.
        add (Kind::beginLayer).opacity = opacity;
        auto state = stack.back();
        ++state.layerDepth;
        stack.push_back (state);
        inner->beginTransparencyLayer (opacity);
    }

    void RecordingContext::endTransparencyLayer()
    {
        // Popping first gives the endLayer op the same depth as its matching beginLayer.
        if (stack.size() > 1)
            stack.pop_back();
        add (Kind::endLayer);
        inner->endTransparencyLayer();
    }

    void RecordingContext::setFill (const juce::FillType& f)
    {
        stack.back().fill = f;
        inner->setFill (f);
    }

    void RecordingContext::setOpacity (float o)
    {
        // The opacity is folded into the stored fill, so later fill ops record it as part of their
        // colour.
        stack.back().fill.setOpacity (o);
        inner->setOpacity (o);
    }

    void RecordingContext::setInterpolationQuality (juce::Graphics::ResamplingQuality q) { inner->setInterpolationQuality (q); }

    void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool replace)
    {
        add (Kind::fillRect).bounds = r.toFloat();
        inner->fillRect (r, replace);
    }

    void RecordingContext::fillRect (const juce::Rectangle<float>& r)
    {
        add (Kind::fillRect).bounds = r;
        inner->fillRect (r);
    }

    void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
    {
        // A whole list becomes one fillRect op whose bounds are the union of its rectangles.
        add (Kind::fillRect).bounds = list.getBounds();
        inner->fillRectList (list);
    }

    void RecordingContext::fillPath (const juce::Path& p, const juce::AffineTransform& t)
    {
        auto& op = add (Kind::fillPath);
        op.path = p;
        op.transform = t;
        op.bounds = p.getBoundsTransformed (t);
        inner->fillPath (p, t);
    }

    void RecordingContext::drawImage (const juce::Image& i, const juce::AffineTransform& t)
    {
        auto& op = add (Kind::drawImage);
        op.image = i;
        op.transform = t;
        op.bounds = i.getBounds().toFloat().transformedBy (t);
        inner->drawImage (i, t);
    }

    void RecordingContext::drawLine (const juce::Line<float>& line)
    {
        // The bounds span the two end points, so a vertical line gives a zero-width rectangle.
        add (Kind::drawLine).bounds = juce::Rectangle<float> (line.getStart(), line.getEnd());
        inner->drawLine (line);
    }

    void RecordingContext::setFont (const juce::Font& f) { inner->setFont (f); }
    const juce::Font& RecordingContext::getFont() { return inner->getFont(); }

    void RecordingContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
    {
        auto& op = add (Kind::drawGlyph);
        // `setFont` only forwards, so the font in force is read back from the renderer at draw
        // time; glyph ops get no bounds.
        op.font = inner->getFont();
        op.glyph = glyphNumber;
        op.transform = t;
        inner->drawGlyph (glyphNumber, t);
    }
}
