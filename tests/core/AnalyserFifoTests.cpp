#include "core/AnalyserFifo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    // A buffer whose samples count up from `first` (channel 1 negated), so every frame is recognisable.
    juce::AudioBuffer<float> ramp (int channels, int numSamples, float first)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, (c == 0 ? 1.0f : -1.0f) * (first + (float) i));
        return b;
    }

    struct Drained
    {
        std::vector<float> left, right;
    };

    Drained drain (AnalyserFifo& fifo, int maxFrames = AnalyserFifo::kCapacity)
    {
        Drained d;
        d.left.resize ((size_t) maxFrames);
        d.right.resize ((size_t) maxFrames);
        const auto got = fifo.pull (d.left.data(), d.right.data(), maxFrames);
        d.left.resize ((size_t) got);
        d.right.resize ((size_t) got);
        return d;
    }
}

TEST (AnalyserFifo, FramesArriveInOrderAcrossTheWrap)
{
    auto fifo = std::make_unique<AnalyserFifo>();

    // Move both indices close to the end so the next push wraps.
    const auto filler = ramp (2, 30000, 0.0f);
    fifo->push (filler, 30000, 2);
    EXPECT_EQ (drain (*fifo).left.size(), 30000u);

    const auto block = ramp (2, 5000, 100.0f);
    fifo->push (block, 5000, 2);
    EXPECT_EQ (fifo->writeIndex.load(), 35000 - AnalyserFifo::kCapacity);
    EXPECT_EQ (fifo->getNumReady(), 5000);

    const auto got = drain (*fifo);
    ASSERT_EQ (got.left.size(), 5000u);
    for (size_t i = 0; i < got.left.size(); ++i)
    {
        ASSERT_EQ (got.left[i], 100.0f + (float) i) << i;
        ASSERT_EQ (got.right[i], -(100.0f + (float) i)) << i;
    }
    EXPECT_EQ (fifo->getNumReady(), 0);
    EXPECT_EQ (fifo->readIndex.load(), fifo->writeIndex.load());
}

TEST (AnalyserFifo, StalledReaderKeepsTheOldestFramesAndDropsTheNewest)
{
    auto fifo = std::make_unique<AnalyserFifo>();
    const auto block = ramp (2, 10000, 0.0f);

    for (int i = 0; i < 4; ++i)
        fifo->push (block, 10000, 2);

    EXPECT_EQ (fifo->getNumReady(), AnalyserFifo::kCapacity - 1);

    // Further pushes are dropped while the reader stalls.
    fifo->push (block, 10000, 2);
    EXPECT_EQ (fifo->getNumReady(), AnalyserFifo::kCapacity - 1);

    const auto got = drain (*fifo);
    ASSERT_EQ (got.left.size(), (size_t) AnalyserFifo::kCapacity - 1);
    EXPECT_EQ (got.left[0], 0.0f);
    EXPECT_EQ (got.left[30000], 0.0f);          // the fourth push started anew
    EXPECT_EQ (got.left.back(), 2766.0f);       // and was cut after 2767 frames

    // Once drained, pushes resume.
    fifo->push (block, 100, 2);
    EXPECT_EQ (fifo->getNumReady(), 100);
}

TEST (AnalyserFifo, MonoInputFeedsBothChannels)
{
    auto fifo = std::make_unique<AnalyserFifo>();
    const auto mono = ramp (1, 64, 1.0f);
    fifo->push (mono, 64, 1);

    const auto got = drain (*fifo);
    ASSERT_EQ (got.left.size(), 64u);
    EXPECT_EQ (got.left, got.right);
    EXPECT_EQ (got.left[63], 64.0f);
}

TEST (AnalyserFifo, NothingToPushChangesNothing)
{
    auto fifo = std::make_unique<AnalyserFifo>();
    const auto block = ramp (2, 16, 0.0f);

    fifo->push (block, 0, 2);
    fifo->push (block, 16, 0);
    fifo->push (juce::AudioBuffer<float>(), 16, 2);
    EXPECT_EQ (fifo->writeIndex.load(), 0);

    // A count beyond the buffer takes only what the buffer holds.
    fifo->push (block, 1000, 2);
    EXPECT_EQ (fifo->getNumReady(), 16);

    // A reader asking for fewer frames leaves the rest.
    EXPECT_EQ (drain (*fifo, 10).left.size(), 10u);
    EXPECT_EQ (fifo->getNumReady(), 6);
}
