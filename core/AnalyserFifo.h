#pragma once

#include <atomic>

// Single-producer, single-consumer ring of stereo frames that carries one
// analyser tap from the audio thread to the analyser view. The ring is empty
// when the indices are equal and never holds more than capacity - 1 frames.
struct AnalyserFifo
{
    static constexpr int kCapacity = 32768;

    int capacity = kCapacity;
    std::atomic<int> readIndex { 0 };   // next frame the reader takes; written only by the reader
    std::atomic<int> writeIndex { 0 };  // next frame the writer fills; written only by the writer
    float left[kCapacity] {};
    float right[kCapacity] {};          // a copy of the left channel for mono input
};
