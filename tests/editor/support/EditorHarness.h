#pragma once

// The editor test harness: the real processor with its real editor in a
// desktop window on the virtual display, driven the way a user drives it.
//
//  - A temporary HOME and CORVELL_NO_UPDATE_CHECK=1 for the harness's life,
//    so settings stay in the test's own folder and nothing reaches the network.
//  - The test pumps the message loop (pump, pumpUntil); timers run only then.
//  - Mouse, wheel and key events enter through the window's ComponentPeer, as
//    the windowing system delivers them: positions in editor coordinates.
//  - GestureCounter counts change-gesture begins and ends per parameter ID.
//  - undoHistory() flushes the parameter state first (copyState) and then
//    lists the undo transactions, oldest first.
//  - EditorWindowTest (fixture) saves a snapshot of the editor as a PNG when
//    a test failed and checks that every gesture begun was ended.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include "tests/support/ComponentSearch.h"
#include "tests/support/TestHelpers.h"
#include "tests/toolkit/SharedSettingsTestHome.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace orlix::test
{
    // Change gestures per parameter, as the host sees them.
    class GestureCounter : private juce::AudioProcessorListener
    {
    public:
        explicit GestureCounter (juce::AudioProcessor&);
        ~GestureCounter() override;

        int begins (const juce::String& parameterId) const;
        int ends (const juce::String& parameterId) const;
        int totalBegins() const;

        // IDs whose begins and ends differ, each with its counts.
        juce::StringArray unbalanced() const;

        void reset();

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

        juce::String idOf (int index) const;

        juce::AudioProcessor& processor;
        std::map<juce::String, std::pair<int, int>> counts;
    };

    class EditorHarness
    {
    public:
        EditorHarness();
        ~EditorHarness();

        ZentrelAudioProcessor& processor() { return *audioProcessor; }
        GestureCounter& gestures() { return *gestureCounter; }
        const juce::File& home() const { return temporaryHome.path(); }

        // A new processor in place of the current one (any editor closed first),
        // optionally restored from a state blob.
        void replaceProcessor (const juce::MemoryBlock* state = nullptr);

        // The processor as a host prepares it.
        void prepare (double sampleRate, int blockSize = 512);

        // The processor fed a sine of `hz` at -12 dBFS (as at 48 kHz, on the
        // first two channels) in blocks of 512 between the editor's ticks, as
        // a host's audio thread would, for `milliseconds` of pumped time.  The
        // sine runs on from one call to the next, until the processor is replaced.
        void playSine (double hz, int milliseconds);

        // Creates the editor (as a host does, through the processor) without
        // showing it; then shows it in a window of its own on the display.
        // openEditor also waits for the entrance animation to end, so the
        // views sit in place, opaque, when the test starts to use them.
        ZentrelAudioProcessorEditor& createEditor();
        ZentrelAudioProcessorEditor& openEditor();
        void showEditor();
        void waitForEntrance();

        // Removes the window and deletes the editor, as a host closing it.
        void closeEditor();

        ZentrelAudioProcessorEditor* editor() const { return currentEditor.get(); }
        juce::ComponentPeer* peer() const;

        // The editor's band panel once it shows with a band selected; null
        // when there is none or it does not show so within the wait.
        zentrel::ui::ControlBar* shownBandPanel();

        // The first component of type T inside the editor (depth first).
        template <typename T>
        T* find() const
        {
            return currentEditor != nullptr ? findChild<T> (*currentEditor) : nullptr;
        }

        //======================================================================
        // Pointer and keys, in editor coordinates.  A press waits long enough
        // after the previous one not to count as a double click.
        void mouseMove (juce::Point<int> at, juce::ModifierKeys mods = {});
        void mouseDown (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
        void mouseDrag (juce::Point<int> to);
        void mouseUp (juce::Point<int> at);
        void click (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
        void doubleClick (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
        // A double-click whose second press stays down (mouseDrag, mouseUp follow).
        void doubleClickAndHold (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
        void drag (juce::Point<int> from, juce::Point<int> to, int steps = 8,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
        void wheel (juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {});
        bool key (const juce::KeyPress&);

        // Lets go of any button still held (say after the window went away
        // mid-drag), so the next test starts with the mouse released.
        void releaseMouseButtons();

        //======================================================================
        void pump (int milliseconds) { pumpMessages (milliseconds); }
        bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
        {
            return orlix::test::pumpUntil (condition, timeoutMs);
        }

        // The parameter state after its pending values were written into the tree.
        juce::ValueTree flushedState();

        // The undo transactions, oldest first, after flushing the state.
        juce::StringArray undoHistory();

        // The editor as drawn now, written as a PNG into a folder kept after
        // the test; returns the file (none without an editor).
        juce::File saveSnapshot (const juce::String& name);

    private:
        void deliver (juce::Point<int> at, juce::ModifierKeys mods, juce::int64 time);
        juce::int64 nextPressTime();

        ScopedTemporaryHome temporaryHome;
        ScopedEnvironmentVariable noUpdateCheck { "CORVELL_NO_UPDATE_CHECK", std::string ("1") };

        std::unique_ptr<ZentrelAudioProcessor> audioProcessor;
        std::unique_ptr<GestureCounter> gestureCounter;
        std::unique_ptr<ZentrelAudioProcessorEditor> currentEditor;

        juce::ModifierKeys buttonsHeld;
        juce::Point<int> lastPosition;
        juce::int64 eventTime = 0;
        juce::int64 sineFrame = 0;
    };

    // The item of an open popup menu whose accessible title is `text`, searched
    // for below `parent` (a menu window); null when there is none.
    juce::Component* findMenuItem (juce::Component& parent, const juce::String& text);

    // Fixture for editor window tests.
    class EditorWindowTest : public ::testing::Test
    {
    protected:
        void TearDown() override;

        EditorHarness harness;
    };
}
