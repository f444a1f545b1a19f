// The editor's window: which editor a host gets, the size it opens at, the
// interface scale, and where the band panel's plate sits.

#include "tests/editor/support/EditorHarness.h"
#include "toolkit/Theme.h"

#include <cmath>
#include <limits>

using orlix::test::EditorWindowTest;

namespace
{
    // Snapshots only the 1 x 1 area at (x, y), so the result is the colour painted at that one
    // point of the component.
    juce::Colour pixelAt (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot ({ x, y, 1, 1 }).getPixelAt (0, 0);
    }

    // Passing nullptr as the undo manager keeps the write out of the undo history; tests call this
    // before the editor is created so the editor reads the value when it opens.
    void setStateProperty (ZentrelAudioProcessor& p, const char* name, const juce::var& value)
    {
        p.parameters.state.setProperty (name, value, nullptr);
    }
}

// At the default 1200 x 720 the toolbar takes the top 44 px and the analyser and graph share the
// remaining 676 px, with the graph over the analyser.
TEST_F (EditorWindowTest, TheProcessorMakesOurEditorAtTheDefaultSize)
{
    auto& editor = harness.openEditor();

    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (editor.getHeight(), 720);
    EXPECT_TRUE (editor.isResizable());

    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_NE (analyzer, nullptr);
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (toolbar->getBounds(), juce::Rectangle<int> (0, 0, 1200, 44));
    EXPECT_EQ (analyzer->getBounds(), juce::Rectangle<int> (0, 44, 1200, 676));
    EXPECT_EQ (curve->getBounds(), analyzer->getBounds());

    // The graph lies above the analyser and the band panel above both.
    const auto& children = editor.getChildren();
    EXPECT_LT (children.indexOf (analyzer), children.indexOf (curve));
    EXPECT_LT (children.indexOf (curve), children.indexOf (harness.find<zentrel::ui::ControlBar>()));

    // The window draws: the toolbar strip over the editor's dark backdrop.
    EXPECT_EQ (pixelAt (editor, 600, 20), zentrel::ui::theme::popupBackground);
    EXPECT_LT (pixelAt (editor, 40, 300).getBrightness(), 0.25f);

    // Opening the editor writes its size and the marker value 1 back into the state without
    // leaving an undo step.
    const auto state = harness.flushedState();
    EXPECT_EQ ((int) state.getProperty ("uiWidth"), 1200);
    EXPECT_EQ ((int) state.getProperty ("uiHeight"), 720);
    EXPECT_EQ ((int) state.getProperty ("compactViewRevision"), 1);
    EXPECT_TRUE (harness.undoHistory().isEmpty()) << "opening the editor must leave nothing to undo";
}

TEST_F (EditorWindowTest, OpensAtTheStoredSizeWithinTheLimits)
{
    // A void field means that property is never written, so the editor sees it as missing.
    struct Case
    {
        const char* what;
        juce::var width, height, revision;
        int expectedWidth, expectedHeight;
    };

    const juce::var none;
    // Sizes are clamped to 760..2400 by 420..1400; for example, 3000 x 300 opens at 2400 x 420.
    // Without marker 1, 900 x 500 and 960 x 560 fall back to the default, while 1000 x 500 is
    // kept.
    const Case cases[] {
        { "nothing stored", none, none, none, 1200, 720 },
        { "old compact view without the marker", 900, 500, none, 1200, 720 },
        { "old compact view, marker 0", 960, 560, 0, 1200, 720 },
        { "small size with the marker", 900, 500, 1, 900, 500 },
        { "larger than the compact view, no marker", 1000, 500, none, 1000, 500 },
        { "too wide and too low", 3000, 300, 1, 2400, 420 },
        { "below the minimum", 700, 400, 1, 760, 420 },
        { "above the maximum", 5000, 5000, 1, 2400, 1400 },
        { "negative", -20, -20, 1, 760, 420 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor is needed for each case, because the previous editor wrote its size
        // and marker into the old state.
        harness.replaceProcessor();
        auto& p = harness.processor();

        if (! c.width.isVoid())     setStateProperty (p, "uiWidth", c.width);
        if (! c.height.isVoid())    setStateProperty (p, "uiHeight", c.height);
        if (! c.revision.isVoid())  setStateProperty (p, "compactViewRevision", c.revision);

        auto& editor = harness.createEditor();
        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
        // Whatever was stored, the state afterwards holds marker 1 and the size the editor
        // actually opened at.
        EXPECT_EQ ((int) p.parameters.state.getProperty ("compactViewRevision"), 1);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiWidth"), c.expectedWidth);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("uiHeight"), c.expectedHeight);
    }
}

// The scale is the smaller of width / 1200 and height / 720, limited to 1..1.75. For 1800 x 1400
// that is min (1.5, 1.94) = 1.5; for 2400 x 1400 it is min (2.0, 1.94), clamped to 1.75; for 760 x
// 420 it is raised to 1. The toolbar is 44 px times the scale: 66 at 1.5 and 77 at 1.75.
TEST_F (EditorWindowTest, ScalesTheLayoutByTheSmallerRatioBetweenOneAndOneAndThreeQuarters)
{
    struct Case { int width, height; float scale; int toolbarHeight; };
    const Case cases[] {
        { 1200, 720, 1.0f, 44 },
        { 760, 420, 1.0f, 44 },
        { 1800, 1400, 1.5f, 66 },
        { 2400, 1080, 1.5f, 66 },
        { 2400, 1400, 1.75f, 77 },
    };

    auto& editor = harness.createEditor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_NE (panel, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);

        // The computed layout and the scale the children and look-and-feel received are both
        // checked, so they must agree after each setSize.
        const auto layout = editor.computeLayout();
        EXPECT_FLOAT_EQ (layout.scale, c.scale);
        EXPECT_EQ (layout.toolbar, juce::Rectangle<int> (0, 0, c.width, c.toolbarHeight));
        EXPECT_EQ (layout.content, juce::Rectangle<int> (0, c.toolbarHeight, c.width, c.height - c.toolbarHeight));
        EXPECT_EQ (toolbar->getHeight(), c.toolbarHeight);
        EXPECT_FLOAT_EQ (toolbar->getScale(), c.scale);
        EXPECT_FLOAT_EQ (panel->getScale(), c.scale);
        EXPECT_FLOAT_EQ (dynamic_cast<zentrel::ui::ZentrelLookAndFeel&> (editor.getLookAndFeel()).uiScale, c.scale);
    }
}

TEST_F (EditorWindowTest, TheUnpinnedPlateSitsOnTheBottomOfTheFreeAreaUnderTheSelectedNode)
{
    auto& editor = harness.openEditor();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (curve, nullptr);

    // A new processor has active bands; the lowest is selected and shown.
    ASSERT_EQ (panel->getSelectedBand(), 0);
    EXPECT_EQ (curve->getSelectedBand(), 0);
    ASSERT_TRUE (panel->isVisible());

    EXPECT_EQ (panel->getWidth(), 416);
    EXPECT_EQ (panel->getHeight(), 128);
    // The plate is 416 x 128; its bottom lies 30 px above the editor's bottom, at 690.
    EXPECT_EQ (panel->getBottom(), 720 - 30) << "12 px margin plus 18 px above the content's bottom";

    const auto nodeX = curve->getX() + curve->getNodePosition (0).x;
    // The plate is centred under the node (node x minus half of 416) and kept within 12..772, so
    // it never crosses a 12 px side margin.
    const auto expectedX = juce::jlimit (12, 1200 - 12 - 416, juce::roundToInt (nodeX - 208.0f));
    EXPECT_EQ (panel->getX(), expectedX);

    // Nothing relevant changed: the plate stays where it is even when it was
    // moved meanwhile (the relayout runs on every tick of the panel).
    panel->setTopLeftPosition (500, panel->getY());
    // Ticks pass here, and the plate must not snap back to the position it would compute.
    harness.pump (150);
    EXPECT_EQ (panel->getX(), 500);

    // Another band: centred under its node again.
    curve->setSelectedBand (3);
    curve->onBandSelected (3);
    const auto node3 = curve->getX() + curve->getNodePosition (3).x;
    EXPECT_EQ (panel->getX(), juce::jlimit (12, 1200 - 12 - 416, juce::roundToInt (node3 - 208.0f)));

    // While the user holds a button on it, the plate does not move.
    const auto held = panel->getPosition();
    // A button held on the plate makes it interacting, and it then ignores both a band change and
    // timer ticks until the button is released.
    harness.mouseDown (panel->getBounds().getCentre());
    ASSERT_TRUE (panel->isInteracting());
    curve->setSelectedBand (4);
    curve->onBandSelected (4);
    harness.pump (150);
    EXPECT_EQ (panel->getPosition(), held);
    harness.mouseUp (panel->getBounds().getCentre());

    // A resize re-places it on the bottom of the new free area.
    editor.setSize (760, 420);
    EXPECT_EQ (panel->getBottom(), 420 - 30);
    EXPECT_GE (panel->getX(), 12);
    EXPECT_LE (panel->getRight(), 760 - 12);
}

TEST_F (EditorWindowTest, APinnedPlateKeepsItsFractionOfTheFreeArea)
{
    // The stored x and y are fractions of the free area: values outside 0..1 are clamped, NaN
    // places the plate as 0.5 does, and infinity places it as 1 does.
    struct Case { const char* what; juce::var x, y; int expectedLeft, expectedTop; };

    // Free area at 1200 x 720: x 12..1188 (1176 wide), y 56..(56 + 634).
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The vertical span is the 676 px content minus two 12 px margins, the 18 px gap and the 128
    // px plate, which is 506. The horizontal span is 1176 - 416 = 760.
    const int freeTop = 44 + 12, freeSpanY = (676 - 24 - 18) - 128;
    // The middle case works out as x 12 + 380 = 392 and y 56 + 253 = 309.
    const Case cases[] {
        { "left edge", 0.0, 0.0, 12, freeTop },
        { "right edge", 1.0, 1.0, 1188 - 416, freeTop + freeSpanY },
        { "beyond the right edge", 7.0, -3.0, 1188 - 416, freeTop },
        { "middle", 0.5, 0.5, 12 + juce::roundToInt (760 * 0.5f), freeTop + juce::roundToInt (freeSpanY * 0.5f) },
        { "not finite", nan, inf, 12 + 380, freeTop + freeSpanY },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness.replaceProcessor();
        auto& p = harness.processor();
        setStateProperty (p, "orlixPanelPinned", true);
        setStateProperty (p, "orlixPanelX", c.x);
        setStateProperty (p, "orlixPanelY", c.y);

        harness.openEditor();
        auto* panel = harness.find<zentrel::ui::ControlBar>();
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getPosition(), juce::Point<int> (c.expectedLeft, c.expectedTop));

        // The fraction holds across a resize: the right edge stays the right edge.
        if (std::abs ((double) c.x - 1.0) < 1.0e-9)
        {
            harness.editor()->setSize (1600, 900);
            EXPECT_EQ (panel->getRight(), 1600 - 15) << "scale 1.25: a 15 px margin";
        }
    }
}

TEST_F (EditorWindowTest, DraggingThePlatePinsItAndADoubleClickOnItUnpinsIt)
{
    harness.openEditor();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());

    // Free plate beside the GAIN caption; the grip is at x 196..220.
    const auto freePlate = [panel] { return panel->getPosition() + juce::Point<int> (140, 10); };
    const auto grab = freePlate();

    // Dragged far beyond the top-left corner: clamped to the free area.
    harness.drag (grab, grab - juce::Point<int> (2000, 2000));
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (12, 56));

    auto state = harness.flushedState();
    EXPECT_TRUE ((bool) state.getProperty ("orlixPanelPinned"));
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("orlixPanelX"), 0.0);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("orlixPanelY"), 0.0);

    // Then half-way across.
    const auto grab2 = freePlate();
    // Moving 380 px right puts the left edge at 392, and (392 - 12) / 760 = 0.5.
    harness.drag (grab2, grab2 + juce::Point<int> (380, 0));
    state = harness.flushedState();
    EXPECT_NEAR ((double) state.getProperty ("orlixPanelX"), 0.5, 1.0e-6);

    // Pinned, the plate stays put when another band is selected.
    const auto pinnedAt = panel->getPosition();
    harness.find<zentrel::ui::EqCurve>()->setSelectedBand (5);
    harness.find<zentrel::ui::EqCurve>()->onBandSelected (5);
    EXPECT_EQ (panel->getPosition(), pinnedAt);

    // Double-clicking the plate's top middle unpins it, and it returns to the bottom placement 30
    // px above the editor's bottom.
    harness.doubleClick (panel->getPosition() + juce::Point<int> (208, 8));
    EXPECT_FALSE ((bool) harness.flushedState().getProperty ("orlixPanelPinned"));
    EXPECT_EQ (panel->getBottom(), 720 - 30);
    EXPECT_TRUE (harness.undoHistory().isEmpty()) << "view properties never enter the undo history";
}
