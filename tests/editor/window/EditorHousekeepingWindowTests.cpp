// What the editor keeps in line on its own: the selected and the listened
// band against the parameters, the graph's and the analyser's sample rates,
// the display options, the analyser's tap; and its life over one processor.

#include "tests/editor/support/EditorHarness.h"
#include "tests/support/PeerInput.h"

using orlix::test::EditorWindowTest;

namespace
{
    void setParameter (ZentrelAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }

    void setBandActive (ZentrelAudioProcessor& p, int band, bool active)
    {
        setParameter (p, makeBandParameterId (band, "active"), active ? 1.0f : 0.0f);
    }

    int lowestActiveBand (ZentrelAudioProcessor& p)
    {
        for (int band = 0; band < kNumBands; ++band)
            if (p.parameters.getRawParameterValue (makeBandParameterId (band, "active"))->load() > 0.5f)
                return band;
        return -1;
    }

    // Two housekeeping ticks and a little more.
    constexpr int tickMs = 450;
}

TEST_F (EditorWindowTest, ADeactivatedSelectedBandIsReplacedByTheLowestActiveOne)
{
    harness.openEditor();
    auto& p = harness.processor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (panel, nullptr);

    const auto first = lowestActiveBand (p);
    ASSERT_GE (first, 0);

    // The user selects a higher band in the graph; then it goes away (say by undo).
    const auto chosen = first + 2;
    ASSERT_GT (p.parameters.getRawParameterValue (makeBandParameterId (chosen, "active"))->load(), 0.5f);
    curve->setSelectedBand (chosen);
    curve->onBandSelected (chosen);
    ASSERT_EQ (panel->getSelectedBand(), chosen);

    setBandActive (p, chosen, false);
    EXPECT_TRUE (harness.pumpUntil ([&] { return panel->getSelectedBand() == first; }, tickMs));
    EXPECT_EQ (curve->getSelectedBand(), first);
    EXPECT_TRUE (panel->isVisible());

    // With no band left, the panel goes.
    for (int band = 0; band < kNumBands; ++band)
        setBandActive (p, band, false);

    EXPECT_TRUE (harness.pumpUntil ([&] { return panel->getSelectedBand() == -1; }, tickMs));
    EXPECT_EQ (curve->getSelectedBand(), -1);
    EXPECT_FALSE (panel->isVisible());

    // A band that comes back is selected again (the user closed nothing).
    setBandActive (p, 7, true);
    EXPECT_TRUE (harness.pumpUntil ([&] { return panel->getSelectedBand() == 7; }, tickMs));
}

TEST_F (EditorWindowTest, APanelTheUserClosedStaysClosedUntilABandIsSelected)
{
    harness.openEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (panel, nullptr);
    ASSERT_GE (panel->getSelectedBand(), 0);

    panel->onCloseRequested();
    EXPECT_EQ (panel->getSelectedBand(), -1);
    EXPECT_EQ (curve->getSelectedBand(), -1);
    EXPECT_FALSE (panel->isVisible());

    harness.pump (tickMs);
    EXPECT_EQ (panel->getSelectedBand(), -1) << "the timer must not reopen a panel the user closed";

    curve->setSelectedBand (4);
    curve->onBandSelected (4);
    EXPECT_EQ (panel->getSelectedBand(), 4);
    EXPECT_TRUE (panel->isVisible());

    // A replaced state selects the lowest active band.
    harness.find<zentrel::ui::Toolbar>()->onStateReplaced();
    EXPECT_EQ (panel->getSelectedBand(), lowestActiveBand (harness.processor()));
}

TEST_F (EditorWindowTest, TheListenBandFollowsSoloAndEndsWithItsBand)
{
    harness.openEditor();
    auto& p = harness.processor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (panel, nullptr);

    const auto band = lowestActiveBand (p) + 1;

    panel->onSoloChanged (band);
    EXPECT_EQ (p.listenBand.load(), band);
    EXPECT_EQ (panel->getSoloBand(), band);

    panel->onSoloChanged (-1);
    EXPECT_EQ (p.listenBand.load(), -1);

    // Removing another band leaves the listen band alone; removing it ends it at once.
    panel->onSoloChanged (band);
    curve->onBandRemoved (band + 1);
    EXPECT_EQ (p.listenBand.load(), band);
    curve->onBandRemoved (band);
    EXPECT_EQ (p.listenBand.load(), -1);

    // A listened band that becomes inactive is no longer heard within a tick or two.
    panel->onSoloChanged (band);
    setBandActive (p, band, false);
    EXPECT_TRUE (harness.pumpUntil ([&] { return p.listenBand.load() == -1; }, tickMs));
}

TEST_F (EditorWindowTest, TheGraphRunsAtTheEngineRateAndTheAnalyserAtTheHostRate)
{
    // Opened before the processor was prepared: both at 44.1 kHz.
    harness.createEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (analyzer, nullptr);
    EXPECT_DOUBLE_EQ (curve->getSampleRate(), 44100.0);
    EXPECT_DOUBLE_EQ (analyzer->sampleRate, 44100.0);
    EXPECT_EQ (analyzer->getPostTap().source, &harness.processor().postAnalyserFifo);
    EXPECT_EQ (analyzer->getPreTap().source, &harness.processor().preAnalyserFifo);

    // The host prepares at 48 kHz with 2x oversampling: the tick follows.
    setParameter (harness.processor(), "quality", 1.0f);
    harness.prepare (48000.0);
    EXPECT_TRUE (harness.pumpUntil ([&] { return curve->getSampleRate() == 96000.0 && analyzer->sampleRate == 48000.0; },
                                    tickMs))
        << curve->getSampleRate() << " " << analyzer->sampleRate;

    // A new editor over the prepared processor starts at those rates.
    harness.closeEditor();
    harness.createEditor();
    curve = harness.find<zentrel::ui::EqCurve>();
    analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    EXPECT_DOUBLE_EQ (curve->getSampleRate(), 96000.0);
    EXPECT_DOUBLE_EQ (analyzer->sampleRate, 48000.0);
}

TEST_F (EditorWindowTest, DisplayOptionsInTheStateReachTheGraphAndTheAnalyser)
{
    harness.openEditor();
    auto& p = harness.processor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (analyzer, nullptr);

    // Defaults when nothing is stored.
    EXPECT_FLOAT_EQ (curve->getDisplayRange(), 18.0f);
    EXPECT_EQ (analyzer->getRangeIndex(), 1);
    EXPECT_EQ (analyzer->getTiltIndex(), 2);
    EXPECT_EQ (analyzer->getSpeedIndex(), 1);
    EXPECT_EQ (analyzer->getResolutionIndex(), 1);
    EXPECT_FALSE (analyzer->isShowingBoth());
    EXPECT_FALSE (analyzer->isFrozen());

    struct Case
    {
        int range, anaRange, tilt, speed, res;
        bool both, freeze;
        float expectedRange;
        int expectedAnaRange, expectedTilt, expectedSpeed, expectedRes;
    };

    const Case cases[] {
        { 0, 0, 0, 0, 0, true, true, 3.0f, 0, 0, 0, 0 },
        { 4, 2, 3, 2, 2, false, true, 30.0f, 2, 3, 2, 2 },
        { 9, 5, -1, 7, -4, true, false, 30.0f, 2, 0, 2, 0 },   // out of range: clamped
        { -3, -1, 9, -1, 3, false, false, 3.0f, 0, 3, 0, 2 },
    };

    for (const auto& c : cases)
    {
        p.setStateProperties ({ { "dispRangeDb", c.range }, { "anaRangeDb", c.anaRange }, { "anaTilt", c.tilt },
                                { "anaSpeed", c.speed }, { "anaRes", c.res }, { "anaShowBoth", c.both },
                                { "anaFreeze", c.freeze } });

        // The options menu tells the editor at once; the tick would within 200 ms.
        harness.find<zentrel::ui::Toolbar>()->onDisplaySettingsChanged();

        EXPECT_FLOAT_EQ (curve->getDisplayRange(), c.expectedRange);
        EXPECT_EQ (analyzer->getRangeIndex(), c.expectedAnaRange);
        EXPECT_EQ (analyzer->getTiltIndex(), c.expectedTilt);
        EXPECT_EQ (analyzer->getSpeedIndex(), c.expectedSpeed);
        EXPECT_EQ (analyzer->getResolutionIndex(), c.expectedRes);
        EXPECT_EQ (analyzer->isShowingBoth(), c.both);
        EXPECT_EQ (analyzer->isFrozen(), c.freeze);
    }

    // Without a call, the housekeeping tick picks a change up.
    p.setStateProperties ({ { "dispRangeDb", 2 } });
    EXPECT_TRUE (harness.pumpUntil ([&] { return curve->getDisplayRange() == 12.0f; }, tickMs));

    // The tick also refreshes the toolbar's preset label and A/B selector
    // after changes made elsewhere (a host, another editor).
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    p.switchToSlot (true);
    p.setPresetName ("Elsewhere");
    EXPECT_TRUE (harness.pumpUntil ([&] { return toolbar->getPresetChip().getButtonText() == "Elsewhere"; }, 2 * tickMs));
    EXPECT_TRUE (harness.pumpUntil ([&] { return toolbar->getSlotSelector().getSelectedIndex() == 1; }, 2 * tickMs));
}

TEST_F (EditorWindowTest, TheAnalysersMainTapFollowsThePrePostParameter)
{
    harness.openEditor();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    ASSERT_NE (analyzer, nullptr);

    auto* tap = harness.processor().parameters.getParameter ("analyzerPrePost");
    ASSERT_NE (tap, nullptr);
    EXPECT_EQ (analyzer->isMainTapPre(), tap->getValue() < 0.5f);

    tap->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (harness.pumpUntil ([&] { return analyzer->isMainTapPre(); }));
    tap->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (harness.pumpUntil ([&] { return ! analyzer->isMainTapPre(); }));
}

TEST_F (EditorWindowTest, HidingTheEditorEndsWhatTheViewsHoldOpen)
{
    auto& editor = harness.openEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (harness.pumpUntil ([&] { return panel->isShowing(); }));

    // A node drag in the graph holds the band's frequency and gain gestures open.
    const auto band = curve->getSelectedBand();
    ASSERT_GE (band, 0);
    const auto node = (curve->getNodeCentre (band) + curve->getPosition().toFloat()).roundToInt();
    harness.mouseDown (node);
    harness.mouseDrag (node + juce::Point<int> (20, 0));
    harness.mouseDrag (node + juce::Point<int> (40, 0));
    EXPECT_EQ (harness.gestures().begins (makeBandParameterId (band, "freq")), 1);
    EXPECT_FALSE (harness.gestures().unbalanced().isEmpty());

    editor.setVisible (false);
    EXPECT_TRUE (harness.gestures().unbalanced().isEmpty()) << harness.gestures().unbalanced().joinIntoString (", ");
    editor.setVisible (true);
    harness.releaseMouseButtons();
    harness.gestures().reset();

    // A drag on the panel's GAIN knob is under way when the host hides the editor.
    const auto gainId = makeBandParameterId (panel->getSelectedBand(), "gain");
    auto& knob = panel->getColumn (zentrel::ui::ControlBar::gainIndex).knob;
    const auto grab = orlix::test::centreIn (editor, knob);
    harness.mouseDown (grab);
    harness.mouseDrag (grab + juce::Point<int> (0, -12));
    harness.mouseDrag (grab + juce::Point<int> (0, -24));
    ASSERT_EQ (harness.gestures().begins (gainId), 1);
    const auto gainDuringDrag = harness.processor().parameters.getRawParameterValue (gainId)->load();

    editor.setVisible (false);
    EXPECT_EQ (harness.gestures().ends (gainId), 1) << "the knob's gesture ends with the hiding";
    editor.setVisible (true);

    // The rest of that drag does nothing, and its release ends nothing twice.
    harness.mouseDrag (grab + juce::Point<int> (0, -60));
    harness.mouseUp (grab + juce::Point<int> (0, -60));
    EXPECT_EQ (harness.gestures().ends (gainId), 1);
    EXPECT_EQ (harness.processor().parameters.getRawParameterValue (gainId)->load(), gainDuringDrag);
}

TEST_F (EditorWindowTest, ManyEditorsOpenAndCloseOverOneProcessor)
{
    auto& p = harness.processor();
    harness.prepare (48000.0);

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        auto& editor = harness.openEditor();
        EXPECT_EQ (p.getActiveEditor(), &editor);

        // Each one at the size the previous one left.
        EXPECT_EQ (editor.getWidth(), i == 0 ? 1200 : 1000 + 10 * (i - 1));
        editor.setSize (1000 + 10 * i, 600);
        harness.pump (30);
        harness.closeEditor();
        EXPECT_EQ (p.getActiveEditor(), nullptr);
    }

    // The processor is whole: its state saves and its undo history is empty.
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    EXPECT_GT (blob.getSize(), 0u);
    EXPECT_TRUE (harness.undoHistory().isEmpty());
    EXPECT_EQ ((int) harness.flushedState().getProperty ("uiWidth"), 1110);
}

TEST_F (EditorWindowTest, AnEditorClosedInTheMiddleOfADragLeavesNoGestureOpen)
{
    harness.openEditor();
    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (panel, nullptr);

    const auto grab = panel->getBounds().getCentre();
    harness.mouseDown (grab);
    harness.mouseDrag (grab + juce::Point<int> (-40, -30));
    harness.mouseDrag (grab + juce::Point<int> (-80, -60));

    // The host closes the window while the button is still down.
    harness.closeEditor();
    harness.releaseMouseButtons();
    harness.pump (100);

    EXPECT_TRUE (harness.gestures().unbalanced().isEmpty()) << harness.gestures().unbalanced().joinIntoString (", ");

    // The processor goes on: a new editor opens and can be driven.
    auto& reopened = harness.openEditor();
    auto* newPanel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (newPanel, nullptr);
    // Free plate beside the GAIN caption: a plate drag, not a control's.
    const auto at = newPanel->getPosition() + juce::Point<int> (140, 10);
    harness.drag (at, at + juce::Point<int> (30, -20));
    EXPECT_TRUE (reopened.getPanelPlacement().pinned);
}
