// A low band at a high internal rate, as a host runs the built VST3: the case a
// real DAW exported peaking at 3e16 within one second (a high-pass at 10 Hz,
// 48 dB/oct, at 48 kHz with "4x Oversampled"), fed ten seconds of a -10 dBFS sine
// plus noise. The output stays finite, does not grow and stays below the
// design's peak gain (1) times the input's peak, plus 12 dB.

#include "tests/host/HostParameterOrder.h"
#include "tests/host/Vst3TestHost.h"
#include "tests/support/TestHelpers.h"

#include <cmath>

using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

using namespace orlix::test::hostParameters;

TEST_F (Vst3Host, HighPassAt10HzAndFourTimesOversamplingStaysFiniteAndSteady)
{
    ToleratePluginMessageThread tolerance;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    auto p = load (rate, blockSize);
    ASSERT_NE (p, nullptr);

    // Band 1 alone: a high-pass at 10 Hz, 48 dB/oct.
    for (int band = 1; band < 24; ++band)
        p->getParameters()[bandParameter (band, active)]->setValueNotifyingHost (0.0f);
    setByText (*p, active, "On", true);
    setByText (*p, type, "High Pass", true);
    setByText (*p, slope, "48 dB/oct", true);
    setByText (*p, freq, "10", true);
    setQuality (*p, 2);   // "4x Oversampled"

    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);

    const int channels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // The settings reach the plug-in with the first block; the latency it then reports
    // shows that it runs at 4x.
    buffer.clear();
    p->processBlock (buffer, midi);
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return p->getLatencySamples() == 61; })) << p->getLatencySamples();
    juce::Random random (99);
    const auto total = (int) (rate * 10.0);
    const auto second = (int) rate;
    double sumSecond = 0.0, sumLast = 0.0;
    float inputPeak = 0.0f, outputPeak = 0.0f;

    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (start + i) / rate;
            const auto x = 0.31622777f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)
                         + 0.0547723f * (2.0f * random.nextFloat() - 1.0f);
            inputPeak = std::max (inputPeak, std::abs (x));
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, x);
        }

        p->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto y = buffer.getSample (0, i);
            ASSERT_TRUE (std::isfinite (y)) << "at second " << (double) (start + i) / rate;
            outputPeak = std::max (outputPeak, std::abs (y));
            if (start + i >= second && start + i < 2 * second)
                sumSecond += (double) y * y;
            if (start + i >= total - second)
                sumLast += (double) y * y;
        }
    }

    p->releaseResources();

    EXPECT_LE (std::abs (10.0 * std::log10 (sumLast / sumSecond)), 1.0);
    EXPECT_LT (outputPeak, inputPeak * std::pow (10.0f, 12.0f / 20.0f));
    EXPECT_GT (outputPeak, 0.25f);   // the 1 kHz tone passes
}
