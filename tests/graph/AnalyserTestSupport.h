#pragma once

// Feeding the analyser's FIFOs with known signals, as the audio thread would.

#include "core/AnalyserFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>

namespace orlix::test
{
    // One stereo frame by its index in the pushed run.
    using FrameMaker = std::function<std::pair<float, float> (int frame)>;

    // Pushes `count` frames through the FIFO's writer, in blocks as a host would.
    inline void pushFrames (AnalyserFifo& fifo, int count, const FrameMaker& frame)
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start < count; start += blockSize)
        {
            const auto n = std::min (blockSize, count - start);

            for (int i = 0; i < n; ++i)
            {
                const auto [left, right] = frame (start + i);
                block.setSample (0, i, left);
                block.setSample (1, i, right);
            }

            fifo.push (block, n, 2);
        }
    }

    // A sine whose frequency lies exactly on bin `bin` of an fftSize-point
    // transform at `rate`, on each channel with its own amplitude; the right
    // channel leads by `rightPhase` radians.
    inline FrameMaker binSine (int bin, int fftSize, float leftAmplitude, float rightAmplitude,
                               double rightPhase = 0.0, int firstFrame = 0)
    {
        return [=] (int frame)
        {
            const auto phase = juce::MathConstants<double>::twoPi * bin * (double) (frame + firstFrame) / fftSize;
            return std::pair { (float) (leftAmplitude * std::sin (phase)),
                               (float) (rightAmplitude * std::sin (phase + rightPhase)) };
        };
    }

    inline FrameMaker silence()
    {
        return [] (int) { return std::pair { 0.0f, 0.0f }; };
    }

    // Uniform noise in [-amplitude, amplitude) on both channels, from a fixed seed.
    inline FrameMaker whiteNoise (float amplitude, juce::int64 seed = 1)
    {
        auto random = std::make_shared<juce::Random> (seed);
        return [=] (int)
        {
            return std::pair { amplitude * (2.0f * random->nextFloat() - 1.0f),
                               amplitude * (2.0f * random->nextFloat() - 1.0f) };
        };
    }

    // The processor's FIFOs are members of 256 KB each; tests keep theirs on the heap.
    struct AnalyserFifos
    {
        std::unique_ptr<AnalyserFifo> post = std::make_unique<AnalyserFifo>();
        std::unique_ptr<AnalyserFifo> pre = std::make_unique<AnalyserFifo>();

        // Both FIFOs get the next 768 frames of a looping stereo programme,
        // as the audio thread delivers them between two ticks at 48 kHz;
        // `position` moves on and starts again at the end.
        void pushTick (juce::AudioBuffer<float>& programme, int& position)
        {
            constexpr int frames = 768;

            if (position + frames > programme.getNumSamples())
                position = 0;

            juce::AudioBuffer<float> block (programme.getArrayOfWritePointers(), 2, position, frames);
            post->push (block, frames, 2);
            pre->push (block, frames, 2);
            position += frames;
        }
    };
}
