// The editor runs the real analyser: with the processor fed a sine, the
// spectrum behind the graph peaks at the sine's frequency.

#include "tests/editor/support/EditorHarness.h"
#include "tests/support/ImageProbes.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>

using orlix::test::EditorWindowTest;

TEST_F (EditorWindowTest, TheSpectrumOfAProcessedSinePeaksAtItsFrequency)
{
    harness.prepare (48000.0, 512);
    harness.openEditor();
    auto* analyzer = harness.find<zentrel::ui::SpectrumAnalyzer>();
    ASSERT_NE (analyzer, nullptr);

    // 996 Hz (170/8192 of 48 kHz) at -12 dBFS, processed block by block
    // between the editor's ticks (the processor's taps fill the FIFOs the
    // analyser drains).
    harness.playSine (170.0 / 8192.0 * 48000.0, 1200);

    ASSERT_TRUE (analyzer->getPostTap().hasData);

    // The highest drawn column of the analyser's own drawing (the graph's
    // labels and nodes above it are left out) is the sine's; far from it the
    // spectrum lies low.
    const auto shot = analyzer->createComponentSnapshot (analyzer->getLocalBounds());
    const orlix::test::BrightOutline outline { shot, zentrel::ui::theme::windowBackground.getBrightness(), shot.getHeight() / 2 };
    const auto highestColumn = outline.highestColumn();

    // The trace reaches the sine's measured level there (the spline is held
    // within its points, so it does not rise above it), high in the view.
    const auto sineX = analyzer->getDisplayX()[159];
    const auto& trace = analyzer->getPostTap().smoothedDb;
    const auto sineY = analyzer->dbToY (*std::max_element (trace.begin(), trace.end()));
    EXPECT_NEAR ((float) highestColumn, sineX, 6.0f);
    EXPECT_NEAR ((float) outline.topmostRow (highestColumn), sineY, 6.0f);
    EXPECT_LT (outline.topmostRow (highestColumn), shot.getHeight() / 3);
    EXPECT_EQ (outline.topmostRow (juce::roundToInt (analyzer->getDisplayX()[80])), shot.getHeight()) << "100 Hz stays low";

    if (juce::SystemStats::getEnvironmentVariable ("ORLIX_SNAPSHOT_DIR", {}).isNotEmpty())
        std::cout << "[ snapshot ] " << harness.saveSnapshot ("editor-analyser-sine").getFullPathName() << std::endl;
}
