// The analyser in a window, on its own timer, while another thread feeds its
// FIFO as the audio thread does: the spectrum peaks at the sine's frequency.

#include "graph/FftTraces.h"
#include "tests/graph/AnalyserTestSupport.h"
#include "tests/support/ImageProbes.h"
#include "tests/support/TestHelpers.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // A dark backdrop with the analyser over it, as the editor places it.
    class Backdrop : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (zentrel::ui::theme::windowBackground); }
    };
}

TEST (AnalyserWindow, ASineFedWhileTheViewRunsPeaksAtItsFrequency)
{
    orlix::test::AnalyserFifos fifos;
    Backdrop window;
    zentrel::ui::SpectrumAnalyzer analyser (fifos.post.get(), fifos.pre.get(), 48000.0);
    window.addAndMakeVisible (analyser);
    window.setSize (1200, 500);
    analyser.setBounds (window.getLocalBounds());
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);

    // 996 Hz on the post tap and 20 dB lower on the pre tap, in blocks of 256
    // frames at about the pace of a 48 kHz device.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        for (int start = 0; running.load(); start += 256)
        {
            for (int i = 0; i < 256; ++i)
            {
                const auto phase = juce::MathConstants<double>::twoPi * (start + i) / 8192.0;
                block.setSample (0, i, (float) (0.5 * std::sin (170.0 * phase)));
                block.setSample (1, i, (float) (0.5 * std::sin (170.0 * phase)));
            }
            fifos.post->push (block, 256, 2);
            block.applyGain (0.1f);
            fifos.pre->push (block, 256, 2);
            std::this_thread::sleep_for (std::chrono::microseconds (5300));
        }
    });

    analyser.setShowBoth (true);
    orlix::test::pumpMessages (900);
    running = false;
    audio.join();

    EXPECT_TRUE (analyser.getPostTap().hasData);
    EXPECT_TRUE (analyser.getPreTap().hasData);

    const auto shot = window.createComponentSnapshot (window.getLocalBounds(), false);
    const orlix::test::BrightOutline outline { shot, zentrel::ui::theme::windowBackground.getBrightness(), shot.getHeight() };
    const auto highestColumn = outline.highestColumn();

    const auto sineX = analyser.getDisplayX()[159];
    EXPECT_NEAR ((float) highestColumn, sineX, 6.0f);
    EXPECT_LT (outline.topmostRow (highestColumn), 150) << "a -12 dB sine stands high on a 90 dB scale";

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("ORLIX_SNAPSHOT_DIR", {}); folder.isNotEmpty())
    {
        auto file = juce::File (folder).getChildFile ("analyser-window.png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }

    window.removeFromDesktop();
}
