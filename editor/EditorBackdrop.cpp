// The editor's own painting, the glass backdrop behind the analyser and the
// graph (rendered once into a cached image), and the entrance animation that
// brings the three view groups into place after the editor is made.
// Message thread.

#include "editor/PluginEditor.h"

#include "toolkit/Easing.h"
#include "toolkit/GlassBackdrop.h"
#include "toolkit/SoftwareRendererAccess.h"
#include "toolkit/Theme.h"

namespace
{
    loom3::glass::BackdropStyle editorBackdropStyle()
    {
        loom3::glass::BackdropStyle style;
        style.wash = 0.025f;
        style.glow = 0.0f;
        style.sideGlow = 0.045f;
        style.sideHueShift = -0.06f;
        style.floorGlow = 0.085f;
        style.vignette = 0.0f;
        style.grain = 0.0f;
        style.glowX = 0.55f;
        style.glowY = 0.45f;
        style.core = 0.11f;
        return style;
    }

    constexpr float minimumEntranceMs = 520.0f;
    constexpr float maximumFrameMs = 50.0f;
    constexpr float firstFrameMs = 16.666666f;
}

//==============================================================================
void ZentrelAudioProcessorEditor::EntranceAnimation::arm (int groups)
{
    elementCount = juce::jmax (1, groups);
    state = armed;
    elapsedMs = 0.0f;
    lastFrameSeconds = -1.0;
}

void ZentrelAudioProcessorEditor::EntranceAnimation::advanceFrame (double timestampSeconds)
{
    if (state == done)
        return;

    const auto delta = lastFrameSeconds >= 0.0
                           ? juce::jlimit (0.0f, maximumFrameMs, (float) ((timestampSeconds - lastFrameSeconds) * 1000.0))
                           : firstFrameMs;
    lastFrameSeconds = timestampSeconds;

    // The first frame only starts the clock.
    if (state == armed)
        state = running;
    else
        elapsedMs += juce::jmax (delta, 0.0f);

    if (elapsedMs >= endMs())
        state = done;
}

float ZentrelAudioProcessorEditor::EntranceAnimation::endMs() const noexcept
{
    return juce::jmax (minimumEntranceMs, (float) (elementCount - 1) * staggerMs + durationMs);
}

float ZentrelAudioProcessorEditor::EntranceAnimation::groupProgress (int group) const noexcept
{
    if (state == done)
        return 1.0f;

    if (state == armed)
        return 0.0f;

    const auto i = juce::jmin (group, elementCount - 1);
    return loom3::ui::easeOut ((elapsedMs - (float) i * staggerMs) / juce::jmax (durationMs, 1.0f));
}

float ZentrelAudioProcessorEditor::EntranceAnimation::backdropOpacity() const noexcept
{
    if (state == done)
        return 1.0f;

    if (state == armed)
        return 0.0f;

    const auto total = juce::jmax (minimumEntranceMs, (float) elementCount * staggerMs + durationMs);
    const auto start = 0.3f * total;
    return loom3::ui::easeOut ((elapsedMs - start) / juce::jmax (total - start, 1.0f));
}

//==============================================================================
void ZentrelAudioProcessorEditor::advanceEntranceAnimation (double timestampSeconds)
{
    if (entrance.state == EntranceAnimation::done)
        return;

    // Hidden, minimised or out of sight: the clock stands still.
    if (! isVisible() || ! isShowing() || viewsPaused)
    {
        entrance.pause();
        return;
    }

    entrance.advanceFrame (timestampSeconds);
    entranceWatchMs = juce::Time::getMillisecondCounterHiRes();
    updateEntranceAnimation();
}

bool ZentrelAudioProcessorEditor::finishStalledEntrance (double nowMs)
{
    if (entrance.state == EntranceAnimation::done)
        return false;

    if (! isVisible() || ! isShowing() || viewsPaused)
    {
        entranceWatchMs = -1.0;
        return false;
    }

    if (entranceWatchMs < 0.0)
    {
        entranceWatchMs = nowMs;
        return false;
    }

    if (nowMs - entranceWatchMs < entranceStallLimitMs)
        return false;

    entrance.finish();
    updateEntranceAnimation();
    return true;
}

void ZentrelAudioProcessorEditor::updateEntranceAnimation()
{
    const auto place = [] (juce::Component& view, float offset)
    {
        view.setTransform (loom3::compat::exactlyEqual (offset, 0.0f) ? juce::AffineTransform()
                                                                       : juce::AffineTransform::translation (0.0f, offset));
    };

    place (toolbar, entrance.groupOffset (0));
    place (analyzer, entrance.groupOffset (1));
    place (curve, entrance.groupOffset (1));
    place (bandPanel, entrance.groupOffset (2));

    // While it runs, the toolbar is faded as an image (the panel always is
    // one: see the constructor).
    const auto running = entrance.state != EntranceAnimation::done;
    toolbar.setBufferedToImage (running);

    toolbar.setAlpha (entrance.groupProgress (0));
    bandPanel.setAlpha (entrance.groupProgress (2));

    // The analyser and the graph fade their own drawing instead.
    analyzer.setOpacity (entrance.groupProgress (1));
    curve.setCurveOpacity (entrance.groupProgress (1));

    // The backdrop fades with them.
    const auto content = computeLayout().content.getIntersection (getLocalBounds());

    if (! content.isEmpty())
        repaint (content);
}

//==============================================================================
void ZentrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    ++windowPaints;

    // A paint while paused: the window is being exposed again.
    if (viewsPaused && ! viewabilityCheckPosted)
    {
        viewabilityCheckPosted = true;
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<ZentrelAudioProcessorEditor> (this)]
        {
            if (editor != nullptr)
                editor->updateViewability();
        });
    }
    const auto content = computeLayout().content;
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    auto& cache = backdropCache;

    const auto sameArea = cache.contentOrigin == content.getPosition()
                          && cache.contentWidth == content.getWidth()
                          && cache.contentHeight == content.getHeight();
    const auto sameLook = loom3::compat::approximatelyEqual (cache.scale, scale)
                          && loom3::compat::approximatelyEqual (cache.curveRange, curve.getDisplayRange());

    auto stretch = false;

    if (! (cache.image.isValid() && sameArea && sameLook))
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (cache.image.isValid() && sameLook && ! content.isEmpty())
        {
            // The area changed: a resize, perhaps one step of a corner drag.
            // The previous image stands in, stretched, until the area has
            // held still for a moment; then it is rendered once at the new size.
            if (content != cache.lastSeenContent)
            {
                cache.lastSeenContent = content;
                cache.lastAreaChangeMs = now;
            }

            const auto stillForMs = now - cache.lastAreaChangeMs;

            if (stillForMs < backdropResizeSettleMs)
            {
                stretch = true;
                scheduleBackdropRebuild (backdropResizeSettleMs - stillForMs);
            }
        }

        if (! stretch)
            updateBackdropCache (content, scale);
    }

    const auto opacity = cache.image.isValid() ? entrance.backdropOpacity() : 0.0f;

    // The editor is opaque: every pixel asked for is drawn here.  Where the
    // backdrop maps one to one onto the window's pixels it is copied, and the
    // rest of the window gets the background; otherwise the background goes
    // under everything and the backdrop is drawn over it.
    if (opacity >= 1.0f && ! stretch && loom3::ui::copyOpaqueImage (g, cache.image, content.getPosition().toFloat(), cache.scale))
    {
        juce::Graphics::ScopedSaveState outsideContent (g);
        g.excludeClipRegion (content);
        g.fillAll (zentrel::ui::theme::windowBackground);
        return;
    }

    g.fillAll (zentrel::ui::theme::windowBackground);

    if (opacity <= 0.0f || g.getClipBounds().isEmpty())
        return;

    g.setOpacity (opacity);

    if (stretch)
    {
        g.drawImage (cache.image, content.toFloat());
    }
    else
    {
        // Only the part of the image under the clip (and a little around it,
        // for the resampling at other scales) is handed to the renderer: a
        // repaint of a small area then costs the pixels of that area, not a
        // clip of the whole image down to it.
        const auto visible = g.getClipBounds().getIntersection (content);
        const auto source = ((visible - content.getPosition()).toFloat() * cache.scale)
                                .getSmallestIntegerContainer().expanded (2)
                                .getIntersection (cache.image.getBounds());

        if (! source.isEmpty())
            g.drawImageTransformed (cache.image.getClippedImage (source),
                                    juce::AffineTransform::translation ((float) source.getX(), (float) source.getY())
                                        .scaled (1.0f / cache.scale)
                                        .translated ((float) content.getX(), (float) content.getY()));
    }

    g.setOpacity (1.0f);
}

void ZentrelAudioProcessorEditor::scheduleBackdropRebuild (double afterMs)
{
    if (backdropCache.rebuildPending)
        return;

    backdropCache.rebuildPending = true;
    const juce::Component::SafePointer<ZentrelAudioProcessorEditor> editor (this);

    juce::Timer::callAfterDelay (juce::jmax (1, (int) std::ceil (afterMs)), [editor]
    {
        if (editor == nullptr)
            return;

        editor->backdropCache.rebuildPending = false;
        const auto area = editor->computeLayout().content.getIntersection (editor->getLocalBounds());

        if (! area.isEmpty())
            editor->repaint (area);
    });
}

void ZentrelAudioProcessorEditor::updateBackdropCache (juce::Rectangle<int> content, float scale)
{
    auto& cache = backdropCache;

    // The old image goes first: at the largest size on a 2x display one is
    // about 50 MB, and two need not be alive at once.
    cache.image = {};

    if (content.getWidth() < 1 || content.getHeight() < 1)
        return;

    cache.contentOrigin = content.getPosition();
    cache.contentWidth = content.getWidth();
    cache.contentHeight = content.getHeight();
    cache.scale = scale;
    cache.curveRange = curve.getDisplayRange();

    const auto w = juce::jmax (1, (int) std::ceil ((float) content.getWidth() * scale));
    const auto h = juce::jmax (1, (int) std::ceil ((float) content.getHeight() * scale));

    // Kept in the window's own pixel format, so that a repaint copies its
    // rows as they are; it starts opaque black (as an RGB image would) and
    // every pixel stays opaque.
    juce::Image image (juce::Image::ARGB, w, h, false, juce::NativeImageType());
    image.clear (image.getBounds(), juce::Colours::black);

    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (scale));
        renderBackdrop (ig, content.getWidth(), content.getHeight());
    }

    cache.image = std::move (image);
    cache.lastSeenContent = content;
    ++cache.renders;
}

void ZentrelAudioProcessorEditor::renderBackdrop (juce::Graphics& g, int width, int height) const
{
    using namespace zentrel::ui;

    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    const auto accent = theme::accent;

    g.setColour (theme::panelBackground);
    g.fillRect (area);

    loom3::glass::paintBackdrop (g, area, accent, editorBackdropStyle(), 1.0f);

    // A soft glow around the graph's centre.
    const auto lifted = juce::Colour::fromHSV (accent.getHue(), accent.getSaturation(),
                                               juce::jmin (1.0f, accent.getBrightness() * 1.55f), accent.getFloatAlpha());
    const auto glow = lifted.interpolatedWith (accent.brighter (0.4f), 0.4f);
    const auto cx = 0.55f * w;
    const auto cy = 0.45f * h;

    juce::ColourGradient radial (glow.withAlpha ((juce::uint8) 38), cx, cy,
                                 glow.withAlpha ((juce::uint8) 0), cx, cy + 0.44f * juce::jmax (w, h), true);
    radial.addColour (0.18, glow.withAlpha ((juce::uint8) 24));
    radial.addColour (0.4, glow.withAlpha ((juce::uint8) 12));
    radial.addColour (0.64, glow.withAlpha ((juce::uint8) 4));
    radial.addColour (0.8, glow.withAlpha ((juce::uint8) 0));
    g.setGradientFill (radial);
    g.fillRect (area);

    // The graph's dB and frequency lines, under the analyser's trace.
    curve.paintGrid (g, area);

    // A hairline along the top, brightest in the middle.
    juce::ColourGradient hairline (accent.withAlpha (0.0f), 0.0f, 0.0f, accent.withAlpha (0.0f), w, 0.0f, false);
    hairline.addColour (0.1, accent.withAlpha (0.11f));
    hairline.addColour (0.3, accent.withAlpha (0.22f));
    hairline.addColour (0.5, accent.withAlpha (0.27f));
    hairline.addColour (0.7, accent.withAlpha (0.22f));
    hairline.addColour (0.9, accent.withAlpha (0.11f));
    g.setGradientFill (hairline);
    g.fillRect (0.0f, 0.0f, w, 1.0f);

    loom3::glass::paintVignette (g, area, 0.15f);
    loom3::glass::paintGrain (g, area, 0.008f);
}
