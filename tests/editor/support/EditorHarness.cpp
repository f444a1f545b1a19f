/*
 * Holds the editor test harness: one processor, a GestureCounter listening to it and at most one
 * editor, always torn down editor first, then counter, then processor, so nothing outlives the
 * processor it points at. Pointer, wheel and key input goes straight into the editor window's
 * ComponentPeer, stamped by a synthetic clock, eventTime, that each call moves on so that presses
 * land outside or inside the double-click window as the call means. playSine feeds audio blocks
 * between message pumps, and the state helpers flush the parameter tree before reading it. The
 * fixture's TearDown snapshots a failed test, closes the editor and checks that every gesture
 * ended.
 */
#include "tests/editor/support/EditorHarness.h"
#include "tests/support/PeerInput.h"

#include <algorithm>
#include <cmath>

namespace orlix::test
{
    //==========================================================================
    GestureCounter::GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        // The listener stays registered for the counter's whole life and the destructor removes
        // it, so a counter must be deleted before its processor, as replaceProcessor and the
        // harness destructor both do.
        processor.addListener (this);
    }

    GestureCounter::~GestureCounter()
    {
        processor.removeListener (this);
    }

    // A parameter that carries an ID is keyed by it; any other index, including one with no
    // parameter (Array's operator[] gives null there), is keyed as "#" plus the index, so index 3
    // becomes "#3".
    juce::String GestureCounter::idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;

        return "#" + juce::String (index);
    }

    void GestureCounter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
    {
        // The map's operator[] inserts a zeroed pair on an ID's first gesture, so one begin leaves
        // {1, 0}.
        ++counts[idOf (index)].first;
    }

    void GestureCounter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
    {
        ++counts[idOf (index)].second;
    }

    int GestureCounter::begins (const juce::String& parameterId) const
    {
        // find keeps this const lookup from inserting an entry; an ID never seen counts zero.
        const auto found = counts.find (parameterId);
        return found != counts.end() ? found->second.first : 0;
    }

    int GestureCounter::ends (const juce::String& parameterId) const
    {
        const auto found = counts.find (parameterId);
        return found != counts.end() ? found->second.second : 0;
    }

    // Only begins are summed; a test that needs the ends uses ends() per ID or unbalanced().
    int GestureCounter::totalBegins() const
    {
        int total = 0;
        for (const auto& [id, count] : counts)
            total += count.first;
        return total;
    }

    // An ID with 2 begins and 1 end gives "<id> (2 begun, 1 ended)"; an empty result means every
    // begun gesture was also ended.
    juce::StringArray GestureCounter::unbalanced() const
    {
        juce::StringArray result;
        for (const auto& [id, count] : counts)
            if (count.first != count.second)
                result.add (id + " (" + juce::String (count.first) + " begun, " + juce::String (count.second) + " ended)");
        return result;
    }

    // Only the counts are cleared; the counter keeps listening to the same processor.
    void GestureCounter::reset()
    {
        counts.clear();
    }

    //==========================================================================
    EditorHarness::EditorHarness()
        : eventTime (juce::Time::currentTimeMillis())
    {
        // The clock starts at the wall time and the first processor is built without saved state.
        replaceProcessor();
    }

    EditorHarness::~EditorHarness()
    {
        // With the editor gone first, a button still held is released through releaseMouseButtons'
        // scratch window; the counter goes before the processor because its destructor unregisters
        // from it.
        closeEditor();
        releaseMouseButtons();
        gestureCounter.reset();
        audioProcessor.reset();

        // Let the settings file and the update checker go before HOME does.
        pumpMessages (10);
    }

    void EditorHarness::replaceProcessor (const juce::MemoryBlock* state)
    {
        // The editor and the counter both refer to the old processor, so they are deleted before
        // it, and the old processor is gone before the new one is built.
        closeEditor();
        gestureCounter.reset();
        audioProcessor.reset();

        audioProcessor = std::make_unique<ZentrelAudioProcessor>();

        // The counter attaches only after the restore, so it sees gestures from then on.
        if (state != nullptr)
            audioProcessor->setStateInformation (state->getData(), (int) state->getSize());

        gestureCounter = std::make_unique<GestureCounter> (*audioProcessor);
        // The sine restarts at frame 0 for the new processor.
        sineFrame = 0;
    }

    void EditorHarness::prepare (double sampleRate, int blockSize)
    {
        audioProcessor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        audioProcessor->prepareToPlay (sampleRate, blockSize);
    }

    void EditorHarness::playSine (double hz, int milliseconds)
    {
        auto& processor = *audioProcessor;
        // processBlock uses one buffer for inputs and outputs, so it is sized for the larger
        // count; only the first two channels get the sine, the rest stay cleared.
        const auto channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;

        // Each 20 ms step runs two 512-frame blocks (1024 frames, about 21.3 ms at 48 kHz) and
        // then pumps 20 ms of messages, so audio and the editor's timers interleave; 100 ms gives
        // five steps and 5120 frames.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 20)
        {
            for (int b = 0; b < 2; ++b)
            {
                block.clear();

                for (int i = 0; i < 512; ++i, ++sineFrame)
                {
                    // Amplitude 0.25 is about -12 dBFS. The phase comes from sineFrame, which
                    // carries on across blocks and calls, so the wave never jumps; the 48000
                    // divisor holds whatever rate prepare was given.
                    const auto v = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) sineFrame / 48000.0));
                    for (int c = 0; c < std::min (channels, 2); ++c)
                        block.setSample (c, i, v);
                }

                processor.processBlock (block, midi);
            }

            pumpMessages (20);
        }
    }

    ZentrelAudioProcessorEditor& EditorHarness::createEditor()
    {
        // A second call returns the existing editor; otherwise the processor makes one, as for a
        // host, and the harness owns it.
        if (currentEditor == nullptr)
        {
            auto* made = dynamic_cast<ZentrelAudioProcessorEditor*> (audioProcessor->createEditorIfNeeded());
            EXPECT_NE (made, nullptr) << "the processor did not make our editor";
            currentEditor.reset (made);
        }

        return *currentEditor;
    }

    ZentrelAudioProcessorEditor& EditorHarness::openEditor()
    {
        createEditor();
        showEditor();
        waitForEntrance();
        return *currentEditor;
    }

    void EditorHarness::waitForEntrance()
    {
        // The wait ends when the entrance state reaches 0 or the editor has been closed, for up to
        // 3 s.
        const auto over = pumpUntil ([this]
        {
            return currentEditor == nullptr || currentEditor->getEntrance().state == 0;
        }, 3000);
        EXPECT_TRUE (over) << "the editor's entrance did not end";
    }

    void EditorHarness::showEditor()
    {
        if (currentEditor == nullptr)
            return;

        // The editor gets a window of its own at the desktop origin; the wait below needs a peer
        // as well as showing, since every event is delivered through that peer.
        currentEditor->setTopLeftPosition (0, 0);
        currentEditor->addToDesktop (0);
        currentEditor->setVisible (true);
        currentEditor->toFront (true);

        const auto shown = pumpUntil ([this] { return currentEditor->isShowing() && peer() != nullptr; }, 3000);
        EXPECT_TRUE (shown) << "the editor's window did not appear";
        // A further 20 ms lets the first paint and timer ticks happen before the test starts.
        pumpMessages (20);
    }

    void EditorHarness::closeEditor()
    {
        if (currentEditor == nullptr)
            return;

        // The window is taken down before the editor is deleted, so the peer never refers to a
        // deleted component.
        if (currentEditor->isOnDesktop())
            currentEditor->removeFromDesktop();

        // As a host's wrapper does before it deletes the editor.
        audioProcessor->editorBeingDeleted (currentEditor.get());
        currentEditor.reset();
    }

    juce::ComponentPeer* EditorHarness::peer() const
    {
        return currentEditor != nullptr ? currentEditor->getPeer() : nullptr;
    }

    zentrel::ui::ControlBar* EditorHarness::shownBandPanel()
    {
        auto* panel = find<zentrel::ui::ControlBar>();

        // The default 2 s wait applies; a panel that shows but never has a band selected also
        // yields null.
        if (panel == nullptr || ! pumpUntil ([panel] { return panel->isShowing() && panel->getSelectedBand() >= 0; }))
            return nullptr;

        return panel;
    }

    //==========================================================================
    juce::int64 EditorHarness::nextPressTime()
    {
        // Past the double-click window of the previous press.
        eventTime += juce::MouseEvent::getDoubleClickTimeout() + 100;
        // With a double-click timeout of 400 ms, for example, each press comes 500 ms after the
        // previous event's time.
        return eventTime;
    }

    void EditorHarness::deliver (juce::Point<int> at, juce::ModifierKeys mods, juce::int64 time)
    {
        auto* p = peer();
        // On failure ASSERT_NE returns from this function, so no event is sent and lastPosition is
        // left as it was.
        ASSERT_NE (p, nullptr) << "no window to deliver the event to";

        // The windowing layer keeps the current modifiers up to date before it
        // hands an event on; components read them.
        juce::ModifierKeys::currentModifiers = mods;
        p->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        // Remembered so releaseMouseButtons can let go where the pointer last was.
        lastPosition = at;
    }

    void EditorHarness::mouseMove (juce::Point<int> at, juce::ModifierKeys mods)
    {
        eventTime += 10;
        // Buttons are stripped so that a move never reads as a drag.
        deliver (at, mods.withoutMouseButtons(), eventTime);
    }

    void EditorHarness::mouseDown (juce::Point<int> at, juce::ModifierKeys mods)
    {
        // The pointer arrives at the spot before it presses, as a real mouse does; buttonsHeld
        // records the buttons so later drags carry them.
        mouseMove (at, mods);
        buttonsHeld = mods;
        deliver (at, mods, nextPressTime());
    }

    void EditorHarness::mouseDrag (juce::Point<int> to)
    {
        eventTime += 16;
        deliver (to, buttonsHeld, eventTime);
    }

    void EditorHarness::mouseUp (juce::Point<int> at)
    {
        eventTime += 16;
        // The release carries the modifier keys without buttons, and only then are the global
        // modifiers cleared.
        const auto released = buttonsHeld.withoutMouseButtons();
        buttonsHeld = {};
        deliver (at, released, eventTime);
        juce::ModifierKeys::currentModifiers = {};
    }

    void EditorHarness::click (juce::Point<int> at, juce::ModifierKeys mods)
    {
        mouseDown (at, mods);
        mouseUp (at);
    }

    void EditorHarness::doubleClick (juce::Point<int> at, juce::ModifierKeys mods)
    {
        // The held second press of doubleClickAndHold is let go here at the same spot.
        doubleClickAndHold (at, mods);
        mouseUp (at);
    }

    void EditorHarness::doubleClickAndHold (juce::Point<int> at, juce::ModifierKeys mods)
    {
        click (at, mods);

        // The second press comes well inside the double-click window.
        buttonsHeld = mods;
        // The second press lands 76 ms after the first (16 ms for the up plus these 60), well
        // inside the double-click window.
        eventTime += 60;
        deliver (at, mods, eventTime);
    }

    void EditorHarness::drag (juce::Point<int> from, juce::Point<int> to, int steps, juce::ModifierKeys mods)
    {
        mouseDown (from, mods);
        // A step count below 1 becomes 1, a single drag straight to `to`. From (0,0) to (80,0) in
        // 8 steps the drags land at x = 10, 20, ... 80; integer division truncates the points in
        // between.
        steps = juce::jmax (1, steps);

        for (int i = 1; i <= steps; ++i)
            mouseDrag (from + (to - from) * i / steps);

        mouseUp (to);
    }

    void EditorHarness::wheel (juce::Point<int> at, float deltaY, juce::ModifierKeys mods)
    {
        auto* p = peer();
        ASSERT_NE (p, nullptr);

        // A move first, so the wheel reaches the component under the pointer.
        mouseMove (at, mods);

        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        eventTime += 16;
        p->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), eventTime,
                             orlix::test::wheelDetails (0.0f, deltaY, false));
        juce::ModifierKeys::currentModifiers = {};
    }

    bool EditorHarness::key (const juce::KeyPress& keyPress)
    {
        auto* p = peer();

        // ASSERT cannot be used in a function that returns a value, so the failure is added and
        // false returned.
        if (p == nullptr)
        {
            ADD_FAILURE() << "no window to type into";
            return false;
        }

        juce::ModifierKeys::currentModifiers = keyPress.getModifiers();
        const auto used = p->handleKeyPress (keyPress);
        juce::ModifierKeys::currentModifiers = {};
        return used;
    }

    void EditorHarness::releaseMouseButtons()
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();

        // Nothing to do when the main mouse source is not dragging and the harness holds no
        // button.
        if (! source.isDragging() && buttonsHeld == juce::ModifierKeys())
            return;

        // With the window still up, an ordinary mouseUp at the last position ends the press there.
        if (peer() != nullptr)
        {
            mouseUp (lastPosition);
            return;
        }

        // The window is gone: let go over a scratch window of our own.
        juce::Component scratch;
        scratch.setBounds (0, 0, 40, 40);
        scratch.addToDesktop (0);
        scratch.setVisible (true);

        if (auto* p = scratch.getPeer())
        {
            eventTime += 16;
            // An event with no buttons over the scratch window ends the press on the main mouse
            // source.
            p->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 5.0f, 5.0f }, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 eventTime);
        }

        buttonsHeld = {};
        juce::ModifierKeys::currentModifiers = {};
        scratch.removeFromDesktop();
    }

    //==========================================================================
    juce::ValueTree EditorHarness::flushedState()
    {
        return audioProcessor->parameters.copyState();
    }

    juce::StringArray EditorHarness::undoHistory()
    {
        // The copy is dropped: the call is made for its flush, so values written since the last
        // flush are in the tree before the undo descriptions are read.
        audioProcessor->parameters.copyState();

        // The undo manager lists the newest first.
        auto history = audioProcessor->undoManager.getUndoDescriptions();
        std::reverse (history.begin(), history.end());
        return history;
    }

    juce::File EditorHarness::saveSnapshot (const juce::String& name)
    {
        // Without an editor of positive size an empty File is returned, which TearDown tests for.
        if (currentEditor == nullptr || currentEditor->getWidth() <= 0 || currentEditor->getHeight() <= 0)
            return {};

        const auto image = currentEditor->createComponentSnapshot (currentEditor->getLocalBounds());
        // Each snapshot gets a new folder, so names from different tests never clash.
        const auto folder = createUniqueTemporaryFolder ("orlix-editor-snapshot");
        const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");

        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        // A failed open or PNG encode also yields an empty File.
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return {};

        return file;
    }

    //==========================================================================
    void EditorWindowTest::TearDown()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto name = juce::String (info->test_suite_name()) + "." + info->name();

        // The snapshot is taken before closeEditor below deletes the editor.
        if (HasFailure())
        {
            const auto snapshot = harness.saveSnapshot (name);

            if (snapshot != juce::File())
                std::cout << "[ snapshot ] " << snapshot.getFullPathName() << std::endl;
        }

        // The editor is closed and the buttons released before the check, so any gesture that a
        // release ends has been counted.
        harness.closeEditor();
        harness.releaseMouseButtons();

        const auto open = harness.gestures().unbalanced();
        EXPECT_TRUE (open.isEmpty()) << "gestures left open: " << open.joinIntoString (", ");
    }

    juce::Component* findMenuItem (juce::Component& parent, const juce::String& text)
    {
        // Depth first: a child's own title is tested, then its whole subtree, before the next
        // sibling; the first match wins.
        for (auto* child : parent.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return child;
            if (auto* found = findMenuItem (*child, text))
                return found;
        }
        return nullptr;
    }
}
