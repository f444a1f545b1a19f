// The band panel inside the real editor: dragging the plate pins it where it
// was put (kept in the state), a double-click on its grip unpins it, and its
// read-outs edit the band with named undo steps.

#include "tests/editor/support/EditorHarness.h"
#include "tests/support/PeerInput.h"

#include <gtest/gtest.h>

namespace
{
    using orlix::test::EditorWindowTest;
    using zentrel::ui::ControlBar;

    // A point of free plate beside the GAIN caption (the caption takes no
    // clicks), in editor coordinates.
    juce::Point<int> freePlate (const ControlBar& panel)
    {
        return panel.getPosition() + panel.scaled (140, 10, 0, 0).getPosition();
    }

    TEST_F (EditorWindowTest, ThePlateDraggedIsPinnedWithItsFractionsStoredAndTheGripUnpinsIt)
    {
        auto& editor = harness.openEditor();
        auto* panel = harness.shownBandPanel();
        ASSERT_NE (panel, nullptr);
        ASSERT_FALSE (editor.getPanelPlacement().pinned);

        const auto before = panel->getPosition();
        const auto grab = freePlate (*panel);
        harness.drag (grab, grab + juce::Point<int> (30, 0));

        EXPECT_EQ (panel->getPosition(), before + juce::Point<int> (30, 0));
        const auto& placement = editor.getPanelPlacement();
        EXPECT_TRUE (placement.pinned);

        // The fraction of the free span the plate now sits at.
        const auto content = editor.computeLayout().content;
        const auto freeX = content.getX() + 12;
        const auto spanX = content.getWidth() - 24 - panel->getWidth();
        EXPECT_NEAR (placement.fractionX, (float) (panel->getX() - freeX) / (float) spanX, 1.0e-6f);

        auto state = harness.flushedState();
        EXPECT_TRUE ((bool) state.getProperty ("orlixPanelPinned"));
        EXPECT_NEAR ((double) state.getProperty ("orlixPanelX"), placement.fractionX, 1.0e-6);
        EXPECT_NEAR ((double) state.getProperty ("orlixPanelY"), placement.fractionY, 1.0e-6);

        // The plate stays put over the panel's relayout ticks.
        harness.pump (200);
        EXPECT_EQ (panel->getPosition(), before + juce::Point<int> (30, 0));

        // A double-click beside the grip does nothing; on it, the plate is unpinned.
        harness.doubleClick (panel->getPosition() + juce::Point<int> (240, 10));
        EXPECT_TRUE (editor.getPanelPlacement().pinned);
        harness.doubleClick (panel->getPosition() + juce::Point<int> (200, 10));
        EXPECT_FALSE (editor.getPanelPlacement().pinned);
        EXPECT_FALSE ((bool) harness.flushedState().getProperty ("orlixPanelPinned"));
    }

    TEST_F (EditorWindowTest, ThePanelEditsItsBandWithNamedUndoSteps)
    {
        auto& editor = harness.openEditor();
        auto* panel = harness.shownBandPanel();
        ASSERT_NE (panel, nullptr);

        const auto band = panel->getSelectedBand();
        auto& parameters = harness.processor().parameters;
        const auto value = [&] (const char* suffix) { return parameters.getRawParameterValue (makeBandParameterId (band, suffix))->load(); };

        // Scrub GAIN 16 px up: +2 dB in one gesture.
        auto& gain = panel->getColumn (ControlBar::gainIndex).valueLabel;
        const auto g = orlix::test::centreIn (editor, gain);
        harness.mouseDown (g);
        harness.mouseDrag (g + juce::Point<int> (0, -4));
        harness.mouseDrag (g + juce::Point<int> (0, -20));
        harness.mouseUp (g + juce::Point<int> (0, -20));
        EXPECT_NEAR (value ("gain"), 2.0f, 1.0e-4f);
        EXPECT_EQ (harness.gestures().begins (makeBandParameterId (band, "gain")), 1);

        // Type a frequency (once the scrub was recorded).
        harness.flushedState();
        auto& freq = panel->getColumn (ControlBar::freqIndex).valueLabel;
        harness.click (orlix::test::centreIn (editor, freq));
        ASSERT_TRUE (harness.pumpUntil ([&] { return freq.getCurrentTextEditor() != nullptr; }));
        ASSERT_TRUE (harness.pumpUntil ([&] { return freq.getCurrentTextEditor()->hasKeyboardFocus (false); }));

        for (auto c : juce::String ("1k"))
            harness.key (juce::KeyPress ((int) c, 0, c));

        harness.key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (harness.pumpUntil ([&] { return freq.getCurrentTextEditor() == nullptr; }));
        EXPECT_NEAR (value ("freq"), 1000.0f, 0.01f);

        // ON, by the user (once the typed value was recorded).
        harness.flushedState();
        harness.click (orlix::test::centreIn (editor, panel->getOnButton()));
        EXPECT_LT (value ("on"), 0.5f);

        EXPECT_EQ (harness.undoHistory().joinIntoString ("|"), "Change gain|Change frequency|Toggle band");
    }
}
