// The magnitude response of low bands measured through the whole processor (an
// impulse, then its spectrum) against the exact design (double precision
// throughout) of the same band: within 0.05 dB wherever the design lies above
// -40 dB, at 2x and 4x and at 48 kHz zero latency, for the cases measured going
// wrong and for the corners of the soak. The oversamplers' own response is taken
// out by dividing by the spectrum of the same impulse through a flat processor.

#include "tests/core/soak/LowBandSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <map>

using namespace orlix::test;

namespace
{
    constexpr int blockSize = 1024;

    // The slowest decay among the design's poles, in samples of the internal rate.
    double slowestDecaySamples (const LowBand& b, double internalRate)
    {
        double slowest = 1.0;

        for (int k = 0; k < bandSectionCount (b.type, b.slope); ++k)
        {
            const auto d = designBandSectionExact (b.type, b.freq, b.gain, b.q, b.slope, k, internalRate);
            const double a1 = d[4] / d[3], a2 = d[5] / d[3];
            const double discriminant = a1 * a1 - 4.0 * a2;
            const double radius = discriminant < 0.0 ? std::sqrt (a2)
                                                     : std::max (std::abs (-a1 + std::sqrt (discriminant)), std::abs (-a1 - std::sqrt (discriminant))) / 2.0;
            slowest = std::max (slowest, -1.0 / std::log (radius));
        }

        return slowest;
    }

    // The processor's response to a unit impulse (after a tenth of a second of silence,
    // which lets the start-up ramps settle), `length` samples of it.
    std::vector<float> impulseResponse (const LowBandCase& c, bool flat, int length)
    {
        DrivenProcessor p;
        setUpLowBand (p, c, 1, blockSize);
        if (flat)
            p.setBand (0, "active", 0.0f);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (1, blockSize);

        for (int done = 0; done < (int) (c.rate * 0.1); done += blockSize)
        {
            block.clear();
            p->processBlock (block, midi);
        }

        std::vector<float> response ((size_t) length, 0.0f);
        response[0] = 1.0f;

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> view (std::array<float*, 1> { response.data() + start }.data(), 1, 0,
                                           std::min (blockSize, length - start));
            p->processBlock (view, midi);
        }

        return response;
    }

    std::vector<float> magnitudes (std::vector<float> response)
    {
        const int order = juce::roundToInt (std::log2 ((double) response.size()));
        response.resize (response.size() * 2, 0.0f);
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (response.data(), true);
        return response;
    }

    // Flat responses are the same for every band: kept per rate, quality and length.
    const std::vector<float>& flatMagnitudes (const LowBandCase& c, int length)
    {
        static std::map<std::tuple<int, int, int>, std::vector<float>> kept;
        auto& m = kept[{ (int) c.rate, c.quality, length }];
        if (m.empty())
            m = magnitudes (impulseResponse (c, true, length));
        return m;
    }

    void expectResponseMatchesDesign (const LowBandCase& c)
    {
        SCOPED_TRACE (describe (c));
        const int factor = oversamplingFactorOf (c.quality);
        const double internalRate = c.rate * factor;

        // Long enough for the band's ringing to decay by some 100 dB, and at least two
        // seconds (bins of half a hertz at most), capped at 2^22 samples.
        const double decay = slowestDecaySamples (c.band, internalRate) / factor;
        const int length = (int) juce::nextPowerOfTwo (juce::jlimit ((int) (2.0 * c.rate), 1 << 22, (int) (12.0 * decay) + (1 << 14)));

        const auto measured = magnitudes (impulseResponse (c, false, length));
        const auto& flat = flatMagnitudes (c, length);

        // Every bin up to sixteen times the band's frequency (at most 4000 of them), then
        // 400 bins spread logarithmically up to 0.4 times the host rate.
        std::vector<int> bins;
        const double binHz = c.rate / length;
        const int denseEnd = (int) (16.0 * c.band.freq / binHz);
        for (int bin = 1; bin <= denseEnd; bin += std::max (1, denseEnd / 4000))
            bins.push_back (bin);
        for (int i = 0; i <= 400; ++i)
            bins.push_back (std::max (denseEnd + 1, (int) (denseEnd * std::pow (0.4 * c.rate / binHz / denseEnd, i / 400.0))));

        int compared = 0;
        double worst = 0.0, worstAt = 0.0;

        for (const int bin : bins)
        {
            const double f = bin * binHz;
            const double designDb = 20.0 * std::log10 (exactBandMagnitude (c.band, c.band.gain, internalRate, f));
            if (designDb <= -40.0 || f > 0.4 * c.rate)
                continue;

            const double measuredDb = 20.0 * std::log10 ((double) measured[(size_t) bin] / (double) flat[(size_t) bin]);
            if (std::abs (measuredDb - designDb) > worst)
            {
                worst = std::abs (measuredDb - designDb);
                worstAt = f;
            }
            ++compared;
        }

        EXPECT_GT (compared, 100);
        EXPECT_LE (worst, 0.05) << "at " << worstAt << " Hz";
    }

    // The soak's corners, the bells cutting where narrow and boosting where wide.
    std::vector<LowBand> cornerBands()
    {
        return {
            { filterBell, 10.0f, -30.0f, 40.0f, 0 },      { filterBell, 40.0f, 30.0f, 0.1f, 0 },
            { filterLowShelf, 10.0f, -30.0f, 40.0f, 0 },  { filterLowShelf, 40.0f, 30.0f, 0.1f, 0 },
            { filterHighShelf, 10.0f, 30.0f, 40.0f, 0 },  { filterHighShelf, 40.0f, -30.0f, 0.1f, 0 },
            { filterNotch, 10.0f, 0.0f, 40.0f, 0 },       { filterNotch, 40.0f, 0.0f, 0.1f, 0 },
            { filterHighPass, 10.0f, 0.0f, 0.707f, 4 },   { filterHighPass, 40.0f, 0.0f, 0.707f, 0 },
            { filterLowPass, 10.0f, 0.0f, 0.707f, 0 },    { filterLowPass, 40.0f, 0.0f, 0.707f, 4 },
            { filterLowShelf, 20.0f, -12.0f, 0.71f, 0 },
        };
    }

    void expectCornersMatch (double rate, int quality)
    {
        for (const auto& band : cornerBands())
            expectResponseMatchesDesign ({ rate, quality, band });

        // A narrow bell boosted by 30 dB at 10 Hz rings for 7 s per neper (its poles' Q is
        // 224): at the lower rates its whole ringing fits a transform of 2^22 samples.
        if (rate < 100000.0)
            expectResponseMatchesDesign ({ rate, quality, { filterBell, 10.0f, 30.0f, 40.0f, 0 } });
    }
}

TEST (LowBandResponse, CornersAt48kZeroLatency)   { expectCornersMatch (48000.0, 0); }
TEST (LowBandResponse, CornersAt44kTwoTimes)      { expectCornersMatch (44100.0, 1); }
TEST (LowBandResponse, CornersAt44kFourTimes)     { expectCornersMatch (44100.0, 2); }
TEST (LowBandResponse, CornersAt384kTwoTimes)     { expectCornersMatch (384000.0, 1); }
TEST (LowBandResponse, CornersAt384kFourTimes)    { expectCornersMatch (384000.0, 2); }

TEST (LowBandResponse, CasesFoundGrowingOrOvershooting)
{
    const LowBandCase cases[] = {
        { 48000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 48000.0, 2, { filterLowShelf, 20.0f, -12.0f, 0.71f, 0 } },
        { 96000.0, 1, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 96000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 1 } },
        { 96000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 4 } },
        { 96000.0, 2, { filterNotch, 20.0f, 0.0f, 2.0f, 0 } },
        { 96000.0, 2, { filterBell, 10.0f, 12.0f, 5.0f, 0 } },
        { 192000.0, 0, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 384000.0, 2, { filterNotch, 80.0f, 0.0f, 40.0f, 0 } },
    };

    for (const auto& c : cases)
        expectResponseMatchesDesign (c);
}
