// The editor's backdrop image (what it is rendered for and when it is
// rendered again) and the entrance animation: its timeline, the state the
// views are in before, during and after it, and an entrance whose frames
// never come.

#include "tests/editor/support/EditorHarness.h"
#include "toolkit/Theme.h"

using orlix::test::EditorWindowTest;
using Entrance = ZentrelAudioProcessorEditor::EntranceAnimation;

namespace
{
    // Runs frames every `stepMs` of frame time until `untilMs` of elapsed time.
    void runFrames (Entrance& e, double& t, float stepMs, float untilMs)
    {
        while (e.state != Entrance::done && e.elapsedMs < untilMs)
        {
            t += stepMs / 1000.0;
            e.advanceFrame (t);
        }
    }

    // At rest after the entrance: in place and fully opaque, drawn directly,
    // except the band panel, which keeps its image (the graph's strips are
    // repainted under it all the time).
    bool isPlain (const juce::Component& c)
    {
        const auto keepsImage = dynamic_cast<const zentrel::ui::ControlBar*> (&c) != nullptr;
        return c.getTransform().isIdentity() && (c.getCachedComponentImage() != nullptr) == keepsImage
            && loom3::compat::exactlyEqual (c.getAlpha(), 1.0f);
    }

    bool entranceDone (ZentrelAudioProcessorEditor& e)
    {
        return e.getEntrance().state == Entrance::done;
    }
}

//==============================================================================
TEST (EditorEntrance, GroupsStartStaggeredAndTheAnimationEndsAt520Ms)
{
    Entrance e;
    e.arm (3);
    EXPECT_EQ (e.state, Entrance::armed);

    for (int group = 0; group < 3; ++group)
    {
        EXPECT_EQ (e.groupProgress (group), 0.0f);
        EXPECT_EQ (e.groupOffset (group), 8.0f);
    }

    EXPECT_EQ (e.backdropOpacity(), 0.0f);

    // The first frame starts the clock without advancing it.
    double t = 10.0;
    e.advanceFrame (t);
    EXPECT_EQ (e.state, Entrance::running);
    EXPECT_EQ (e.elapsedMs, 0.0f);

    // Group k starts moving just after k x 40 ms.
    struct Moment
    {
        float ms;
        bool moving[3];
    };

    const Moment moments[] = {
        { 0.0f,   { false, false, false } },
        { 20.0f,  { true,  false, false } },
        { 40.0f,  { true,  false, false } },
        { 60.0f,  { true,  true,  false } },
        { 80.0f,  { true,  true,  false } },
        { 100.0f, { true,  true,  true  } },
    };

    for (const auto& m : moments)
    {
        runFrames (e, t, 20.0f, m.ms);
        for (int group = 0; group < 3; ++group)
            EXPECT_EQ (e.groupProgress (group) > 0.0f, m.moving[group]) << "group " << group << " at " << m.ms << " ms";
    }

    // The backdrop fades in from 156 ms.
    runFrames (e, t, 4.0f, 156.0f);
    EXPECT_EQ (e.backdropOpacity(), 0.0f);
    runFrames (e, t, 4.0f, 160.0f);
    EXPECT_GT (e.backdropOpacity(), 0.0f);

    // The toolbar has arrived at 280 ms, the panel not before 360 ms.
    runFrames (e, t, 4.0f, 280.0f);
    EXPECT_EQ (e.groupProgress (0), 1.0f);
    EXPECT_EQ (e.groupOffset (0), 0.0f);
    EXPECT_LT (e.groupProgress (2), 1.0f);

    runFrames (e, t, 4.0f, 516.0f);
    EXPECT_EQ (e.state, Entrance::running);
    EXPECT_LT (e.backdropOpacity(), 1.0f);

    runFrames (e, t, 4.0f, 600.0f);
    EXPECT_EQ (e.state, Entrance::done);
    EXPECT_FLOAT_EQ (e.elapsedMs, 520.0f);
    EXPECT_EQ (e.backdropOpacity(), 1.0f);
    EXPECT_EQ (e.groupOffset (2), 0.0f);
}

TEST (EditorEntrance, AStallAdvancesOnlyByTheClampAndAPauseRestartsWithOneFrame)
{
    Entrance e;
    e.arm (3);
    e.advanceFrame (100.0);
    e.advanceFrame (100.010);
    ASSERT_FLOAT_EQ (e.elapsedMs, 10.0f);

    // One second without a frame moves it by 50 ms only.
    e.advanceFrame (101.010);
    EXPECT_FLOAT_EQ (e.elapsedMs, 60.0f);

    // A clock that went backwards adds nothing.
    e.advanceFrame (100.5);
    EXPECT_FLOAT_EQ (e.elapsedMs, 60.0f);

    // Hidden: the first frame after showing again counts one frame's time.
    e.pause();
    e.advanceFrame (500.0);
    EXPECT_NEAR (e.elapsedMs, 60.0f + 16.666666f, 1.0e-3f);
}

//==============================================================================
TEST_F (EditorWindowTest, BeforeTheFirstFrameTheGroupsAreTransparentAndLow)
{
    auto& editor = harness.createEditor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_TRUE (toolbar != nullptr && analyzer != nullptr && curve != nullptr && panel != nullptr);

    EXPECT_EQ (editor.getEntrance().state, Entrance::armed);

    for (auto* view : std::initializer_list<juce::Component*> { toolbar, analyzer, curve, panel })
        EXPECT_EQ (view->getTransform(), juce::AffineTransform::translation (0.0f, 8.0f));

    EXPECT_EQ (toolbar->getAlpha(), 0.0f);
    EXPECT_EQ (panel->getAlpha(), 0.0f);
    EXPECT_NE (toolbar->getCachedComponentImage(), nullptr);
    EXPECT_NE (panel->getCachedComponentImage(), nullptr);
    EXPECT_EQ (analyzer->getOpacity(), 0.0f);
    EXPECT_EQ (curve->getCurveOpacity(), 0.0f);

    // Hidden, no frame moves it and nothing finishes it early.
    editor.advanceEntranceAnimation (1.0);
    editor.advanceEntranceAnimation (2.0);
    EXPECT_FALSE (editor.finishStalledEntrance (juce::Time::getMillisecondCounterHiRes() + 60000.0));
    EXPECT_EQ (editor.getEntrance().state, Entrance::armed);

    // Once shown it runs, and ends with every view plain.
    harness.showEditor();
    ASSERT_TRUE (harness.pumpUntil ([&] { return entranceDone (editor); }, 3000));

    for (auto* view : std::initializer_list<juce::Component*> { toolbar, analyzer, curve, panel })
        EXPECT_TRUE (isPlain (*view)) << view->getName();

    EXPECT_FLOAT_EQ (analyzer->getOpacity(), 1.0f);
    EXPECT_FLOAT_EQ (curve->getCurveOpacity(), 1.0f);

    // Drawn: the toolbar over the backdrop, which is not the bare window background.
    const auto shot = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (600, 20), zentrel::ui::theme::popupBackground);
    EXPECT_NE (shot.getPixelAt (40, 300), zentrel::ui::theme::windowBackground);
    EXPECT_LT (shot.getPixelAt (40, 300).getBrightness(), 0.25f);
}

TEST_F (EditorWindowTest, AnEntranceWithoutFramesIsFinishedAboutASecondAfterTheEditorShowed)
{
    auto& editor = harness.createEditor();
    harness.showEditor();

    if (entranceDone (editor))
        GTEST_SKIP() << "frames finished the entrance before the test could stall it";

    // No message is pumped from here on, so no frame arrives: only the
    // housekeeping timer's check (called here with its clock) sees the editor.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (editor.finishStalledEntrance (now + 100.0));
    EXPECT_FALSE (editor.finishStalledEntrance (now + 600.0));
    EXPECT_NE (editor.getEntrance().state, Entrance::done);

    EXPECT_TRUE (editor.finishStalledEntrance (now + 1200.0));
    EXPECT_EQ (editor.getEntrance().state, Entrance::done);

    for (auto* view : std::initializer_list<juce::Component*> { harness.find<zentrel::ui::Toolbar>(),
                                                                harness.find<zentrel::ui::ControlBar>(),
                                                                harness.find<zentrel::ui::EqCurve>() })
        EXPECT_TRUE (isPlain (*view));

    EXPECT_FLOAT_EQ (harness.find<zentrel::ui::SpectrumAnalyzer>()->getOpacity(), 1.0f);
    EXPECT_EQ (editor.getEntrance().backdropOpacity(), 1.0f);
}

TEST_F (EditorWindowTest, TheEntranceIsOverWithinAboutASecondOfShowing)
{
    auto& editor = harness.createEditor();
    harness.showEditor();

    // By the frames, or, where none come, by the housekeeping timer.
    if (! entranceDone (editor))
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (harness.pumpUntil ([&] { return entranceDone (editor); }, 2500));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1600.0);
    }

    EXPECT_TRUE (isPlain (*harness.find<zentrel::ui::Toolbar>()));
}

//==============================================================================
TEST_F (EditorWindowTest, TheBackdropIsRenderedOncePerAreaScaleAndRange)
{
    auto& editor = harness.openEditor();
    harness.pump (50);

    const auto content = editor.computeLayout().content;
    ASSERT_TRUE (editor.getBackdropImage().isValid());
    EXPECT_EQ (editor.getBackdropImage().getWidth(), content.getWidth());
    EXPECT_EQ (editor.getBackdropImage().getHeight(), content.getHeight());

    // Every pixel is opaque (repaints copy its rows into the window as they are).
    const auto allOpaque = [] (const juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 255)
                    return false;

        return true;
    };

    EXPECT_TRUE (allOpaque (editor.getBackdropImage()));

    // Repainting at the same size draws the same image.
    auto renders = editor.getBackdropRenderCount();
    editor.repaint();
    harness.pump (60);
    (void) editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (editor.getBackdropRenderCount(), renders);

    // A snapshot at 2x renders it again at twice the resolution.
    (void) editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
    EXPECT_EQ (editor.getBackdropRenderCount(), renders + 1);
    EXPECT_EQ (editor.getBackdropScale(), 2.0f);
    EXPECT_EQ (editor.getBackdropImage().getWidth(), 2 * content.getWidth());
    EXPECT_EQ (editor.getBackdropImage().getHeight(), 2 * content.getHeight());

    // At a scale whose image edge falls between pixels, the edge too.
    (void) editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.3f);
    EXPECT_EQ (editor.getBackdropScale(), 1.3f);
    EXPECT_TRUE (allOpaque (editor.getBackdropImage()));

    // Back at 1x, once more.
    harness.pump (30);
    (void) editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (editor.getBackdropRenderCount(), renders + 3);
    EXPECT_EQ (editor.getBackdropScale(), 1.0f);

    // A new graph range (through the options' property) renders it again.
    renders = editor.getBackdropRenderCount();
    harness.processor().parameters.state.setProperty ("dispRangeDb", 0, nullptr);
    ASSERT_TRUE (harness.pumpUntil ([&] { return editor.getBackdropRenderCount() == renders + 1; }, 1000));
    harness.pump (60);
    EXPECT_EQ (editor.getBackdropRenderCount(), renders + 1);

    // An empty content area leaves no image.
    editor.updateBackdropCache ({ 0, 44, 1200, 0 }, 1.0f);
    EXPECT_FALSE (editor.getBackdropImage().isValid());
}

// The window's image is not cleared before an opaque editor paints: every
// pixel of a repainted area must come from the editor itself, whether the
// backdrop is copied (1x), drawn scaled (1.3x), stretched during a resize or
// still fading in.
TEST_F (EditorWindowTest, TheEditorIsOpaqueAndPaintsEveryPixelOfARepaintedArea)
{
    const auto leavesNothingBehind = [] (ZentrelAudioProcessorEditor& editor, float scale, const char* when)
    {
        const auto stale = juce::Colour (0xffff00ff);
        const auto width = juce::roundToInt ((float) editor.getWidth() * scale);
        const auto height = juce::roundToInt ((float) editor.getHeight() * scale);
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), stale);

        juce::RectangleList<int> region;
        region.add ({ 0, 0, 200, 60 });          // the toolbar
        region.add ({ 300, 300, 257, 90 });      // the graph
        region.add ({ 10, 560, 500, 140 });      // the band panel over the graph
        region.add ({ editor.getWidth() - 7, editor.getHeight() - 5, 7, 5 });

        // As the window paints a region: once, clipped to its rectangles in
        // the window's pixels, with the scale on top.
        juce::RectangleList<int> pixelRegion;

        for (const auto& area : region)
            pixelRegion.add ((area.toFloat() * scale).getSmallestIntegerContainer());

        {
            juce::LowLevelGraphicsSoftwareRenderer renderer (image, {}, pixelRegion);
            juce::Graphics g (renderer);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, false);
        }

        for (const auto& area : region)
        {
            const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());

            for (auto y = pixels.getY(); y < pixels.getBottom(); ++y)
                for (auto x = pixels.getX(); x < pixels.getRight(); ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);

                    if (pixel == stale || pixel.getAlpha() != 255)
                    {
                        ADD_FAILURE() << when << " at " << scale << "x: pixel " << x << ", " << y << " is "
                                      << pixel.toDisplayString (true);
                        return;
                    }
                }
        }
    };

    auto& fading = harness.createEditor();
    EXPECT_TRUE (fading.isOpaque());
    leavesNothingBehind (fading, 1.0f, "before the entrance");
    harness.closeEditor();

    auto& editor = harness.openEditor();
    harness.pump (150);
    EXPECT_TRUE (editor.isOpaque());

    for (const auto scale : { 1.0f, 1.3f, 1.0f })
        leavesNothingBehind (editor, scale, "at rest");

    editor.setSize (1240, 740);
    leavesNothingBehind (editor, 1.0f, "while resized");
}

TEST_F (EditorWindowTest, AResizeDragRendersTheBackdropOnceWhenItStops)
{
    auto& editor = harness.openEditor();
    harness.pump (150);

    // A corner drag: a new size and a paint on every step, as fast as frames come.
    const auto renders = editor.getBackdropRenderCount();
    const auto imageBefore = editor.getBackdropImage();

    for (int step = 1; step <= 12; ++step)
    {
        editor.setSize (1200 + 20 * step, 720 + 10 * step);
        const auto shot = editor.createComponentSnapshot (editor.getLocalBounds());
        harness.pump (16);

        // In between, the previous backdrop is drawn stretched over the new area.
        EXPECT_GT (shot.getPixelAt (editor.getWidth() - 20, editor.getHeight() - 20).getBrightness(), 0.02f);
    }

    // Not one render per step: a slow machine may now and then leave the size
    // still long enough for one, never for most.
    const auto rendersDuringDrag = editor.getBackdropRenderCount() - renders;
    EXPECT_LE (rendersDuringDrag, 3) << "the backdrop was rendered on most steps of the drag";
    if (rendersDuringDrag == 0)
        EXPECT_EQ (editor.getBackdropImage(), imageBefore);

    // Once it holds still, at most one more render, at the final size.
    const auto afterDrag = editor.getBackdropRenderCount();
    const auto content = editor.computeLayout().content;
    ASSERT_TRUE (harness.pumpUntil ([&] { return editor.getBackdropImage().getWidth() == content.getWidth()
                                                 && editor.getBackdropImage().getHeight() == content.getHeight(); }, 2000));
    harness.pump (200);
    EXPECT_LE (editor.getBackdropRenderCount(), afterDrag + 1);
    EXPECT_EQ (editor.getBackdropImage().getWidth(), content.getWidth());
    EXPECT_EQ (editor.getBackdropImage().getHeight(), content.getHeight());
}
