#include "toolkit/RasterisedShape.h"

namespace loom3::ui
{
    namespace
    {
        using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
        using StackContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SoftwareState>;
        using EdgeTableRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::EdgeTableRegion;
        using RectangleListRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

        // The part of a kept table within one rectangle, in the form the
        // renderer's fillers iterate.
        struct TableWithin
        {
            const juce::EdgeTable& table;
            juce::Rectangle<int> area;

            template <typename Callback>
            void iterate (Callback& callback) const noexcept { table.iterateWithin (area, callback); }
        };

        // The renderer keeps its current state (transform, clip, fill) in a
        // protected stack; a member pointer named through a derived class is
        // the standard way to reach it from outside without copying it.
        struct StateAccess : StackContext
        {
            static SoftwareState& current (juce::LowLevelGraphicsSoftwareRenderer& renderer)
            {
                constexpr auto stackMember = &StateAccess::stack;
                return *(static_cast<StackContext&> (renderer).*stackMember).operator->();
            }
        };
    }

    void RasterisedShape::fill (juce::Graphics& g, const juce::Path& path)
    {
        reused = false;
        auto& context = g.getInternalContext();

        if (path.isEmpty() || context.isClipEmpty())
            return;

        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);

        if (renderer == nullptr)
        {
            g.fillPath (path);
            return;
        }

        auto& state = StateAccess::current (*renderer);

        if (state.clip == nullptr)
            return;

        // What the renderer's own fillPath does, with one difference: its
        // table spans the clip's bounds, this one only the part of them that
        // the shape covers (rows and columns outside hold nothing).
        const auto transform = state.transform.getTransform();
        const auto clipBounds = state.clip->getClipBounds();
        const auto shapeBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

        if (! shapeBounds.intersects (clipBounds))
            return;

        if (table != nullptr && current && transform == builtTransform)
        {
            reused = true;
        }
        else if (! filledSinceChange && clipBounds.contains (shapeBounds.expanded (1).getIntersection (state.image.getBounds())))
        {
            // A new path is often replaced before it is drawn again (a trace
            // that moves every frame): drawn whole, it is rasterised in place,
            // and kept only when it is drawn a second time.  One drawn in part
            // is kept at once, for the other parts of the same repaint.
            filledSinceChange = true;
            current = false;
            state.fillShape (*new EdgeTableRegion (clipBounds.getIntersection (shapeBounds.expanded (1)), path, transform), false);
            return;
        }
        else
        {
            // All of the shape on the image, whatever the clip: later fills in
            // other clips (the next rectangle of a repaint) take their part of
            // it.  Like a fill of the whole image, the parts beyond the image
            // are pressed onto its sides.
            table = std::make_unique<juce::EdgeTable> (shapeBounds.expanded (1).getIntersection (state.image.getBounds()),
                                                       path, transform);
            builtTransform = transform;
            current = true;
        }

        // The lines within each rectangle of the clip, as a table made within
        // that rectangle (as a window paints the rectangles of a repaint one by
        // one, each a fill clipped to one rectangle).  A clip that is not a
        // list of rectangles gets all of the table, clipped to it.
        auto* rectangles = dynamic_cast<RectangleListRegion*> (state.clip.get());

        if (rectangles == nullptr || state.fillType.isTiledImage())
        {
            state.fillShape (*new EdgeTableRegion (*table), false);
            return;
        }

        for (const auto& area : rectangles->clip)
        {
            if (! area.intersects (table->getMaximumBounds()))
                continue;

            TableWithin within { *table, area };

            if (state.fillType.isGradient())
            {
                // As the renderer sets up a gradient fill.
                auto gradient = *state.fillType.gradient;
                gradient.multiplyOpacity (state.fillType.getOpacity());
                auto t = state.transform.getTransformWith (state.fillType.transform).translated (-0.5f, -0.5f);
                const auto isIdentity = t.isOnlyTranslation();

                if (isIdentity)
                {
                    gradient.point1.applyTransform (t);
                    gradient.point2.applyTransform (t);
                    t = {};
                }

                state.fillWithGradient (within, gradient, t, isIdentity);
            }
            else
            {
                state.fillWithSolidColour (within, state.fillType.colour.getPixelARGB(), false);
            }
        }
    }

    bool clipContainsAll (juce::Graphics& g, juce::Rectangle<int> area)
    {
        auto& context = g.getInternalContext();
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);

        if (renderer == nullptr)
            return context.getClipBounds().contains (area);

        auto& state = StateAccess::current (*renderer);

        if (state.clip == nullptr)
            return area.isEmpty();

        const auto& transform = state.transform;
        const auto deviceArea = transform.isOnlyTranslated ? area + transform.offset
                                                           : area.toFloat().transformedBy (transform.getTransform()).getSmallestIntegerContainer();

        if (auto* rectangles = dynamic_cast<RectangleListRegion*> (state.clip.get()))
            return rectangles->clip.containsRectangle (deviceArea);

        return false;
    }
}
