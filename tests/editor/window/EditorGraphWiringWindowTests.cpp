// The editor's wiring of the EQ graph: selection reaches the band panel,
// removing the listened band switches listening off, the graph reads the
// engine's dynamic gains, and a band added by double-click follows the
// pointer while the button is held.

#include "tests/editor/support/EditorHarness.h"

#include "graph/EqCurve.h"

namespace
{
    using orlix::test::EditorWindowTest;

    juce::Point<int> inEditor (zentrel::ui::EqCurve& curve, juce::Point<float> p)
    {
        return (p + curve.getPosition().toFloat()).roundToInt();
    }

    // The output level in dB of a steady sine at `hz` through the processor
    // at 48 kHz, measured once the engine's smoothing has settled.
    float sineLevelDb (ZentrelAudioProcessor& processor, double hz)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        float rms = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = (float) (0.1 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * hz / 48000.0;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            processor.processBlock (buffer, midi);
            rms = buffer.getRMSLevel (0, 0, buffer.getNumSamples());
        }

        return juce::Decibels::gainToDecibels (rms);
    }
}

TEST_F (EditorWindowTest, ABandAddedByDoubleClickFollowsThePointerAndUndoRedoWalkTheNamedSteps)
{
    auto& p = harness.processor();
    harness.prepare (48000.0);
    harness.openEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);

    const auto slot = zentrel::ui::findFreeBandSlot (buildUiParameterTable (p.parameters));
    ASSERT_GE (slot, 0);

    // An empty spot: left of every default band, high above the 0 dB line
    // (the band panel floats near the bottom).
    const auto bounds = curve->getLocalBounds().toFloat();
    const auto start = inEditor (*curve, { bounds.getWidth() * 0.05f, bounds.getHeight() * 0.15f });
    const auto end = start + juce::Point<int> (120, 60);

    ASSERT_EQ (harness.editor()->getComponentAt (start), curve);
    harness.doubleClickAndHold (start);   // the second press adds the band...
    EXPECT_GT (p.parameters.getRawParameterValue (makeBandParameterId (slot, "active"))->load(), 0.5f);
    for (int i = 1; i <= 8; ++i)      // ...and the held button drags it
        harness.mouseDrag (start + (end - start) * i / 8);
    harness.mouseUp (end);

    const auto node = curve->getNodeCentre (slot) + curve->getPosition().toFloat();
    EXPECT_NEAR (node.x, (float) end.x, 1.0f);
    EXPECT_NEAR (node.y, (float) end.y, 6.0f);   // within the 0 dB catch and 1 dB detents
    EXPECT_EQ (curve->getSelectedBand(), slot);
    EXPECT_EQ (harness.undoHistory(), juce::StringArray ({ "Add band" }));

    const auto gain = p.parameters.getRawParameterValue (makeBandParameterId (slot, "gain"))->load();
    const auto frequency = p.parameters.getRawParameterValue (makeBandParameterId (slot, "freq"))->load();
    EXPECT_GT (gain, 1.0f);
    const auto withBand = sineLevelDb (p, frequency);

    // Undo takes the band away, and its boost leaves the sound; redo brings
    // it back where it was dragged to.
    harness.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_LT (p.parameters.getRawParameterValue (makeBandParameterId (slot, "active"))->load(), 0.5f);
    EXPECT_NEAR (withBand - sineLevelDb (p, frequency), gain, 1.0f);

    harness.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_GT (p.parameters.getRawParameterValue (makeBandParameterId (slot, "active"))->load(), 0.5f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue (makeBandParameterId (slot, "gain"))->load(), gain);
    EXPECT_NEAR (sineLevelDb (p, frequency), withBand, 0.1f);
}

TEST_F (EditorWindowTest, RemovingTheListenedBandInTheGraphSwitchesListeningOffAtOnce)
{
    auto& p = harness.processor();
    harness.openEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);

    const auto band = curve->getSelectedBand();
    ASSERT_GE (band, 0);
    p.listenBand.store (band);

    harness.click (inEditor (*curve, curve->getNodeCentre (band)));
    EXPECT_TRUE (harness.key (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (p.listenBand.load(), -1);
    EXPECT_NE (curve->getSelectedBand(), band);
    EXPECT_EQ (harness.undoHistory(), juce::StringArray ({ "Remove band" }));
}

TEST_F (EditorWindowTest, TheGraphDrawsDynamicBandsWithTheEnginesLiveGain)
{
    auto& p = harness.processor();
    harness.openEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);

    const auto band = curve->getSelectedBand();
    ASSERT_GE (band, 0);
    auto* dyn = p.parameters.getParameter (makeBandParameterId (band, "dyn"));
    dyn->setValueNotifyingHost (1.0f);
    p.engine.bandDynamicGainDb[(size_t) band].store (-4.0f);

    EXPECT_NEAR (curve->readBandState (band).dynamicGain, -4.0f, 1.0e-6f);
    EXPECT_NEAR (curve->getStaticNodeCentre (band).y - curve->getNodeCentre (band).y,
                 curve->gainToY (0.0f, curve->getLocalBounds().toFloat()) - curve->gainToY (-4.0f, curve->getLocalBounds().toFloat()),
                 0.01f);
}
