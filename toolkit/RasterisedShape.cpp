#include "toolkit/RasterisedShape.h"

namespace loom3::ui
{
    namespace
    {
        using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
        using StackContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SoftwareState>;
        using EdgeTableRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::EdgeTableRegion;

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

        const auto bounds = clipBounds.getIntersection (shapeBounds.expanded (1));

        if (table != nullptr && bounds == builtBounds && transform == builtTransform)
        {
            reused = true;
        }
        else if (! filledSinceChange)
        {
            // A new path is often replaced before it is drawn again (a trace
            // that moves every frame): it is rasterised in place, and kept
            // only when it is drawn a second time.
            filledSinceChange = true;
            table.reset();
            state.fillShape (*new EdgeTableRegion (bounds, path, transform), false);
            return;
        }
        else
        {
            table = std::make_unique<juce::EdgeTable> (bounds, path, transform);
            builtBounds = bounds;
            builtTransform = transform;
        }

        state.fillShape (*new EdgeTableRegion (*table), false);
    }
}
