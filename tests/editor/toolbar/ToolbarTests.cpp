#include "tests/editor/toolbar/ToolbarTestSupport.h"

#include "editor/ToolbarLogo.h"
#include "tests/toolkit/support/MouseEvents.h"
#include "toolkit/Theme.h"
#include "toolkit/Utf8Text.h"
#include "toolkit/ZentrelLookAndFeel.h"

using namespace orlix::test;
using zentrel::ui::Toolbar;

namespace
{
    void click (juce::Component& c, juce::Point<int> at)
    {
        const auto e = mouseEvent (c, at.toFloat(), juce::ModifierKeys::leftButtonModifier);
        c.mouseDown (e);
        c.mouseUp (e);
    }
}

//==============================================================================
TEST (ToolbarLogo, DecodesOnceToA394By96Image)
{
    const auto first = zentrel::ui::getLogoImage();
    const auto second = zentrel::ui::getLogoImage();

    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 394);
    EXPECT_EQ (first.getHeight(), 96);
    EXPECT_TRUE (first.hasAlphaChannel());
    // One shared image, not a new decode per call.
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
}

//==============================================================================
TEST_F (ToolbarFixture, LaysOutFromTheRightEdge)
{
    struct Case { int width; int presetWidth; };

    // Logo 90 px wide at scale 1 (394 * 22 / 96), so the PRESET chip starts
    // at 213; items to its right are placed from the right edge.
    for (const auto& c : { Case { 1200, 220 },    // capped
                           Case { 760, 76 },      // what is left before the Settings chip
                           Case { 560, 60 } })    // floor, overlapping the Settings chip
    {
        SCOPED_TRACE (c.width);
        toolbar->setBounds (0, 0, c.width, 44);
        const auto W = c.width;

        EXPECT_EQ (toolbar->getBypassChip().getBounds(), juce::Rectangle<int> (W - 108, 9, 92, 26));
        EXPECT_EQ (toolbar->getTapSelector().getBounds(), juce::Rectangle<int> (W - 229, 9, 112, 26));
        EXPECT_EQ (toolbar->getSlotSelector().getBounds(), juce::Rectangle<int> (W - 310, 9, 72, 26));
        EXPECT_EQ (toolbar->getMeterArea(), juce::Rectangle<int> (W - 423, 9, 104, 26));
        EXPECT_EQ (toolbar->getSettingsChip().getBounds(), juce::Rectangle<int> (W - 462, 9, 30, 26));
        EXPECT_EQ (toolbar->getOutLabel().getBounds(), juce::Rectangle<int> (W - 413, 9, 30, 23));
        EXPECT_EQ (toolbar->getOutSlider().getBounds(), juce::Rectangle<int> (W - 385, 9, 57, 23));
        EXPECT_EQ (toolbar->getOutReadout().getBounds(), toolbar->getOutSlider().getBounds());
        EXPECT_EQ (toolbar->getBrandLabel().getBounds(), juce::Rectangle<int> (125, 14, 70, 16));
        EXPECT_EQ (toolbar->getPresetChip().getBounds(), juce::Rectangle<int> (213, 9, c.presetWidth, 26));
    }
}

TEST_F (ToolbarFixture, ScaleIsFlooredAndASameScaleChangesNothing)
{
    toolbar->setScale (1.75f);
    toolbar->setBounds (0, 0, 2100, 77);
    EXPECT_EQ (toolbar->getBypassChip().getBounds(), juce::Rectangle<int> (2100 - 28 - 161, 38 - 23, 161, 46));
    EXPECT_FLOAT_EQ (toolbar->getBypassChip().scale, 1.75f);
    EXPECT_FLOAT_EQ (toolbar->getSlotSelector().scale, 1.75f);

    // The same scale again does not lay out: a hand-moved child stays put.
    toolbar->getBypassChip().setBounds (1, 2, 3, 4);
    toolbar->setScale (1.75f);
    EXPECT_EQ (toolbar->getBypassChip().getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    toolbar->setScale (0.001f);
    EXPECT_FLOAT_EQ (toolbar->getScale(), 0.05f);
    EXPECT_FLOAT_EQ (toolbar->getTapSelector().scale, 0.05f);
}

//==============================================================================
TEST (ToolbarOutReadout, SignsAndRounding)
{
    const auto minus = loom3::ui::utf8 ("\xe2\x88\x92");

    struct Case { double db; juce::String text; };
    const Case cases[] {
        { 0.0, "0.0 dB" }, { 0.04, "0.0 dB" }, { -0.049, "0.0 dB" },
        { 1.5, "+1.5 dB" }, { 24.0, "+24.0 dB" }, { 0.06, "+0.1 dB" },
        { -3.2, minus + "3.2 dB" }, { -24.0, minus + "24.0 dB" }, { -0.06, minus + "0.1 dB" },
    };

    for (const auto& c : cases)
    {
        const auto text = Toolbar::formatOutputGain (c.db);
        EXPECT_EQ (text, c.text) << c.db;
        EXPECT_FALSE (text.containsChar ('-')) << "hyphen for " << c.db;
    }
}

TEST_F (ToolbarFixture, OutReadoutAndSliderFollowTheParameter)
{
    EXPECT_EQ (toolbar->getOutReadout().getText(), "0.0 dB");

    set ("output", -6.5f);
    EXPECT_DOUBLE_EQ (toolbar->getOutSlider().getValue(), -6.5);
    EXPECT_EQ (toolbar->getOutReadout().getText(), loom3::ui::utf8 ("\xe2\x88\x92" "6.5 dB"));

    // Double-click returns to 0 dB.
    auto& slider = toolbar->getOutSlider();
    slider.mouseDoubleClick (mouseEvent (slider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FLOAT_EQ (value ("output"), 0.0f);
    EXPECT_EQ (toolbar->getOutReadout().getText(), "0.0 dB");
}

//==============================================================================
TEST_F (ToolbarFixture, MeterBallisticsTickByTick)
{
    EXPECT_FLOAT_EQ (toolbar->getMeterPeakDb(), -100.0f);
    EXPECT_FLOAT_EQ (toolbar->getMeterHoldDb(), -100.0f);

    processor.outputPeakDb = 0.0f;
    processor.outputRmsDb = -10.0f;
    toolbar->timerCallback();

    EXPECT_NEAR (toolbar->getMeterPeakDb(), -15.0f, 1e-4f);   // rises by 0.85 of the gap
    EXPECT_NEAR (toolbar->getMeterRmsDb(), -55.0f, 1e-4f);    // rises by 0.5
    EXPECT_NEAR (toolbar->getMeterHoldDb(), -15.0f, 1e-4f);
    EXPECT_EQ (toolbar->getMeterHoldTicks(), 30);

    processor.outputPeakDb = -100.0f;
    processor.outputRmsDb = -100.0f;
    toolbar->timerCallback();
    EXPECT_NEAR (toolbar->getMeterPeakDb(), -15.0f - 85.0f * 0.22f, 1e-4f);   // falls by 0.22
    EXPECT_NEAR (toolbar->getMeterRmsDb(), -55.0f - 45.0f * 0.14f, 1e-4f);    // falls by 0.14

    // The hold stays put for 30 ticks in all...
    for (int tick = 2; tick <= 30; ++tick)
        toolbar->timerCallback();

    EXPECT_NEAR (toolbar->getMeterHoldDb(), -15.0f, 1e-4f);
    EXPECT_EQ (toolbar->getMeterHoldTicks(), 0);

    // ... then falls 0.8 dB a tick ...
    toolbar->timerCallback();
    EXPECT_NEAR (toolbar->getMeterHoldDb(), -15.8f, 1e-4f);
    toolbar->timerCallback();
    EXPECT_NEAR (toolbar->getMeterHoldDb(), -16.6f, 1e-4f);

    // ... but never below the smoothed peak.
    processor.outputPeakDb = -18.0f;
    for (int tick = 0; tick < 40; ++tick)
    {
        toolbar->timerCallback();
        EXPECT_GE (toolbar->getMeterHoldDb(), toolbar->getMeterPeakDb() - 1e-4f);
    }
    EXPECT_NEAR (toolbar->getMeterHoldDb(), -18.0f, 0.01f);
}

TEST_F (ToolbarFixture, MeterDrawsClipMarkerAndHidesBelowItsRange)
{
    toolbar->setScale (2.0f);
    toolbar->setBounds (0, 0, 2400, 88);

    const auto area = toolbar->getMeterArea().toFloat();
    const auto s = 2.0f;
    const juce::Rectangle<float> b (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f);
    const auto tx = b.getX() + 8.0f * s;
    const auto tw = b.getWidth() - 16.0f * s;
    const auto th = 2.0f * s;
    const auto ty = b.getBottom() - th - 3.5f * s;

    const auto pixel = [&] (float x, float y)
    {
        const auto image = toolbar->createComponentSnapshot (toolbar->getLocalBounds(), true, 1.0f);
        return image.getPixelAt ((int) x, (int) y);
    };

    const auto isAccent = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 100; };

    // Silence: no bars and no marker at the track's right end.
    const auto markerX = tx + tw - s + 0.5f * s;
    EXPECT_FALSE (isAccent (pixel (markerX, std::floor (ty))));

    // A steady full-scale peak brings the hold to the clip level: the marker
    // turns accent and reaches one pixel above the track.
    processor.outputPeakDb = 0.0f;
    processor.outputRmsDb = -3.0f;
    for (int tick = 0; tick < 40; ++tick)
        toolbar->timerCallback();

    ASSERT_GE (toolbar->getMeterHoldDb(), -0.1f);
    EXPECT_TRUE (isAccent (pixel (markerX, std::floor (ty)))) << pixel (markerX, std::floor (ty)).toString();

    // A hold just below clip draws the pale marker inside the track only.
    processor.outputPeakDb = -6.0f;
    for (int tick = 0; tick < 200; ++tick)
        toolbar->timerCallback();

    ASSERT_LT (toolbar->getMeterHoldDb(), -0.1f);
    const auto holdX = tx + tw * Toolbar::dbToMeterProportion (toolbar->getMeterHoldDb()) + 0.5f * s;
    const auto inTrack = pixel (holdX, ty + th / 2.0f);
    EXPECT_FALSE (isAccent (inTrack));
    EXPECT_GT (inTrack.getBlue(), 120) << inTrack.toString();
}

//==============================================================================
TEST_F (ToolbarFixture, SegmentedSelectorClicks)
{
    auto& tap = toolbar->getTapSelector();
    int changes = 0;
    tap.onChange = [&] (int) { ++changes; };

    ASSERT_EQ (tap.getSelectedIndex(), 1);   // "analyzerPrePost" defaults to Post

    EXPECT_EQ (tap.segmentAt ({ 0, 0 }), 0);
    EXPECT_EQ (tap.segmentAt ({ tap.getWidth() / 2, 3 }), 1);
    EXPECT_EQ (tap.segmentAt ({ tap.getWidth(), 3 }), -1);
    EXPECT_EQ (tap.segmentAt ({ 3, -1 }), -1);

    click (tap, { tap.getWidth() - 4, 5 });            // already selected
    EXPECT_EQ (changes, 0);

    tap.mouseUp (mouseEvent (tap, { -5.0f, 5.0f }, {}));   // released off the selector
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (tap.getSelectedIndex(), 1);

    click (tap, { 4, 5 });
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (tap.getSelectedIndex(), 0);

    tap.mouseMove (mouseEvent (tap, { (float) tap.getWidth() - 3.0f, 4.0f }, {}));
    EXPECT_EQ (tap.getHoveredSegment(), 1);
    tap.mouseExit (mouseEvent (tap, { 0.0f, 0.0f }, {}));
    EXPECT_EQ (tap.getHoveredSegment(), -1);
}

TEST_F (ToolbarFixture, PrePostWritesTheParameterAndFollowsIt)
{
    auto& tap = toolbar->getTapSelector();

    click (tap, { 4, 5 });
    EXPECT_FLOAT_EQ (value ("analyzerPrePost"), 0.0f);

    click (tap, { tap.getWidth() - 4, 5 });
    EXPECT_FLOAT_EQ (value ("analyzerPrePost"), 1.0f);

    // A change from elsewhere moves the selector without writing back.
    int changes = 0;
    tap.onChange = [&] (int) { ++changes; };
    set ("analyzerPrePost", 0.0f);
    EXPECT_EQ (tap.getSelectedIndex(), 0);
    EXPECT_EQ (changes, 0);
}

TEST_F (ToolbarFixture, BypassChipFollowsAndWritesTheParameter)
{
    auto& chip = toolbar->getBypassChip();
    EXPECT_EQ (chip.getButtonText(), "BYPASS");
    EXPECT_FALSE (chip.getToggleState());

    chip.triggerClick();
    pumpUntil ([&] { return value ("bypass") > 0.5f; });
    EXPECT_FLOAT_EQ (value ("bypass"), 1.0f);
    EXPECT_TRUE (chip.getToggleState());

    set ("bypass", 0.0f);
    EXPECT_FALSE (chip.getToggleState());
}

//==============================================================================
TEST_F (ToolbarFixture, PresetChipShowsTheName)
{
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Preset");

    processor.setPresetName ("Night Mix");
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Preset");   // until the editor's poll
    toolbar->refreshPresetLabel();
    EXPECT_EQ (toolbar->getPresetChip().getButtonText(), "Night Mix");
}

//==============================================================================
namespace
{
    // A processor and its toolbar, made fresh for each case of a table.
    struct ToolbarRig
    {
        ZentrelAudioProcessor processor;
        UiParameterTable table = buildUiParameterTable (processor.parameters);
        Toolbar toolbar { processor, processor.parameters, table };

        ToolbarRig() { toolbar.setBounds (0, 0, 1200, 44); }

        float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

        void set (const juce::String& id, float realValue)
        {
            auto& p = *processor.parameters.getParameter (id);
            p.beginChangeGesture();
            p.setValueNotifyingHost (p.convertTo0to1 (realValue));
            p.endChangeGesture();
        }
    };
}

// Edits made by the toolbar outside any named transaction are each their own
// undo step: one undo after a band move and such an edit reverts only the edit.
TEST (ToolbarUndoSteps, EachToolbarEditIsItsOwnUndoStep)
{
    struct Case
    {
        const char* name;
        const char* parameterId;
        std::function<void (ToolbarRig&)> prepare;
        std::function<void (ToolbarRig&)> act;
    };

    const auto wheel = [] (ToolbarRig& r)
    {
        auto& slider = r.toolbar.getOutSlider();
        slider.mouseWheelMove (mouseEvent (slider, { 5.0f, 5.0f }, {}), { 0.0f, 0.5f, false, false, false });
    };

    const Case cases[] {
        { "PRE/POST click", "analyzerPrePost", nullptr, [] (ToolbarRig& r) { click (r.toolbar.getTapSelector(), { 4, 5 }); } },
        { "quality item", "quality", nullptr, [] (ToolbarRig& r) { r.toolbar.handleOptionsMenuResult (102); } },
        { "proportional Q item", "propQ", nullptr, [] (ToolbarRig& r) { r.toolbar.handleOptionsMenuResult (700); } },
        { "auto gain item", "autoGain", nullptr, [] (ToolbarRig& r) { r.toolbar.handleOptionsMenuResult (701); } },
        { "mono item", "monoOn", nullptr, [] (ToolbarRig& r) { r.toolbar.handleOptionsMenuResult (702); } },
        { "mono frequency item", "monoFreq", nullptr, [] (ToolbarRig& r) { r.toolbar.handleOptionsMenuResult (807); } },
        { "bypass click", "bypass", nullptr, [] (ToolbarRig& r)
            {
                r.toolbar.getBypassChip().triggerClick();
                pumpUntil ([&] { return r.value ("bypass") > 0.5f; });
            } },
        { "OUT wheel", "output", nullptr, wheel },
        { "OUT double-click", "output", [] (ToolbarRig& r) { r.set ("output", 3.0f); }, [] (ToolbarRig& r)
            {
                auto& slider = r.toolbar.getOutSlider();
                slider.mouseDoubleClick (mouseEvent (slider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
            } },
        { "factory preset", "band2_freq", nullptr, [] (ToolbarRig& r) { r.toolbar.handlePresetMenuResult (100 + 3, {}); } },
    };

    const auto gainId = makeBandParameterId (0, "gain");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToolbarRig r;
        auto& undo = r.processor.undoManager;

        if (c.prepare)
            c.prepare (r);

        r.processor.parameters.copyState();
        undo.clearUndoHistory();

        undo.beginNewTransaction ("Move band");
        const auto gainBefore = r.value (gainId);
        r.set (gainId, gainBefore + 5.0f);   // still pending in the parameter state

        const auto before = r.value (c.parameterId);
        c.act (r);
        ASSERT_NE (r.value (c.parameterId), before);

        r.processor.parameters.copyState();
        ASSERT_TRUE (undo.undo());
        r.processor.parameters.copyState();

        EXPECT_FLOAT_EQ (r.value (c.parameterId), before);
        EXPECT_FLOAT_EQ (r.value (gainId), gainBefore + 5.0f);
        EXPECT_EQ (undo.getUndoDescription(), "Move band");

        ASSERT_TRUE (undo.undo());
        EXPECT_FLOAT_EQ (r.value (gainId), gainBefore);
    }
}

// The attachment sets the chip to the value it was sent, which may differ
// from the parameter by then (another thread restoring a state moved it on);
// such an update is not the user's click and starts no undo step of its own.
TEST (ToolbarUndoSteps, AnAttachmentUpdateOfTheBypassChipIsNotAClick)
{
    ToolbarRig r;
    auto& undo = r.processor.undoManager;
    const auto gainId = makeBandParameterId (0, "gain");
    r.processor.parameters.copyState();
    undo.clearUndoHistory();

    undo.beginNewTransaction ("Move band");
    r.set (gainId, 5.0f);
    ASSERT_LT (r.value ("bypass"), 0.5f);
    r.toolbar.getBypassChip().setToggleState (true, juce::sendNotificationSync);   // as the attachment does
    r.processor.parameters.copyState();

    EXPECT_EQ (undo.getUndoDescription(), "Move band");
}

//==============================================================================
TEST_F (ToolbarFixture, ABRoundTripKeepsEditsInBothSlots)
{
    const auto gainId = bandId (0, "gain");
    auto& undo = processor.undoManager;
    auto& slots = toolbar->getSlotSelector();

    set (gainId, 6.0f);
    toolbar->handleOptionsMenuResult (201);   // curve range 6 dB in slot A
    parameters.copyState();
    ASSERT_TRUE (undo.canUndo());

    click (slots, { slots.getWidth() - 4, 5 });   // to B
    EXPECT_EQ (slots.getSelectedIndex(), 1);
    EXPECT_FALSE (processor.isSlotA());
    EXPECT_EQ (stateReplacedCalls, 1);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FLOAT_EQ (value (gainId), 0.0f);
    EXPECT_FALSE (parameters.state.hasProperty ("dispRangeDb"));

    set (gainId, -3.0f);
    toolbar->handleOptionsMenuResult (204);
    parameters.copyState();

    click (slots, { 4, 5 });   // back to A
    EXPECT_TRUE (processor.isSlotA());
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FLOAT_EQ (value (gainId), 6.0f);
    EXPECT_EQ ((int) parameters.state.getProperty ("dispRangeDb"), 1);

    toolbar->toggleSlot();   // the editor's 'A' key
    EXPECT_EQ (slots.getSelectedIndex(), 1);
    EXPECT_FLOAT_EQ (value (gainId), -3.0f);
    EXPECT_EQ ((int) parameters.state.getProperty ("dispRangeDb"), 4);
    EXPECT_EQ (stateReplacedCalls, 3);
}

TEST_F (ToolbarFixture, HostStateLoadFollowedAtOnceByAnABClick)
{
    const auto gainId = bandId (0, "gain");

    // A project saved while slot B (gain -9) was current; slot A held +4.
    juce::MemoryBlock blob;
    {
        ZentrelAudioProcessor other;
        auto& g = *other.parameters.getParameter (gainId);
        g.setValueNotifyingHost (g.convertTo0to1 (4.0f));
        other.switchToSlot (true);
        g.setValueNotifyingHost (g.convertTo0to1 (-9.0f));
        other.getStateInformation (blob);
    }

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_FALSE (processor.isSlotA());
    auto& slots = toolbar->getSlotSelector();
    ASSERT_EQ (slots.getSelectedIndex(), 0);   // the editor has not polled yet

    // Clicking B, the slot that is already current, must not store the live
    // state over snapshot A.
    click (slots, { slots.getWidth() - 4, 5 });
    EXPECT_FALSE (processor.isSlotA());
    EXPECT_EQ (slots.getSelectedIndex(), 1);
    EXPECT_FLOAT_EQ (value (gainId), -9.0f);
    EXPECT_EQ (stateReplacedCalls, 0);

    click (slots, { 4, 5 });
    EXPECT_TRUE (processor.isSlotA());
    EXPECT_FLOAT_EQ (value (gainId), 4.0f);
    EXPECT_EQ (stateReplacedCalls, 1);

    click (slots, { slots.getWidth() - 4, 5 });
    EXPECT_FLOAT_EQ (value (gainId), -9.0f);
}

TEST_F (ToolbarFixture, SlotSelectorFollowsTheProcessorWithoutSwitching)
{
    auto& slots = toolbar->getSlotSelector();
    int changes = 0;
    slots.onChange = [&] (int) { ++changes; };

    processor.switchToSlot (true);
    toolbar->refreshSlotSelector();
    EXPECT_EQ (slots.getSelectedIndex(), 1);
    EXPECT_EQ (changes, 0);
}

//==============================================================================
// Renders the toolbar with the product look at the editor's two common widths
// and checks that every item drew something; with ORLIX_TOOLBAR_SHOT_DIR set it
// also writes the pictures there for a look by eye.
TEST_F (ToolbarFixture, DrawsEveryItemAtBothWidths)
{
    zentrel::ui::ZentrelLookAndFeel lookAndFeel;
    toolbar->setLookAndFeel (&lookAndFeel);
    processor.setPresetName ("Vocal Presence");
    toolbar->refreshPresetLabel();
    set ("output", -2.5f);
    processor.outputPeakDb = -6.0f;
    processor.outputRmsDb = -14.0f;
    for (int tick = 0; tick < 10; ++tick)
        toolbar->timerCallback();

    for (const auto width : { 1200, 760 })
    {
        SCOPED_TRACE (width);
        toolbar->setBounds (0, 0, width, 44);
        const auto image = toolbar->createComponentSnapshot (toolbar->getLocalBounds(), true, 1.0f);

        // Something brighter than the toolbar's fill in each item's box.
        const auto hasInk = [&] (juce::Rectangle<int> box)
        {
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.45f)
                        return true;
            return false;
        };

        EXPECT_TRUE (hasInk ({ 16, 11, 90, 22 })) << "logo";
        EXPECT_TRUE (hasInk (toolbar->getBrandLabel().getBounds()));
        EXPECT_TRUE (hasInk (toolbar->getPresetChip().getBounds()));
        EXPECT_TRUE (hasInk (toolbar->getSettingsChip().getBounds()));
        EXPECT_TRUE (hasInk (toolbar->getOutReadout().getBounds()));
        EXPECT_TRUE (hasInk (toolbar->getSlotSelector().getBounds()));
        EXPECT_TRUE (hasInk (toolbar->getTapSelector().getBounds()));
        EXPECT_TRUE (hasInk (toolbar->getBypassChip().getBounds()));

        if (const auto dir = juce::SystemStats::getEnvironmentVariable ("ORLIX_TOOLBAR_SHOT_DIR", {}); dir.isNotEmpty())
        {
            const auto file = juce::File (dir).getChildFile ("toolbar-" + juce::String (width) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }

    toolbar->setLookAndFeel (nullptr);
}

//==============================================================================
// Two plug-in instances, each with its editor's toolbar and look-and-feel and
// a menu open: closing one editor closes its own menu and leaves the other's.
TEST (ToolbarMenus, ClosingAToolbarClosesItsOwnMenuAndNoOtherEditors)
{
    struct Instance
    {
        ZentrelAudioProcessor processor;
        UiParameterTable table = buildUiParameterTable (processor.parameters);
        zentrel::ui::ZentrelLookAndFeel lookAndFeel;
        std::unique_ptr<Toolbar> toolbar = std::make_unique<Toolbar> (processor, processor.parameters, table);
        juce::Component::SafePointer<juce::Component> menu;

        // Each in a window of its own; an open menu stays open only while a
        // window of the program has the keyboard focus.
        explicit Instance (int y)
        {
            toolbar->setLookAndFeel (&lookAndFeel);
            toolbar->setBounds (0, y, 1200, 44);
            toolbar->addToDesktop (0);
            toolbar->setVisible (true);
            toolbar->toFront (true);
            pumpUntil ([this] { return toolbar->getPeer() != nullptr && toolbar->getPeer()->isFocused(); }, 2000);
        }

        ~Instance()
        {
            if (toolbar != nullptr)
                toolbar->setLookAndFeel (nullptr);
        }

        // Opens one of the toolbar's menus and finds its window.
        void open (bool presets)
        {
            if (presets)
                toolbar->showPresetMenu();
            else
                toolbar->showOptionsMenu();

            menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        }

        bool menuOpen() const { return menu != nullptr && menu->isVisible() && menu->isCurrentlyModal (false); }
    };

    auto first = std::make_unique<Instance> (100);
    auto second = std::make_unique<Instance> (300);
    first->open (false);
    second->open (true);
    pumpMessages (100);
    ASSERT_NE (first->menu, second->menu);
    ASSERT_TRUE (first->menuOpen());
    ASSERT_TRUE (second->menuOpen());

    // The first editor goes, and its look-and-feel with it (the framework
    // asserts when a look-and-feel still in use is deleted).
    first->toolbar.reset();
    EXPECT_FALSE (first->menuOpen());
    first.reset();
    pumpMessages (100);

    EXPECT_TRUE (second->menuOpen()) << "the other editor's menu stays open";

    // Its menu still answers: Escape closes it through its own callback.
    second->menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (50);
    EXPECT_FALSE (second->menuOpen());
}
