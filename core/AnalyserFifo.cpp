#include "core/AnalyserFifo.h"

namespace
{
    // Copies `count` frames between a linear range and the ring starting at
    // `ringStart`, wrapping to the ring's start once.
    template <typename CopyFn>
    void forEachRingSegment (int ringStart, int count, int capacity, CopyFn&& copy) noexcept
    {
        const auto first = juce::jmin (count, capacity - ringStart);
        copy (ringStart, 0, first);

        if (count > first)
            copy (0, first, count - first);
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

    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_seq_cst);
    const auto space = r - w + (w >= r ? capacity : 0);
    const auto toWrite = juce::jmin (numSamples, space - 1);

    if (toWrite <= 0)
        return;

    forEachRingSegment (w, toWrite, capacity, [&] (int ringPos, int linearPos, int count)
    {
        juce::FloatVectorOperations::copy (left + ringPos, sourceLeft + linearPos, count);
        juce::FloatVectorOperations::copy (right + ringPos, sourceRight + linearPos, count);
    });

    auto next = w + toWrite;
    if (next >= capacity)
        next -= capacity;

    writeIndex.exchange (next, std::memory_order_seq_cst);
}

int AnalyserFifo::pull (float* destLeft, float* destRight, int maxFrames) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_seq_cst);
    const auto available = w - r + (w < r ? capacity : 0);
    const auto toRead = juce::jmin (available, maxFrames);

    if (toRead <= 0)
        return 0;

    forEachRingSegment (r, toRead, capacity, [&] (int ringPos, int linearPos, int count)
    {
        juce::FloatVectorOperations::copy (destLeft + linearPos, left + ringPos, count);
        juce::FloatVectorOperations::copy (destRight + linearPos, right + ringPos, count);
    });

    auto next = r + toRead;
    if (next >= capacity)
        next -= capacity;

    readIndex.exchange (next, std::memory_order_seq_cst);
    return toRead;
}

int AnalyserFifo::getNumReady() const noexcept
{
    const auto r = readIndex.load (std::memory_order_seq_cst);
    const auto w = writeIndex.load (std::memory_order_seq_cst);
    return w - r + (w < r ? capacity : 0);
}
