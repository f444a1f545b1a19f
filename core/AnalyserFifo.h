#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Single-producer, single-consumer ring of stereo frames that carries one
// analyser tap from the audio thread to the analyser view. The ring is empty
// when the indices are equal and never holds more than capacity - 1 frames.
// Each side publishes its own index with an atomic exchange; the frames
// between the indices belong to one side at a time.
struct AnalyserFifo
{
    static constexpr int kCapacity = 32768;

    int capacity = kCapacity;
    std::atomic<int> readIndex { 0 };   // next frame the reader takes; written only by the reader
    std::atomic<int> writeIndex { 0 };  // next frame the writer fills; written only by the writer
    float left[kCapacity] {};
    float right[kCapacity] {};          // a copy of the left channel for mono input

    // Writer (audio thread): appends up to numSamples frames of channel 0 and
    // channel min(numChannels - 1, 1). Frames that do not fit are dropped, so
    // the newest samples are lost, never the unread ones. Never blocks.
    void push (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;

    // Reader (one other thread): moves up to maxFrames of the oldest unread
    // frames into the two destinations and returns how many it took.
    int pull (float* destLeft, float* destRight, int maxFrames) noexcept;

    // Frames published by the writer and not yet taken by the reader.
    int getNumReady() const noexcept;
};
