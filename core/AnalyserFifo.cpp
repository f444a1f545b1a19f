#include "core/AnalyserFifo.h"

namespace
{
    // Moves `count` frames between the ring, from ring position `from` on
    // (wrapping to its start once), and a linear range; then publishes the
    // mover's own index past them with an atomic exchange.
    template <typename CopyFn>
    void moveFramesAndPublish (std::atomic<int>& ownIndex, int from, int count, int capacity, CopyFn&& copy) noexcept
    {
        const auto first = juce::jmin (count, capacity - from);
        copy (from, 0, first);

        if (count > first)
            copy (0, first, count - first);

        auto next = from + count;
        if (next >= capacity)
            next -= capacity;

        ownIndex.exchange (next, std::memory_order_seq_cst);
    }
}

void AnalyserFifo::push (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());

    if (numSamples <= 0 || numChannels <= 0)
        return;

    const auto* sourceLeft = buffer.getReadPointer (0);
    const auto* sourceRight = buffer.getReadPointer (juce::jmin (numChannels - 1, 1));

    // One slot always stays free, so that a full ring never looks empty.
    const auto toWrite = juce::jmin (numSamples, capacity - getNumReady() - 1);

    if (toWrite <= 0)
        return;

    moveFramesAndPublish (writeIndex, writeIndex.load (std::memory_order_relaxed), toWrite, capacity,
                          [&] (int ringPos, int linearPos, int count)
    {
        juce::FloatVectorOperations::copy (left + ringPos, sourceLeft + linearPos, count);
        juce::FloatVectorOperations::copy (right + ringPos, sourceRight + linearPos, count);
    });
}

int AnalyserFifo::pull (float* destLeft, float* destRight, int maxFrames) noexcept
{
    const auto toRead = juce::jmin (getNumReady(), maxFrames);

    if (toRead <= 0)
        return 0;

    moveFramesAndPublish (readIndex, readIndex.load (std::memory_order_relaxed), toRead, capacity,
                          [&] (int ringPos, int linearPos, int count)
    {
        juce::FloatVectorOperations::copy (destLeft + linearPos, left + ringPos, count);
        juce::FloatVectorOperations::copy (destRight + linearPos, right + ringPos, count);
    });

    return toRead;
}

int AnalyserFifo::getNumReady() const noexcept
{
    const auto r = readIndex.load (std::memory_order_seq_cst);
    const auto w = writeIndex.load (std::memory_order_seq_cst);
    return w - r + (w < r ? capacity : 0);
}
