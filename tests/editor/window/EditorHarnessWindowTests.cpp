// The harness itself: events delivered through the window's peer arrive as
// the windowing system's would (click counts, drags, wheel, keys with their
// modifiers), the gesture counter sees what the host sees, and the undo
// history reads the transactions an edit opened.

#include "tests/editor/support/EditorHarness.h"

using orlix::test::EditorWindowTest;

namespace
{
    // Sits over part of the editor and keeps what reaches it; a press edits
    // band 1's gain the way a view does (transaction, gesture, value).
    class Recorder : public juce::Component
    {
    public:
        explicit Recorder (ZentrelAudioProcessor& p) : processor (p) { setWantsKeyboardFocus (true); }

        void mouseDown (const juce::MouseEvent& e) override
        {
            downs.add (e.getNumberOfClicks());
            pressedWith = e.mods;

            if (auto* gain = processor.parameters.getParameter (makeBandParameterId (0, "gain")))
            {
                processor.undoManager.beginNewTransaction ("Change gain");
                gain->beginChangeGesture();
                gain->setValueNotifyingHost (gain->convertTo0to1 (6.0f));
            }
        }

        void mouseDrag (const juce::MouseEvent& e) override { lastDragDistance = e.getOffsetFromDragStart(); }

        void mouseUp (const juce::MouseEvent&) override
        {
            ++ups;
            if (auto* gain = processor.parameters.getParameter (makeBandParameterId (0, "gain")))
                gain->endChangeGesture();
        }

        void mouseDoubleClick (const juce::MouseEvent&) override { ++doubleClicks; }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override { wheelDeltas.add (w.deltaY); }

        bool keyPressed (const juce::KeyPress& key) override
        {
            keys.add (key);
            return true;
        }

        ZentrelAudioProcessor& processor;
        juce::Array<int> downs;
        int ups = 0, doubleClicks = 0;
        juce::ModifierKeys pressedWith;
        juce::Point<int> lastDragDistance;
        juce::Array<float> wheelDeltas;
        juce::Array<juce::KeyPress> keys;
    };
}

TEST_F (EditorWindowTest, EventsThroughThePeerArriveAsTheWindowingSystemsWould)
{
    auto& editor = harness.openEditor();
    Recorder recorder (harness.processor());
    recorder.setBounds (100, 100, 300, 200);
    editor.addAndMakeVisible (recorder);

    harness.click ({ 150, 150 });
    harness.click ({ 160, 150 });
    EXPECT_EQ (recorder.downs, juce::Array<int> ({ 1, 1 })) << "separate clicks are not a double click";

    recorder.downs.clear();
    harness.doubleClick ({ 200, 200 });
    EXPECT_EQ (recorder.downs, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (recorder.doubleClicks, 1);

    harness.drag ({ 150, 150 }, { 190, 120 }, 4, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (recorder.lastDragDistance, juce::Point<int> (40, -30));
    EXPECT_TRUE (recorder.pressedWith.isShiftDown());
    EXPECT_TRUE (recorder.pressedWith.isLeftButtonDown());

    harness.wheel ({ 200, 200 }, 0.25f);
    harness.wheel ({ 200, 200 }, -0.25f);
    EXPECT_EQ (recorder.wheelDeltas, juce::Array<float> ({ 0.25f, -0.25f }));

    recorder.grabKeyboardFocus();
    ASSERT_TRUE (harness.pumpUntil ([&] { return recorder.hasKeyboardFocus (false); }));
    EXPECT_TRUE (harness.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')));
    ASSERT_EQ (recorder.keys.size(), 1);
    EXPECT_TRUE (recorder.keys[0].getModifiers().isCommandDown());

    // Every press opened and closed one gesture on band 1's gain.
    EXPECT_EQ (harness.gestures().begins ("band0_gain"), 5);
    EXPECT_EQ (harness.gestures().ends ("band0_gain"), 5);
    EXPECT_TRUE (harness.gestures().unbalanced().isEmpty());

    // The edit is in the undo history once the state was flushed.
    EXPECT_TRUE (harness.undoHistory().contains ("Change gain"));

    editor.removeChildComponent (&recorder);
}
