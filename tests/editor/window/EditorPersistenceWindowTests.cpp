// The window's size and the plate's placement live in the plugin state: they
// come back with a saved state, and they keep describing the open window
// when a snapshot, a user preset or a host's state replaces the live state.

#include "tests/editor/support/EditorHarness.h"

#include "core/UserPresets.h"

#include <atomic>
#include <thread>

using orlix::test::EditorWindowTest;

namespace
{
    struct ViewProperties
    {
        int width = 0, height = 0;
        bool pinned = false;
        double x = 0.0, y = 0.0;
    };

    ViewProperties readViewProperties (const juce::ValueTree& state)
    {
        return { (int) state.getProperty ("uiWidth"), (int) state.getProperty ("uiHeight"),
                 (bool) state.getProperty ("orlixPanelPinned"),
                 (double) state.getProperty ("orlixPanelX"), (double) state.getProperty ("orlixPanelY") };
    }

    juce::ValueTree parameterStateOfBlob (const juce::MemoryBlock& blob)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName ("PARAMETERS") : juce::ValueTree();
    }
}

TEST_F (EditorWindowTest, SizeAndPlateComeBackWithASavedState)
{
    auto& editor = harness.openEditor();

    // Resized by its corner, as a user does.
    harness.drag ({ 1194, 714 }, { 994, 594 });
    ASSERT_EQ (editor.getWidth(), 1000);
    ASSERT_EQ (editor.getHeight(), 600);

    auto* panel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (panel, nullptr);
    // Free plate beside the GAIN caption.
    const auto grab = panel->getPosition() + juce::Point<int> (140, 10);
    harness.drag (grab, grab + juce::Point<int> (-150, -120));
    const auto placed = panel->getBounds();
    ASSERT_TRUE (editor.getPanelPlacement().pinned);

    juce::MemoryBlock blob;
    harness.processor().getStateInformation (blob);

    const auto saved = readViewProperties (parameterStateOfBlob (blob));
    EXPECT_EQ (saved.width, 1000);
    EXPECT_EQ (saved.height, 600);
    EXPECT_TRUE (saved.pinned);

    harness.replaceProcessor (&blob);
    auto& reopened = harness.openEditor();
    EXPECT_EQ (reopened.getWidth(), 1000);
    EXPECT_EQ (reopened.getHeight(), 600);

    auto* reopenedPanel = harness.find<zentrel::ui::ControlBar>();
    ASSERT_NE (reopenedPanel, nullptr);
    EXPECT_EQ (reopenedPanel->getBounds(), placed);
}

TEST_F (EditorWindowTest, AReplacedStateDescribesTheOpenWindow)
{
    // What replaces the live state was saved at another size and placement.
    ZentrelAudioProcessor other;
    other.parameters.state.setProperty ("uiWidth", 1100, nullptr);
    other.parameters.state.setProperty ("uiHeight", 650, nullptr);
    other.parameters.state.setProperty ("compactViewRevision", 1, nullptr);
    other.parameters.state.setProperty ("orlixPanelPinned", false, nullptr);
    other.parameters.state.setProperty ("orlixPanelX", 0.1, nullptr);
    other.parameters.state.setProperty ("orlixPanelY", 0.2, nullptr);

    juce::MemoryBlock otherBlob;
    other.getStateInformation (otherBlob);
    ASSERT_TRUE (saveUserPreset ("Elsewhere", other.parameters.copyState()).isEmpty());
    const auto presetFile = getUserPresetFolder().getChildFile ("Elsewhere.olx");
    ASSERT_TRUE (presetFile.existsAsFile());

    struct Case
    {
        const char* what;
        std::function<void (ZentrelAudioProcessor&)> replace;
    };

    const Case cases[] {
        { "A/B switch", [] (ZentrelAudioProcessor& p) { ASSERT_TRUE (p.switchToSlot (true)); } },
        { "user preset", [&] (ZentrelAudioProcessor& p) { ASSERT_TRUE (p.loadUserPreset (presetFile)); } },
        { "host state", [&] (ZentrelAudioProcessor& p) { p.setStateInformation (otherBlob.getData(), (int) otherBlob.getSize()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness.replaceProcessor();
        auto& p = harness.processor();

        // Snapshot B keeps the default window; then the window changes.
        auto& editor = harness.openEditor();
        p.storeSlot (true);
        editor.setSize (1000, 600);
        auto* panel = harness.find<zentrel::ui::ControlBar>();
        ASSERT_NE (panel, nullptr);
        harness.drag (panel->getPosition() + juce::Point<int> (140, 10), panel->getPosition() + juce::Point<int> (40, -90));
        const auto expected = readViewProperties (harness.flushedState());
        ASSERT_TRUE (expected.pinned);

        c.replace (p);
        harness.pump (250);

        EXPECT_EQ (editor.getWidth(), 1000);
        EXPECT_EQ (editor.getHeight(), 600);

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto after = readViewProperties (parameterStateOfBlob (saved));
        EXPECT_EQ (after.width, 1000);
        EXPECT_EQ (after.height, 600);
        EXPECT_TRUE (after.pinned);
        EXPECT_DOUBLE_EQ (after.x, expected.x);
        EXPECT_DOUBLE_EQ (after.y, expected.y);
        EXPECT_EQ ((int) harness.flushedState().getProperty ("compactViewRevision"), 1);
    }

    // With no window open, a loaded state keeps its own size, and the next
    // editor opens at it.
    harness.closeEditor();
    harness.processor().setStateInformation (otherBlob.getData(), (int) otherBlob.getSize());
    EXPECT_EQ ((int) harness.flushedState().getProperty ("uiWidth"), 1100);
    auto& reopened = harness.openEditor();
    EXPECT_EQ (reopened.getWidth(), 1100);
    EXPECT_EQ (reopened.getHeight(), 650);
}

TEST_F (EditorWindowTest, AHostSavingFromAnotherThreadWhileTheWindowWritesItsPropertiesGetsWholeStates)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, unreadable { 0 };

    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock blob;
            p.getStateInformation (blob);

            if (! parameterStateOfBlob (blob).isValid())
                ++unreadable;

            ++saves;
        }
    });

    // Resizes write the size; new properties (the first write of a property
    // grows the tree's property list) come through the same guarded path.
    for (int i = 0; i < 150; ++i)
    {
        editor.setSize (800 + 5 * i, 500 + 3 * i);
        p.setStateProperties ({ { juce::Identifier ("probe" + juce::String (i)), i } });
    }

    stop = true;
    host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (unreadable.load(), 0);
    EXPECT_EQ ((int) harness.flushedState().getProperty ("uiWidth"), 800 + 5 * 149);
}
