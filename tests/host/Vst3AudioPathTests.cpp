// The audio path as a VST3 host sees it: latency per quality, a transparent
// bypass, a bell heard at its gain, the host-enabled sidechain driving an
// external dynamic band, and finite output at every rate and block size.

#include "tests/host/HostParameterOrder.h"
#include "tests/host/Vst3TestHost.h"
#include "tests/support/TestHelpers.h"

#include <cmath>

using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

namespace
{
    using namespace orlix::test::hostParameters;

    juce::AudioBuffer<float> sine (int channels, int numSamples, double frequency, double rate, float amplitude, int offset = 0)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (i + offset) / rate));
        return b;
    }

    // Runs `audio` through the plug-in in blocks, in place.
    void run (juce::AudioPluginInstance& p, juce::AudioBuffer<float>& audio, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                           juce::jmin (blockSize, audio.getNumSamples() - start));
            p.processBlock (view, midi);
        }
    }

    void prepare (juce::AudioPluginInstance& p, double rate, int blockSize)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }

    int totalChannels (const juce::AudioPluginInstance& p)
    {
        return juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    }

    // Output level of a steady sine through the plug-in, relative to its input, in dB.
    float measuredGainDb (juce::AudioPluginInstance& p, double frequency, double rate, int blockSize = 512)
    {
        const auto length = (int) rate;   // one second: ramps, glides and the latency are long over
        auto audio = sine (totalChannels (p), length, frequency, rate, 0.1f);
        run (p, audio, blockSize);
        const auto tail = (int) (rate * 0.25);
        return juce::Decibels::gainToDecibels (audio.getRMSLevel (0, length - tail, tail) / (0.1f / std::sqrt (2.0f)));
    }
}

TEST_F (Vst3Host, LatencyFollowsQualityAsTheHostSeesIt)
{
    ToleratePluginMessageThread tolerance;
    auto p = load();
    ASSERT_NE (p, nullptr);
    prepare (*p, 48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);

    // The oversamplers compensate their fractional delay: 2x runs with 49
    // samples and 4x with 61, both exact for the processed and the dry signal.
    struct Case { int quality; int latency; };
    for (const auto& c : { Case { 2, 61 }, Case { 1, 49 }, Case { 0, 0 }, Case { 2, 61 } })
    {
        SCOPED_TRACE (c.quality);
        setQuality (*p, c.quality);
        auto block = sine (totalChannels (*p), 512, 1000.0, 48000.0, 0.1f);
        run (*p, block, 512);
        EXPECT_TRUE (orlix::test::pumpUntil ([&] { return p->getLatencySamples() == c.latency; }))
            << "host sees " << p->getLatencySamples();
    }
}

TEST_F (Vst3Host, BypassIsTransparent)
{
    ToleratePluginMessageThread tolerance;
    for (int quality : { 0, 2 })
    {
        SCOPED_TRACE (quality);
        auto p = load();
        ASSERT_NE (p, nullptr);
        setByText (*p, bandParameter (2, gain), "9");   // an audible EQ that the bypass must remove
        setQuality (*p, quality);
        prepare (*p, 48000.0, 256);
        orlix::test::pumpMessages (50);

        p->getBypassParameter()->setValueNotifyingHost (1.0f);
        const auto input = sine (totalChannels (*p), 48000, 500.0, 48000.0, 0.3f);
        auto output = input;
        run (*p, output, 256);

        // After the 12 ms crossfade: the input, delayed by the reported latency, sample for sample.
        const auto latency = p->getLatencySamples();
        for (int c = 0; c < p->getTotalNumOutputChannels(); ++c)
            for (int i = 4096; i < 48000; ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << c << " " << i;
    }
}

TEST_F (Vst3Host, BellIsHeardAtItsGain)
{
    ToleratePluginMessageThread tolerance;
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE (quality);
        auto p = load();
        ASSERT_NE (p, nullptr);
        setByText (*p, bandParameter (2, gain), "6");   // band 3: bell at 500 Hz
        setQuality (*p, quality);
        prepare (*p, 48000.0, 512);

        EXPECT_NEAR (measuredGainDb (*p, 500.0, 48000.0), 6.0f, 0.15f);

        // Far from the bell nothing changes.
        EXPECT_NEAR (measuredGainDb (*p, 5000.0, 48000.0), 0.0f, 0.15f);
    }
}

TEST_F (Vst3Host, HostEnabledSidechainDrivesExternalDynamicBands)
{
    ToleratePluginMessageThread tolerance;
    auto p = load();
    ASSERT_NE (p, nullptr);

    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p->setBusesLayout (layout));
    ASSERT_EQ (p->getTotalNumInputChannels(), 4);

    // Band 3 (bell at 500 Hz): dynamic, cutting up to 12 dB, listening to the sidechain.
    setByText (*p, bandParameter (2, dyn), "1");
    setByText (*p, bandParameter (2, dynThresh), "-50");
    setByText (*p, bandParameter (2, dynRange), "-12");
    setByText (*p, firstSourceSwitch + 2, "External");
    prepare (*p, 48000.0, 512);

    // Main input: a 500 Hz sine; sidechain: silent, then the same tone loud.
    const auto levelWithSidechain = [&] (float sidechainLevel)
    {
        auto audio = sine (4, 48000, 500.0, 48000.0, 0.1f);
        for (int c = 2; c < 4; ++c)
            audio.applyGain (c, 0, 48000, sidechainLevel / 0.1f);
        run (*p, audio, 512);
        return juce::Decibels::gainToDecibels (audio.getRMSLevel (0, 36000, 12000) / (0.1f / std::sqrt (2.0f)));
    };

    EXPECT_NEAR (levelWithSidechain (0.0f), 0.0f, 0.2f);
    EXPECT_LT (levelWithSidechain (0.5f), -6.0f);
    EXPECT_NEAR (levelWithSidechain (0.0f), 0.0f, 0.2f);

    // The main input alone does not trigger the band.
    setByText (*p, bandParameter (2, dynThresh), "-30");
    EXPECT_NEAR (levelWithSidechain (0.0f), 0.0f, 0.2f);
}

TEST_F (Vst3Host, OutputStaysFiniteAtEveryRateAndBlockSize)
{
    ToleratePluginMessageThread tolerance;
    auto p = load();
    ASSERT_NE (p, nullptr);

    // A demanding setting: several dynamic bands, mono maker, auto gain, 4x.
    for (int band = 0; band < 6; ++band)
    {
        setByText (*p, bandParameter (band, gain), juce::String (band * 3 - 8));
        setByText (*p, bandParameter (band, dyn), "1");
        setByText (*p, bandParameter (band, dynRange), "-9");
    }
    setByText (*p, outputIndex, "3");
    setQuality (*p, 2);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 7, 31, 64, 333, 1000, 4096, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize));
            process (*p, blockSize, juce::jlimit (2, 64, 16384 / blockSize), rate);
        }
}
