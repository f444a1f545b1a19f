// The processor while a host drives it from several threads at once: the audio
// thread processes, a host thread saves the state (hosts save from any thread)
// and another moves parameters, while the message thread loads states, switches
// A/B, loads presets and opens and closes editors (loading a state is a
// message-thread call: VST3 requires it, JUCE's wrapper asserts it). Built with
// ThreadSanitizer (scripts/run-tsan-tests.sh) this is the race check; in the
// ordinary build it checks that nothing crashes, deadlocks or turns the output
// non-finite.

#include "core/FactoryPresets.h"
#include "core/PluginProcessor.h"
#include "core/UserPresets.h"
#include "editor/PluginEditor.h"
#include "editor/Toolbar.h"
#include "graph/EqCurve.h"
#include "graph/FftTraces.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    // Runs `body` on a thread of its own until `stop` is set, counting its rounds.
    struct Worker
    {
        std::atomic<long> rounds { 0 };
        std::thread thread;

        template <typename Body>
        void start (std::atomic<bool>& stop, Body body)
        {
            thread = std::thread ([this, &stop, body]() mutable
            {
                std::minstd_rand random ((unsigned) std::hash<std::thread::id>() (std::this_thread::get_id()));
                while (! stop.load())
                {
                    body (random);
                    ++rounds;
                }
            });
        }

        void join() { if (thread.joinable()) thread.join(); }
    };
}

TEST (ProcessorThreads, AudioThreadProcessesWhileOtherThreadsReplaceStateAndEditorsComeAndGo)
{
    const auto presetFolder = orlix::test::createUniqueTemporaryFolder ("orlix-threads");
    overridePlatformApplicationDataFolder (presetFolder);

    auto processor = std::make_unique<ZentrelAudioProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    ASSERT_TRUE (saveUserPreset ("Threads", p.parameters.copyState()).isEmpty());
    const auto presetFile = getUserPresetFolder().getChildFile ("Threads.olx");
    ASSERT_TRUE (presetFile.existsAsFile());

    juce::MemoryBlock savedOnce;
    p.getStateInformation (savedOnce);

    const auto parameters = p.getParameters();
    const auto numFactoryPresets = (int) getFactoryPresets().size();

    std::atomic<bool> stop { false };
    std::atomic<bool> outputFinite { true };
    Worker audio, state, automation;

    audio.start (stop, [&, buffer = juce::AudioBuffer<float> (p.getTotalNumInputChannels(), 512),
                        midi = juce::MidiBuffer()] (std::minstd_rand& random) mutable
    {
        const auto blockSize = 1 + (int) (random() % 512);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), blockSize);
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.3f * std::sin (0.01f * (float) (i + c)));
        p.processBlock (block, midi);
        for (int c = 0; c < p.getTotalNumOutputChannels(); ++c)
            if (! std::isfinite (block.getMagnitude (c, 0, blockSize)))
                outputFinite = false;
    });

    std::atomic<long> savedBytes { 0 };
    state.start (stop, [&] (std::minstd_rand&)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        savedBytes += (long) blob.getSize();
    });

    automation.start (stop, [&] (std::minstd_rand& random)
    {
        auto* parameter = parameters[(int) (random() % (unsigned) parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
        parameter->endChangeGesture();
    });

    // The message thread: loads, A/B switches and presets, with editors opening
    // and closing, while its timers (the parameter state's flush, the latency
    // report) keep firing.
    std::minstd_rand random (11);
    int editorsOpened = 0, loads = 0;
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ++editorsOpened;

        for (int i = 0; i < 6; ++i, ++loads)
        {
            switch (random() % 5)
            {
                case 0: { juce::MemoryBlock blob; p.getStateInformation (blob); p.setStateInformation (blob.getData(), (int) blob.getSize()); break; }
                case 1: p.setStateInformation (savedOnce.getData(), (int) savedOnce.getSize()); break;
                case 2: p.switchToSlot (random() % 2 == 0); break;
                case 3: p.loadFactoryPreset ((int) (random() % (unsigned) numFactoryPresets)); break;
                default: p.loadUserPreset (presetFile); break;
            }
            orlix::test::pumpMessages (5);
        }

        p.editorBeingDeleted (editor.get());   // as the plug-in wrappers do
        editor.reset();
        orlix::test::pumpMessages (5);
    }

    stop = true;
    audio.join();
    state.join();
    automation.join();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_GT (audio.rounds.load(), 0);
    EXPECT_GT (state.rounds.load(), 0);
    EXPECT_GT (automation.rounds.load(), 0);
    EXPECT_GT (editorsOpened, 0);
    EXPECT_GT (loads, 0);
    EXPECT_GT (savedBytes.load(), 0);

    // Still a working processor: what it saves now loads back unchanged.
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    EXPECT_EQ (first, second);

    processor.reset();
    overridePlatformApplicationDataFolder ({});
    presetFolder.deleteRecursively();
}

using orlix::test::findChild;

// Some hosts load a state off the message thread (JUCE's Linux plug-in even
// runs a message thread of its own when the host lends it no run loop). The
// fixture: a processor with its editor open, and such a host thread loading
// one of two states after the other until the test ends.
class EditorWhileAHostThreadLoads : public testing::Test
{
protected:
    void SetUp() override
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);

        // Two states that differ in their display options, preset name and bands.
        p.getStateInformation (plain);
        p.setStateProperties ({ { "dispRangeDb", 1 }, { "anaShowBoth", true }, { "anaTilt", 0 } });
        p.loadFactoryPreset (5);
        p.getStateInformation (warm);
        p.setStateInformation (plain.getData(), (int) plain.getSize());

        editor.reset (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        host.start (stop, [this] (std::minstd_rand& random)
        {
            const auto& blob = random() % 2 == 0 ? plain : warm;
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        });
    }

    void TearDown() override
    {
        stop = true;
        host.join();

        if (editor != nullptr)
            p.editorBeingDeleted (editor.get());

        editor.reset();
        orlix::test::pumpMessages (20);
    }

    // Runs `step` on the message thread, again and again for three seconds;
    // returns how many times it ran.
    template <typename Step>
    int forThreeSeconds (Step step)
    {
        int count = 0;
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        for (; juce::Time::getMillisecondCounter() < end; ++count)
            step (count);

        return count;
    }

    ZentrelAudioProcessor p;
    juce::MemoryBlock plain, warm;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::atomic<bool> stop { false };
    Worker host;
};

// The open editor keeps reading the state's properties while a load runs:
// its 200 ms tick re-applies the display options, the toolbar names the
// preset, the options menu ticks the display options. Every such read must be
// made under the lock the load holds, never on the tree the load is replacing.
TEST_F (EditorWhileAHostThreadLoads, AnOpenEditorReadsTheStateWhileAnotherThreadLoadsStates)
{
    auto* toolbar = findChild<zentrel::ui::Toolbar> (*editor);
    ASSERT_NE (toolbar, nullptr);

    // The message thread runs the editor's timers and now and then builds the
    // options menu, as a user opening it would.
    const auto menus = forThreeSeconds ([toolbar] (int)
    {
        orlix::test::pumpMessages (40);
        juce::ignoreUnused (toolbar->buildOptionsMenu());
    });

    EXPECT_GT (host.rounds.load(), 0);
    EXPECT_GT (menus, 0);
}

// The user edits meanwhile and presses undo and redo in the graph. A load
// replaces the tree that undo and redo change, and clears the history they
// move: the graph's undo, redo and menu hold the lock the load holds.
TEST_F (EditorWhileAHostThreadLoads, UndoAndRedoInTheGraphWhileAnotherThreadLoadsStates)
{
    auto* gain = p.parameters.getParameter (makeBandParameterId (2, "gain"));
    ASSERT_NE (gain, nullptr);
    auto* curve = findChild<zentrel::ui::EqCurve> (*editor);
    ASSERT_NE (curve, nullptr);

    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

    // An edit in its own step, as the band panel makes one, recorded by the
    // parameter state's timer; then undo, redo and the menu that names them.
    const auto edits = forThreeSeconds ([&] (int edit)
    {
        p.parameters.copyState();
        p.undoManager.beginNewTransaction ("Change gain");
        gain->beginChangeGesture();
        gain->setValueNotifyingHost ((float) (edit % 7) / 7.0f);
        gain->endChangeGesture();
        orlix::test::pumpMessages (2);

        curve->keyPressed (undoKey);
        juce::ignoreUnused (curve->createBandMenu (2));
        curve->keyPressed (redoKey);
    });

    EXPECT_GT (host.rounds.load(), 0);
    EXPECT_GT (edits, 0);
}

// While audio plays and a host thread moves the bands, the message thread
// ticks the graph and the analyser and paints the editor, frame after frame:
// each tick hands the shapes that moved to the raster thread, which makes
// them while the message thread goes on; each paint takes them over (or makes
// again those it changed meanwhile). Built with ThreadSanitizer this is the
// race check of that hand-over.
TEST (ProcessorThreads, TheEditorPaintsWhileTheRasterThreadMakesItsShapes)
{
    ZentrelAudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto* curve = findChild<zentrel::ui::EqCurve> (*editor);
    auto* analyser = findChild<zentrel::ui::SpectrumAnalyzer> (*editor);
    ASSERT_NE (curve, nullptr);
    ASSERT_NE (analyser, nullptr);

    // Not on screen, the editor pauses its views and holds their entrance:
    // with no message loop running they are shown and stepped by hand.
    curve->stopTimer();
    analyser->stopTimer();
    curve->setPaused (false);
    analyser->setPaused (false);
    curve->setCurveOpacity (1.0f);
    analyser->setOpacity (1.0f);

    std::atomic<bool> stop { false };
    Worker audio, automation;

    audio.start (stop, [&, buffer = juce::AudioBuffer<float> (p.getTotalNumInputChannels(), 512),
                        midi = juce::MidiBuffer()] (std::minstd_rand& random) mutable
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.2f * ((float) (random() % 2001) / 1000.0f - 1.0f));

        p.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    });

    automation.start (stop, [&] (std::minstd_rand& random)
    {
        auto* gain = p.parameters.getParameter (makeBandParameterId (1 + (int) (random() % 4), "gain"));
        gain->beginChangeGesture();
        gain->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
        gain->endChangeGesture();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    });

    // Small, and a fixed number of frames: under ThreadSanitizer a frame
    // takes a good part of a second.
    editor->setSize (ZentrelAudioProcessorEditor::minWidth, ZentrelAudioProcessorEditor::minHeight);
    juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());

    for (int frames = 0; frames < 16; ++frames)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
        analyser->timerCallback();
        curve->timerCallback();

        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    stop = true;
    audio.join();
    automation.join();

    EXPECT_GT (analyser->getTraceFramesPainted(), 1) << "the analyser never moved";

    p.editorBeingDeleted (editor.get());
    editor.reset();
}
