// The graph's response curves against the engine: the cached dB values must be
// what the engine's own sections do to the audio.

#include "core/BandFilter.h"
#include "core/ParameterLayout.h"
#include "graph/BandResponseCache.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <complex>

using zentrel::ui::BandResponseCache;
using zentrel::ui::ColumnTrigonometry;

namespace
{
    struct Setting
    {
        int type;
        double freq;
        float gain;
        float q;
        int slope;
        double rate;
    };

    std::string describe (const Setting& s)
    {
        return "type " + std::to_string (s.type) + " f " + std::to_string (s.freq) + " gain " + std::to_string (s.gain)
             + " q " + std::to_string (s.q) + " slope " + std::to_string (s.slope) + " rate " + std::to_string (s.rate);
    }

    // Every shape, every slope of the pass shapes, boosts and cuts, narrow and
    // wide, at two rates, at the given band frequencies.
    std::vector<Setting> allSettings (std::initializer_list<double> bandFrequencies = { 40.0, 1000.0, 15000.0 })
    {
        std::vector<Setting> settings;

        for (double rate : { 44100.0, 96000.0 })
            for (int type = 0; type < 6; ++type)
                for (double freq : bandFrequencies)
                {
                    if (type >= filterHighPass)
                    {
                        for (int slope = 0; slope < 5; ++slope)
                            settings.push_back ({ type, freq, 0.0f, 0.707f, slope, rate });
                        continue;
                    }

                    for (float gain : { -12.0f, 0.0f, 9.0f })
                        for (float q : { 0.3f, 1.0f, 8.0f })
                            settings.push_back ({ type, freq, gain, q, 0, rate });
                }

        return settings;
    }

    std::vector<double> logFrequencies (int count)
    {
        std::vector<double> f ((size_t) count);
        for (int i = 0; i < count; ++i)
            f[(size_t) i] = 10.0 * std::pow (3000.0, (double) i / (count - 1));
        return f;
    }

    BandResponseCache computed (const std::vector<double>& frequencies, const Setting& s)
    {
        BandResponseCache cache;
        cache.resize (frequencies.size());
        cache.update (frequencies, s.type, s.freq, s.gain, s.q, s.slope, s.rate);
        return cache;
    }

    // The engine's cascade (its single-precision sections in the delta form),
    // evaluated as a transfer function in delta = z - 1 on the unit circle.
    double engineCascadeDb (const Setting& s, double frequency)
    {
        BandFilter filter;
        filter.prepare (s.rate, 1.0f);
        designBandCascade (filter, filter.active(), s.type, s.freq, s.gain, s.q, s.slope);

        const auto w = 2.0 * juce::MathConstants<double>::pi * std::min (frequency, s.rate / 2.0) / s.rate;
        const auto half = std::sin (w / 2.0);
        const std::complex<double> delta (-2.0 * half * half, std::sin (w));   // e^jw - 1
        const auto delta2 = delta * delta;
        std::complex<double> h (1.0, 0.0);

        const auto section = [&] (const auto& c)
        {
            return ((double) c.p2 * delta2 + (double) c.p1 * delta + (double) c.p0) / (delta2 + (double) c.q1 * delta + (double) c.q0);
        };

        for (int k = 0; k < filter.active().count; ++k)
            h *= filter.active().precise ? section (filter.active().preciseSections[(size_t) k])
                                         : section (filter.active().sections[(size_t) k]);

        return 20.0 * std::log10 (std::max (std::abs (h), 1.0e-6));
    }
}

TEST (BandResponseCache, MatchesTheEnginesSectionsAnalyticallyForEveryShapeAndSlope)
{
    const auto frequencies = logFrequencies (400);

    // Besides every shape and slope, narrow bands boosted hard at 10 Hz, which the engine
    // runs in double precision (the curve follows those sections, not rounded ones).
    auto settings = allSettings();
    for (double rate : { 96000.0, 768000.0 })
        for (int type : { filterBell, filterLowShelf, filterHighShelf })
            settings.push_back ({ type, 10.0, 24.0f, 40.0f, 0, rate });
    settings.push_back ({ filterHighPass, 10.0, 0.0f, 0.707f, 4, 1536000.0 });

    int precise = 0;
    for (const auto& s : settings)
    {
        BandFilter filter;
        filter.prepare (s.rate, 1.0f);
        designBandCascade (filter, filter.active(), s.type, s.freq, s.gain, s.q, s.slope);
        precise += filter.active().precise ? 1 : 0;
    }
    EXPECT_GE (precise, 5);

    for (const auto& s : settings)
    {
        const auto cache = computed (frequencies, s);
        ASSERT_TRUE (cache.valid);

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            const auto expected = engineCascadeDb (s, frequencies[i]);

            if (expected < -100.0)
                continue;

            ASSERT_NEAR (cache.db[i], expected, 1.0e-3) << describe (s) << " at " << frequencies[i] << " Hz";
        }
    }
}

TEST (BandResponseCache, MatchesTheSpectrumOfAnImpulseThroughTheEnginesBandFilter)
{
    // The delta-form sections follow their design at low bands as closely as
    // at high ones (single-precision sections in the usual direct form would
    // depart from it by 0.1 dB in the pass band of a 40 Hz band at 96 kHz).
    // In stop bands below about -50 dB the rounding of the samples between
    // sections lets the audio depart by more than 0.05 dB, so the comparison
    // keeps to levels above that. The low bands ring for longer and take a
    // longer transform (finer bins, and their ringing decays within it).
    juce::dsp::FFT shortFft (16), longFft (18);

    for (const auto& s : allSettings ({ 20.0, 40.0, 1000.0, 4000.0, 15000.0 }))
    {
        auto& fft = s.freq < 100.0 ? longFft : shortFft;
        const int size = fft.getSize();
        std::vector<float> buffer ((size_t) size * 2);

        BandFilter filter;
        filter.prepare (s.rate, (float) (1.0 / (s.rate * 0.015)));
        designBandCascade (filter, filter.active(), s.type, s.freq, s.gain, s.q, s.slope);
        filter.designed = true;
        filter.bypassed = false;

        std::fill (buffer.begin(), buffer.end(), 0.0f);
        buffer[0] = 1.0f;

        for (int start = 0; start < size; start += 512)
            filter.process (buffer.data() + start, 512, 1.0f, 1.0f);

        fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

        // Every other bin from 10 Hz up to 300 Hz (the low bands' pass band), every 37th
        // above up to just below Nyquist.
        std::vector<double> binFrequencies;
        std::vector<int> bins;
        for (int bin = 1; bin < size / 2; bin += (bin * s.rate / size < 300.0 ? 2 : 37))
        {
            const auto f = bin * s.rate / size;
            if (f >= 10.0)
            {
                bins.push_back (bin);
                binFrequencies.push_back (f);
            }
        }

        const auto cache = computed (binFrequencies, s);
        int compared = 0;

        for (size_t i = 0; i < bins.size(); ++i)
        {
            if (cache.db[i] <= -50.0f)
                continue;

            const auto measured = 20.0 * std::log10 (std::max ((double) buffer[(size_t) bins[i]], 1.0e-12));
            ASSERT_NEAR (cache.db[i], measured, 0.05) << describe (s) << " at " << binFrequencies[i] << " Hz";
            ++compared;
        }

        EXPECT_GT (compared, 10) << describe (s);
    }
}

TEST (BandResponseCache, SharedColumnTrigonometryGivesTheSameValuesBitForBit)
{
    const auto frequencies = logFrequencies (961);
    ColumnTrigonometry trig;

    for (double rate : { 44100.0, 192000.0 })
    {
        trig.prepare (frequencies, rate);

        for (const Setting& s : { Setting { filterBell, 700.0, 6.0f, 2.0f, 0, rate },
                                  Setting { filterLowPass, 9000.0, 0.0f, 1.0f, 4, rate },
                                  Setting { filterNotch, 50.0, 0.0f, 4.0f, 0, rate } })
        {
            BandResponseCache viaTable;
            viaTable.resize (frequencies.size());
            ASSERT_TRUE (viaTable.update (frequencies, trig, s.type, s.freq, s.gain, s.q, s.slope, s.rate));
            EXPECT_EQ (viaTable.db, computed (frequencies, s).db) << describe (s);
        }
    }
}

TEST (BandResponseCache, RecomputesOnlyWhenAnInputChanges)
{
    const auto frequencies = logFrequencies (200);
    BandResponseCache cache;
    cache.resize (frequencies.size());

    EXPECT_TRUE (cache.update (frequencies, filterBell, 1000.0, 3.0f, 1.0f, 0, 48000.0));
    EXPECT_FALSE (cache.update (frequencies, filterBell, 1000.0, 3.0f, 1.0f, 0, 48000.0));

    struct Change { const char* what; int type; double freq; float gain; float q; int slope; double rate; };
    const Change changes[] {
        { "type",  filterLowShelf, 1000.0, 3.0f, 1.0f, 0, 48000.0 },
        { "freq",  filterBell, 1000.5, 3.0f, 1.0f, 0, 48000.0 },
        { "gain",  filterBell, 1000.0, 3.05f, 1.0f, 0, 48000.0 },
        { "q",     filterBell, 1000.0, 3.0f, 1.01f, 0, 48000.0 },
        { "slope", filterBell, 1000.0, 3.0f, 1.0f, 2, 48000.0 },
        { "rate",  filterBell, 1000.0, 3.0f, 1.0f, 0, 96000.0 },
    };

    for (const auto& c : changes)
    {
        cache.update (frequencies, filterBell, 1000.0, 3.0f, 1.0f, 0, 48000.0);
        EXPECT_TRUE (cache.update (frequencies, c.type, c.freq, c.gain, c.q, c.slope, c.rate)) << c.what;
        EXPECT_FALSE (cache.update (frequencies, c.type, c.freq, c.gain, c.q, c.slope, c.rate)) << c.what;
    }

    // A grid of another size changes nothing until the cache follows it.
    const auto wider = logFrequencies (300);
    EXPECT_FALSE (cache.update (wider, filterNotch, 200.0, 0.0f, 2.0f, 0, 48000.0));
    EXPECT_EQ (cache.type, filterBell);
    cache.resize (wider.size());
    EXPECT_FALSE (cache.valid);
    EXPECT_TRUE (cache.update (wider, filterNotch, 200.0, 0.0f, 2.0f, 0, 48000.0));
}

TEST (BandResponseCache, PassShapesUseTheSectionCountOfTheirSlopeAndAnOutOfRangeSlopeAsTheSteepest)
{
    const std::vector<double> oneOctaveAbove { 2000.0 };
    const auto lowPassAt = [&] (int slope)
    {
        BandResponseCache cache;
        cache.resize (1);
        cache.update (oneOctaveAbove, filterLowPass, 1000.0, 0.0f, 0.707f, slope, 48000.0);
        return cache.db[0];
    };

    // An octave above the corner each step of slope cuts deeper; slope
    // indices outside 0..4 act as the nearest one.
    EXPECT_GT (lowPassAt (0), lowPassAt (1));
    EXPECT_GT (lowPassAt (1), lowPassAt (2));
    EXPECT_GT (lowPassAt (3), lowPassAt (4));
    EXPECT_EQ (lowPassAt (7), lowPassAt (4));
    EXPECT_EQ (lowPassAt (-3), lowPassAt (0));
}
