// Low bands at high internal rates, soaked through the whole processor: ten
// seconds of a -10 dBFS sine plus noise through one band at a time, for every
// case a host and a test tone found blowing up or going wrong and for the
// corners (each shape at 10 and 40 Hz, Q 0.1 and 40, +-30 dB, 12 and 96 dB/oct,
// 44.1 and 384 kHz at every quality), static and swept hard by the band's
// detector. The output must stay finite, must not grow (its RMS over the last
// second within 1 dB of its RMS over the second second) and must stay below the
// design's own peak gain times the input's peak, plus 12 dB.
//
// Each case runs ten seconds of audio as fast as the processor goes; the tables
// are split by rate and quality so that the test runner spreads them over cores.

#include "tests/core/soak/LowBandSupport.h"

#include <gtest/gtest.h>

using namespace orlix::test;

namespace
{
    constexpr int soakSeconds = 10;
    constexpr int blockSize = 1024;
    constexpr float sineLevel = 0.31622777f;     // -10 dBFS peak
    constexpr float noiseLevel = 0.0547723f;     // uniform noise of -30 dBFS RMS
    constexpr float quietNoiseLevel = 0.0017321f; // uniform noise of -60 dBFS RMS

    struct SoakResult
    {
        bool finite = true;
        long long firstBadSample = -1;
        double rmsSecondSecond = 0.0, rmsLastSecond = 0.0;
        float inputPeak = 0.0f, outputPeak = 0.0f;
    };

    // A steady sine in the band's pass band (1 kHz; a third of the corner for a
    // low-pass; for a band near the limit a fifth of its frequency, or half way from it
    // to half the rate for a high-pass), noise, and for a dynamic band a sine at the
    // band's frequency switched on and off every quarter second, which swings its
    // detector through the whole range. The pattern repeats every half second, so
    // every second of it holds the same signal.
    SoakResult soak (const LowBandCase& c, float noise = noiseLevel)
    {
        DrivenProcessor p;
        setUpLowBand (p, c, 1, blockSize);

        const double rate = c.rate;
        const bool nearLimit = c.band.freq > 0.3 * rate;
        const double sineHz = c.band.type == filterLowPass ? c.band.freq / 3.0
                            : ! nearLimit                  ? 1000.0
                            : c.band.type == filterHighPass ? (c.band.freq + 0.5 * rate) / 2.0
                                                            : c.band.freq / 5.0;
        const bool dynamic = c.band.dynamicRange != 0.0f;
        const auto total = (long long) (rate * soakSeconds);
        const auto second = (long long) rate;

        juce::Random random (1234);
        juce::AudioBuffer<float> block (1, blockSize);
        juce::MidiBuffer midi;
        SoakResult r;
        double sumSecond = 0.0, sumLast = 0.0;

        for (long long start = 0; start < total; start += blockSize)
        {
            const int n = (int) std::min<long long> (blockSize, total - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 1, 0, n);
            auto* x = view.getWritePointer (0);

            for (int i = 0; i < n; ++i)
            {
                const double t = (double) (start + i) / rate;
                float v = sineLevel * (float) std::sin (juce::MathConstants<double>::twoPi * sineHz * t);
                if (dynamic && std::fmod (t, 0.5) < 0.25)
                    v = 0.5f * v + 0.5f * sineLevel * (float) std::sin (juce::MathConstants<double>::twoPi * c.band.freq * t);
                v += noise * (2.0f * random.nextFloat() - 1.0f);
                x[i] = v;
                r.inputPeak = std::max (r.inputPeak, std::abs (v));
            }

            p->processBlock (view, midi);

            for (int i = 0; i < n; ++i)
            {
                const auto y = x[i];
                const auto index = start + i;

                if (! std::isfinite (y))
                {
                    r.finite = false;
                    r.firstBadSample = index;
                    return r;
                }

                r.outputPeak = std::max (r.outputPeak, std::abs (y));
                if (index >= second && index < 2 * second)
                    sumSecond += (double) y * y;
                if (index >= total - second)
                    sumLast += (double) y * y;
            }
        }

        r.rmsSecondSecond = std::sqrt (sumSecond / (double) second);
        r.rmsLastSecond = std::sqrt (sumLast / (double) second);
        return r;
    }

    void expectSoakHolds (const LowBandCase& c, float noise = noiseLevel)
    {
        SCOPED_TRACE (describe (c));
        const auto r = soak (c, noise);

        ASSERT_TRUE (r.finite) << "not finite from second " << (double) r.firstBadSample / c.rate;

        const auto growthDb = 20.0 * std::log10 (r.rmsLastSecond / r.rmsSecondSecond);
        EXPECT_LE (std::abs (growthDb), 1.0) << "RMS " << r.rmsSecondSecond << " in the second second, " << r.rmsLastSecond << " in the last";

        const auto bound = designPeakGain (c.band, c.rate * oversamplingFactorOf (c.quality)) * r.inputPeak * std::pow (10.0, 12.0 / 20.0);
        EXPECT_LT (r.outputPeak, bound) << "input peak " << r.inputPeak;
    }

    // The corners: each shape at 10 and at 40 Hz, narrow and wide, boosting and cutting,
    // the gentlest and the steepest slope.
    std::vector<LowBand> cornerBands()
    {
        return {
            { filterBell, 10.0f, 30.0f, 40.0f, 0 },       { filterBell, 40.0f, -30.0f, 0.1f, 0 },
            { filterLowShelf, 10.0f, -30.0f, 40.0f, 0 },  { filterLowShelf, 40.0f, 30.0f, 0.1f, 0 },
            { filterHighShelf, 10.0f, 30.0f, 40.0f, 0 },  { filterHighShelf, 40.0f, -30.0f, 0.1f, 0 },
            { filterNotch, 10.0f, 0.0f, 40.0f, 0 },       { filterNotch, 40.0f, 0.0f, 0.1f, 0 },
            { filterHighPass, 10.0f, 0.0f, 0.707f, 4 },   { filterHighPass, 40.0f, 0.0f, 0.707f, 0 },
            { filterLowPass, 10.0f, 0.0f, 0.707f, 0 },    { filterLowPass, 40.0f, 0.0f, 0.707f, 4 },
        };
    }

    // Dynamic bells and shelves swept over their whole range by their detectors.
    std::vector<LowBand> dynamicBands()
    {
        return {
            { filterBell, 10.0f, 0.0f, 2.0f, 0, 24.0f },      { filterBell, 40.0f, 6.0f, 0.1f, 0, -24.0f },
            { filterLowShelf, 10.0f, 0.0f, 0.71f, 0, 24.0f }, { filterHighShelf, 20.0f, 0.0f, 1.0f, 0, -24.0f },
        };
    }

    void soakCorners (double rate, int quality)
    {
        for (const auto& band : cornerBands())
            expectSoakHolds ({ rate, quality, band });
        for (const auto& band : dynamicBands())
            expectSoakHolds ({ rate, quality, band });
    }
}

TEST (LowBandSoak, CornersAt44kZeroLatency)   { soakCorners (44100.0, 0); }
TEST (LowBandSoak, CornersAt44kTwoTimes)      { soakCorners (44100.0, 1); }
TEST (LowBandSoak, CornersAt44kFourTimes)     { soakCorners (44100.0, 2); }
TEST (LowBandSoak, CornersAt384kZeroLatency)  { soakCorners (384000.0, 0); }
TEST (LowBandSoak, CornersAt384kTwoTimes)     { soakCorners (384000.0, 1); }
TEST (LowBandSoak, CornersAt384kFourTimes)    { soakCorners (384000.0, 2); }

// The other end of the range, where the delta form's rounding is at its largest: each
// shape close to the limit (0.475 of the rate) at the lowest host rate, narrow and
// wide, boosting and cutting hard. The noise is quieter here: boosted by 30 dB in a
// narrow band it would outweigh the sine, and a narrow band of noise is too uneven
// from one second to the next to measure growth by.
TEST (LowBandSoak, BandsNearTheLimitAt22k)
{
    for (const float freq : { 9000.0f, 10400.0f })
        for (const auto& band : cornerBands())
        {
            auto high = band;
            high.freq = freq;
            expectSoakHolds ({ 22050.0, 0, high }, quietNoiseLevel);
        }
}

// Every case that was measured blowing up or overshooting.
TEST (LowBandSoak, CasesFoundGrowingOrOvershooting)
{
    const LowBandCase cases[] = {
        { 48000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 96000.0, 1, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 96000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 1 } },
        { 96000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 96000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 3 } },
        { 96000.0, 2, { filterHighPass, 10.0f, 0.0f, 0.707f, 4 } },
        { 96000.0, 2, { filterNotch, 20.0f, 0.0f, 2.0f, 0 } },
        { 96000.0, 2, { filterBell, 10.0f, 12.0f, 5.0f, 0 } },
        { 192000.0, 0, { filterHighPass, 10.0f, 0.0f, 0.707f, 2 } },
        { 384000.0, 2, { filterNotch, 80.0f, 0.0f, 40.0f, 0 } },
        { 48000.0, 2, { filterLowShelf, 20.0f, -12.0f, 0.71f, 0 } },
    };

    for (const auto& c : cases)
        expectSoakHolds (c);
}
