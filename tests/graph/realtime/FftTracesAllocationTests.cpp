// Once its resolution is applied, the analyser's tick allocates nothing: not
// while draining, analysing and marking the strips to repaint, not on empty or
// silent ticks, not while frozen or paused, and not when the rate or the tilt
// change its per-bin tables (nor does a change of range).

#include "graph/FftTraces.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    // Blocks made before the guard, so that feeding the FIFOs allocates nothing.
    struct Feed
    {
        juce::AudioBuffer<float> block { 2, 768 };
        juce::AudioBuffer<float> burst { 2, 20000 };

        Feed()
        {
            for (auto* buffer : { &block, &burst })
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                {
                    const auto phase = 0.13 * i;
                    buffer->setSample (0, i, (float) std::sin (phase));
                    buffer->setSample (1, i, 0.3f * (float) std::cos (3.0 * phase));
                }
        }
    };

    void escape (void* p)
    {
        asm volatile ("" : : "g"(p) : "memory");
    }
}

TEST (AnalyserAllocation, GuardSeesAllocations)
{
    orlix::test::RealtimeGuard guard;
    auto* p = new int (1);
    escape (p);
    delete p;
    EXPECT_GT (guard.allocations(), 0);
}

TEST (AnalyserAllocation, TicksAllocateNothingAtEveryResolution)
{
    auto post = std::make_unique<AnalyserFifo>();
    auto pre = std::make_unique<AnalyserFifo>();
    zentrel::ui::SpectrumAnalyzer analyser (post.get(), pre.get(), 48000.0);
    analyser.stopTimer();
    analyser.setSize (1920, 1036);
    Feed feed;

    for (const auto resolution : { 2, 0, 1 })
    {
        analyser.setResolution (resolution);
        ASSERT_EQ (analyser.getResolutionIndex(), resolution);

        orlix::test::RealtimeGuard guard;

        for (int t = 0; t < 10; ++t)
        {
            post->push (feed.block, 768, 2);
            pre->push (feed.block, 768, 2);
            analyser.timerCallback();
        }

        post->push (feed.burst, 20000, 2);   // more than one window at once
        analyser.timerCallback();

        analyser.timerCallback();            // no new samples
        analyser.sampleRate = 44100.0;       // new per-bin tables
        analyser.setTilt (3);
        analyser.timerCallback();

        for (int t = 0; t < 30; ++t)         // silent
            analyser.timerCallback();

        analyser.setFrozen (true);
        post->push (feed.block, 768, 2);
        analyser.timerCallback();
        analyser.setFrozen (false);
        analyser.timerCallback();

        analyser.setPaused (true);           // the window out of sight: drained only
        post->push (feed.block, 768, 2);
        analyser.timerCallback();
        analyser.setPaused (false);
        analyser.timerCallback();
        analyser.setRange (2);               // traces resting on the floor move to the new one
        analyser.setRange (1);

        analyser.sampleRate = 48000.0;
        analyser.setTilt (2);

        EXPECT_EQ (guard.allocations(), 0) << "resolution " << resolution;
        EXPECT_TRUE (analyser.getPostTap().hasData);
    }
}
