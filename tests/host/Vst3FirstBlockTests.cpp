// The first block a host renders after preparing the plug-in, as at the top of
// a bounce: an impulse at sample 0 comes out exactly as it does long after the
// preparation, at every quality and output trim; with zero latency the impulse
// itself is heard at the trim's gain.

#include "tests/host/HostParameterOrder.h"
#include "tests/host/Vst3TestHost.h"

#include <cmath>

using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    using namespace orlix::test::hostParameters;

    // An impulse at sample 0 on every channel, then silence.
    juce::AudioBuffer<float> impulse (int channels)
    {
        juce::AudioBuffer<float> b (channels, blockSize);
        b.clear();
        for (int c = 0; c < channels; ++c)
            b.setSample (c, 0, 1.0f);
        return b;
    }
}

TEST_F (Vst3Host, FirstBlockAfterPreparationIsAtTheSetGain)
{
    ToleratePluginMessageThread tolerance;

    for (int quality : { 0, 1, 2 })
        for (float trimDb : { 0.0f, -6.0f, 4.5f })
        {
            SCOPED_TRACE ("quality " + juce::String (quality) + ", Output " + juce::String (trimDb) + " dB");

            const auto prepared = [&]
            {
                auto p = load (sampleRate, blockSize);
                EXPECT_NE (p, nullptr);
                setByText (*p, outputIndex, juce::String (trimDb));
                setQuality (*p, quality);
                p->setRateAndBufferSizeDetails (sampleRate, blockSize);
                p->prepareToPlay (sampleRate, blockSize);
                return p;
            };

            juce::MidiBuffer midi;

            // Long after the preparation, on silence: every ramp has ended.
            auto settled = prepared();
            const auto channels = juce::jmax (settled->getTotalNumInputChannels(), settled->getTotalNumOutputChannels());
            for (int block = 0; block < 50; ++block)
            {
                juce::AudioBuffer<float> silence (channels, blockSize);
                silence.clear();
                settled->processBlock (silence, midi);
            }
            auto expected = impulse (channels);
            settled->processBlock (expected, midi);

            // The first block after the preparation.
            auto fresh = prepared();
            auto output = impulse (channels);
            fresh->processBlock (output, midi);

            for (int c = 0; c < fresh->getTotalNumOutputChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (output.getSample (c, i), expected.getSample (c, i), 1.0e-6f) << c << " " << i;

            if (quality == 0)
                EXPECT_NEAR (output.getSample (0, 0), std::pow (10.0f, trimDb / 20.0f), 1.0e-5f);

            // The impulse is there, delayed by the latency the quality has.
            const auto peak = output.getMagnitude (0, 0, blockSize);
            EXPECT_GT (peak, 0.5f * std::pow (10.0f, trimDb / 20.0f));
        }
}
