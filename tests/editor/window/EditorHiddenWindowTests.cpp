// A window nobody can see is not painted.  A host that closes a plug-in's
// window by unmapping its own window leaves ours mapped inside it, and a
// window manager minimises a program by unmapping its window; the framework
// is told of neither.  While audio plays the editor must paint nothing then,
// and the analyser keeps draining its taps, so that the spectrum shows what
// plays now as soon as the window is seen again.

#include "tests/editor/support/EditorHarness.h"

#include "tests/support/HostWindow.h"

#include <algorithm>
#include <cmath>

using orlix::test::EditorWindowTest;
using orlix::test::HostWindow;

namespace
{
    int loudestPoint (const zentrel::ui::SpectrumAnalyzer& analyser)
    {
        const auto& trace = analyser.getPostTap().shownDb;
        return (int) (std::max_element (trace.begin(), trace.end()) - trace.begin());
    }
}

TEST_F (EditorWindowTest, NothingIsPaintedWhileTheWindowCannotBeSeen)
{
    struct Case { const char* name; bool embedded; };

    for (const auto& c : { Case { "the host's window unmapped", true },
                           Case { "the editor's own window unmapped (minimised)", false } })
    {
        SCOPED_TRACE (c.name);
        harness.replaceProcessor();
        harness.prepare (48000.0, 512);

        HostWindow host;
        auto& editor = harness.createEditor();
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0, c.embedded ? (void*) host.window : nullptr);
        editor.setVisible (true);
        ASSERT_TRUE (harness.pumpUntil ([&] { return editor.isShowing() && harness.peer() != nullptr; }, 3000));
        harness.waitForEntrance();

        auto* analyser = harness.find<zentrel::ui::SpectrumAnalyzer>();
        ASSERT_NE (analyser, nullptr);

        // Seen: the spectrum of a 200 Hz sine is painted.
        auto paints = editor.getWindowPaintCount();
        harness.playSine (200.0, 600);
        EXPECT_GT (editor.getWindowPaintCount(), paints);
        EXPECT_NEAR (loudestPoint (*analyser), 24.0 * std::log2 (200.0 / 10.0), 2.0);

        // Unmapped: within a housekeeping tick the editor stops painting,
        // while the music goes on and the taps are drained.
        const auto window = c.embedded ? host.window : (::Window) (juce::pointer_sized_uint) harness.peer()->getNativeHandle();
        host.setMapped (window, false);
        harness.playSine (200.0, 400);
        EXPECT_TRUE (editor.areViewsPaused());

        paints = editor.getWindowPaintCount();
        const auto frames = analyser->getTraceFramesPainted();
        harness.playSine (3000.0, 1000);
        EXPECT_EQ (editor.getWindowPaintCount(), paints) << "nothing painted unseen";
        EXPECT_EQ (analyser->getTraceFramesPainted(), frames);
        EXPECT_EQ (harness.processor().postAnalyserFifo.readIndex.load(), harness.processor().postAnalyserFifo.writeIndex.load())
            << "the tap keeps being drained";

        // Seen again: painted again, and the spectrum is the 3 kHz sine's
        // within a few frames.
        host.setMapped (window, true);
        harness.playSine (3000.0, 300);
        EXPECT_FALSE (editor.areViewsPaused());
        EXPECT_GT (editor.getWindowPaintCount(), paints);
        EXPECT_GT (analyser->getTraceFramesPainted(), frames);
        EXPECT_NEAR (loudestPoint (*analyser), 24.0 * std::log2 (3000.0 / 10.0), 2.0);

        harness.closeEditor();
        harness.pump (50);
    }
}
