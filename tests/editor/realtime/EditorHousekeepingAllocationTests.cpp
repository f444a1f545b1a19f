// The editor's housekeeping tick (every 200 ms, for as long as the editor is
// open) allocates nothing when nothing changed: it reads the state's display
// options and the preset name in place.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

TEST (EditorHousekeepingAllocation, AnUnchangedTickAllocatesNothing)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZentrelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.setStateProperties ({ { "dispRangeDb", 1 }, { "anaShowBoth", true }, { "anaTilt", 0 } });

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The tick is the editor's own (a private base): a C-style cast is the
    // language's one way to reach a private base from outside.
    auto& tick = (juce::Timer&) *dynamic_cast<ZentrelAudioProcessorEditor*> (editor.get());

    for (int i = 0; i < 3; ++i)   // the first ticks settle what the editor shows
        tick.timerCallback();

    int allocations = 0;
    {
        orlix::test::RealtimeGuard guard;

        for (int i = 0; i < 20; ++i)
            tick.timerCallback();

        allocations = guard.allocations();
    }

    EXPECT_EQ (allocations, 0);

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
