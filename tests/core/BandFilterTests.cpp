// Band section design (magnitudes against independent references, clamps, finite
// designs) and BandFilter's paths: full wet, switch crossfade, ramped mix,
// coefficient interpolation, flushing and bypass.

#include "core/BandFilter.h"
#include "core/ParameterLayout.h"
#include "core/SectionChain.h"
#include "tests/core/EqTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstdint>

using namespace eqtest;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Bilinear Butterworth of order 2n with its corner at fc.
    double butterworthDb (bool highPass, int order, double fc, double f, double rate)
    {
        // Bilinear prewarping: the analog ratio is tan(pi f / rate) over tan(pi fc / rate), and
        // |H|^2 = 1 / (1 + x^(2 order)). At f = fc the ratio is 1 for any order, giving -10 log10
        // 2 = -3.0103 dB. A high-pass uses the reciprocal ratio, so it mirrors the low-pass around
        // the corner.
        const double ratio = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
        const double x = highPass ? 1.0 / ratio : ratio;
        return -10.0 * std::log10 (1.0 + std::pow (x, 2.0 * order));
    }

    bool sameDesign (const SectionDesign& a, const SectionDesign& b)
    {
        // Compares the whole design byte for byte, not by value, so +0 and -0 coefficients count
        // as different designs.
        return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
    }

    bool allFinite (const SectionDesign& d)
    {
        // A design is rejected as soon as any of its coefficients is a NaN or an infinity.
        for (auto c : d)
            if (! std::isfinite (c))
                return false;
        return true;
    }

    BandFilter designedFilter (int type, double freq, float gainDb, float q, int slope, double rate = 48000.0)
    {
        // Returns a filter ready to process with its active cascade designed. The second prepare
        // argument is one over 15 ms of samples; at 48 kHz that is 1/720, as the crossfade test
        // checks.
        BandFilter f;
        f.prepare (rate, (float) (1.0 / (rate * 0.015)));
        designBandCascade (f, f.active(), type, freq, gainDb, q, slope);
        // Both flags are set by hand because designBandCascade only fills in coefficients; process
        // needs a designed, unbypassed filter before it filters anything.
        f.designed = true;
        f.bypassed = false;
        return f;
    }
}

TEST (BandSectionDesign, PassShapesAreButterworthAtEverySlope)
{
    const double rate = 48000.0;

    for (int type : { (int) filterHighPass, (int) filterLowPass })
        for (int slope = 0; slope < 5; ++slope)
            for (double fc : { 50.0, 1000.0, 12000.0 })
            {
                // Each section is a second-order stage, so the Butterworth reference gets twice
                // the section count as its order.
                const int order = 2 * bandSectionCount (type, slope);
                SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope << " fc " << fc);

                // Every pass shape at every slope must cross -3.01 dB at its corner, as a
                // Butterworth does.
                EXPECT_NEAR (bandMagnitudeDb (type, fc, 0.0f, 0.707f, slope, fc, rate), -3.0103, 0.01);

                for (double f : { fc / 4.0, fc / 1.5, fc * 1.5, fc * 1.9 })
                {
                    // Points at or above half the rate are skipped, since the bilinear reference
                    // is only defined below it.
                    if (f >= rate * 0.5)
                        continue;
                    const double expected = butterworthDb (type == filterHighPass, order, fc, f, rate);
                    // Single-precision coefficients drift a little for corners far below the rate.
                    const double tolerance = (fc < 100.0 ? 0.05 : 0.02) + 0.0015 * std::abs (expected);
                    // Deep in the stopband the relative error of single-precision coefficients
                    // grows, so only points above -80 dB are compared.
                    if (expected > -80.0)
                        EXPECT_NEAR (bandMagnitudeDb (type, fc, 0.0f, 0.707f, slope, f, rate), expected, tolerance) << "at " << f;
                }
            }
}

TEST (BandSectionDesign, PassShapesIgnoreGainAndQ)
{
    // High-pass at slope 0, section 0, used as the reference for every gain and Q below.
    const auto reference = designBandSection (filterHighPass, 1000.0, 0.0f, 0.707f, 0, 0, 48000.0);

    for (float g : { -30.0f, 0.0f, 12.0f })
        for (float q : { 0.1f, 3.0f, 40.0f })
            EXPECT_TRUE (sameDesign (designBandSection (filterHighPass, 1000.0, g, q, 0, 0, 48000.0), reference));

    // One section at slope 0: Q 0.7071, i.e. -3.01 dB at the corner.
    EXPECT_NEAR (bandMagnitudeDb (filterHighPass, 1000.0, 0.0f, 0.707f, 0, 1000.0, 48000.0), -3.0103, 0.005);
}

TEST (BandSectionDesign, LowPassSectionQsAt48DbPerOctave)
{
    const double rate = 48000.0, fc = 1000.0;
    // u is the prewarped cotangent of the corner, the same u the section Qs are recovered from
    // below.
    const double u = 1.0 / std::tan (pi * fc / rate);
    // Qs of the four second-order stages of an eighth-order Butterworth, from broadest to most
    // resonant.
    const double expected[] = { 0.5098, 0.6013, 0.9000, 2.5629 };

    ASSERT_EQ (bandSectionCount (filterLowPass, 2), 4);

    for (int k = 0; k < 4; ++k)
    {
        // normalised divides through by a0, so a2 below is the normalised denominator coefficient
        // the derivation relies on.
        const auto s = normalised (designBandSection (filterLowPass, fc, 0.0f, 1.0f, 2, k, rate));
        // From a2 = v (1 - u/Q + u^2) and 1 + a2 = 2 v (1 + u^2).
        const double a2 = s.directCoefficients().a2;
        // Since the normalised a0 is 1, 1 - a2 = 2 v u / Q, so this ratio equals u / (Q (1 +
        // u^2)).
        const double ratio = (1.0 - a2) / (1.0 + a2);
        // Solving that ratio for Q recovers the section's Q, which must match the Butterworth
        // table to 2e-3.
        EXPECT_NEAR (u / (ratio * (1.0 + u * u)), expected[k], 2e-3) << "section " << k;
    }
}

TEST (BandSectionDesign, ClampsSlopeSectionFrequencyAndQ)
{
    const double rate = 48000.0;

    // At slope 4 a pass shape runs eight sections; larger slopes give the same count, and negative
    // slopes give one section.
    EXPECT_EQ (bandSectionCount (filterLowPass, 4), 8);
    EXPECT_EQ (bandSectionCount (filterLowPass, 7), 8);
    EXPECT_EQ (bandSectionCount (filterLowPass, -1), 1);
    // A bell never cascades, whatever its slope.
    EXPECT_EQ (bandSectionCount (filterBell, 4), 1);

    // Slope 7 must design every one of the eight sections exactly as slope 4 does, not only give
    // the same count.
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE (sameDesign (designBandSection (filterLowPass, 500.0, 0, 1, 7, k, rate),
                                 designBandSection (filterLowPass, 500.0, 0, 1, 4, k, rate)));

    EXPECT_TRUE (sameDesign (designBandSection (filterLowPass, 500.0, 0, 1, -1, 0, rate),
                             designBandSection (filterLowPass, 500.0, 0, 1, 0, 0, rate)));

    // Section index beyond the count designs the last section; negative designs section 0.
    EXPECT_TRUE (sameDesign (designBandSection (filterHighPass, 500.0, 0, 1, 1, 9, rate),
                             designBandSection (filterHighPass, 500.0, 0, 1, 1, 1, rate)));
    EXPECT_TRUE (sameDesign (designBandSection (filterHighPass, 500.0, 0, 1, 1, -3, rate),
                             designBandSection (filterHighPass, 500.0, 0, 1, 1, 0, rate)));
    // One-section shapes give the same section for any index.
    EXPECT_TRUE (sameDesign (designBandSection (filterBell, 500.0, 6, 1, 0, 5, rate),
                             designBandSection (filterBell, 500.0, 6, 1, 0, 0, rate)));

    // 5 Hz and 10 Hz give the same bell, so both sit at or below the lowest frequency the design
    // accepts.
    EXPECT_TRUE (sameDesign (designBandSection (filterBell, 5.0, 6, 1, 0, 0, rate),
                             designBandSection (filterBell, 10.0, 6, 1, 0, 0, rate)));
    // 20947.5 Hz is 0.475 of 44.1 kHz; 30 kHz must design the same low-pass as that frequency.
    EXPECT_TRUE (sameDesign (designBandSection (filterLowPass, 30000.0, 0, 1, 0, 0, 44100.0),
                             designBandSection (filterLowPass, 20947.5, 0, 1, 0, 0, 44100.0)));

    // A Q of 0.01 designs as 0.1, and a Q of 100 below designs as 40.
    EXPECT_TRUE (sameDesign (designBandSection (filterBell, 1000.0, 6, 0.01f, 0, 0, rate),
                             designBandSection (filterBell, 1000.0, 6, 0.1f, 0, 0, rate)));
    EXPECT_TRUE (sameDesign (designBandSection (filterBell, 1000.0, 6, 100.0f, 0, 0, rate),
                             designBandSection (filterBell, 1000.0, 6, 40.0f, 0, 0, rate)));

    // Unknown shapes below 4 or above 5 design a bell.
    EXPECT_TRUE (sameDesign (designBandSection (9, 800.0, 3, 2, 0, 0, rate),
                             designBandSection (filterBell, 800.0, 3, 2, 0, 0, rate)));
}

TEST (BandSectionDesign, GainShapesHitTheirGains)
{
    const double rate = 48000.0;

    // Each bell must reach its gain within 1e-3 dB at its centre, for broad and narrow Qs, boosts
    // and cuts alike.
    for (float gain : { -24.0f, -6.0f, 3.0f, 18.0f })
        for (float q : { 0.3f, 1.0f, 8.0f })
            EXPECT_NEAR (bandMagnitudeDb (filterBell, 1000.0, gain, q, 0, 1000.0, rate), gain, 1e-3);

    for (float gain : { -12.0f, 9.0f })
    {
        // Shelf plateaus well away from the corner, unity on the other side.
        EXPECT_NEAR (bandMagnitudeDb (filterLowShelf, 2000.0, gain, 0.707f, 0, 20.0, rate), gain, 0.02);
        EXPECT_NEAR (bandMagnitudeDb (filterLowShelf, 2000.0, gain, 0.707f, 0, 20000.0, rate), 0.0, 0.05);
        EXPECT_NEAR (bandMagnitudeDb (filterHighShelf, 500.0, gain, 0.707f, 0, 20000.0, rate), gain, 0.05);
        EXPECT_NEAR (bandMagnitudeDb (filterHighShelf, 500.0, gain, 0.707f, 0, 20.0, rate), 0.0, 0.02);
        // Half the gain at the corner.
        EXPECT_NEAR (bandMagnitudeDb (filterLowShelf, 2000.0, gain, 0.707f, 0, 2000.0, rate), gain * 0.5, 0.05);
    }

    // The notch ignores the gain, goes deep at its centre and leaves the far bands alone.
    EXPECT_TRUE (sameDesign (designBandSection (filterNotch, 1000.0, 12, 4, 0, 0, rate),
                             designBandSection (filterNotch, 1000.0, -12, 4, 0, 0, rate)));
    // At its centre the notch falls below -60 dB; a decade below, at 100 Hz, it stays within 0.01
    // dB of unity.
    EXPECT_LT (bandMagnitudeDb (filterNotch, 1000.0, 0, 4, 0, 1000.0, rate), -60.0);
    EXPECT_NEAR (bandMagnitudeDb (filterNotch, 1000.0, 0, 4, 0, 100.0, rate), 0.0, 0.01);
}

TEST (BandSectionDesign, EveryDesignIsFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (int type = 0; type < 6; ++type)
    {
        // Gains far below -100 dB, huge boosts, NaN and both infinities must all yield finite
        // coefficients, for every shape.
        for (float gain : { -100.0f, -150.0f, -1.0e6f, nan, -inf, inf, 1.0e6f })
            EXPECT_TRUE (allFinite (designBandSection (type, 1000.0, gain, 1.0f, 2, 1, 48000.0))) << type << " " << gain;

        // NaN, infinite, negative and zero Qs must also design finite sections.
        for (float q : { nan, inf, -1.0f, 0.0f })
            EXPECT_TRUE (allFinite (designBandSection (type, 1000.0, 6.0f, q, 2, 1, 48000.0))) << type << " q " << q;

        for (double f : { (double) nan, (double) inf, -50.0, 0.0 })
            EXPECT_TRUE (allFinite (designBandSection (type, f, 6.0f, 1.0f, 2, 1, 48000.0))) << type << " f " << f;

        // A zero, negative or NaN sample rate must still give finite coefficients rather than
        // divide through to NaN.
        for (double rate : { 0.0, -1.0, (double) nan })
            EXPECT_TRUE (allFinite (designBandSection (type, 1000.0, 6.0f, 1.0f, 2, 1, rate))) << type << " rate " << rate;
    }

    // A bell at or below -100 dB is a -100 dB bell, continuous with the range above.
    EXPECT_TRUE (sameDesign (designBandSection (filterBell, 1000.0, -100.0f, 1, 0, 0, 48000.0),
                             designBandSection (filterBell, 1000.0, nan, 1, 0, 0, 48000.0)));
    // At its centre the -100 dB bell really reaches -100 dB, and -99 dB reaches -99 dB, so the
    // floor has no step.
    EXPECT_NEAR (bandMagnitudeDb (filterBell, 1000.0, -100.0f, 1.0f, 0, 1000.0, 48000.0), -100.0, 0.1);
    EXPECT_NEAR (bandMagnitudeDb (filterBell, 1000.0, -99.0f, 1.0f, 0, 1000.0, 48000.0), -99.0, 0.1);
}

TEST (BandSectionDesign, NormalisingByZeroA0GivesZeroCoefficients)
{
    BiquadSection s;
    s.w1 = 0.25f;
    // The design is ordered b0, b1, b2, a0, a1, a2, so the fourth value is a zero a0.
    s.setCoefficients (SectionDesign { 1.0f, 2.0f, 3.0f, 0.0f, 4.0f, 5.0f });
    const auto c = s.directCoefficients();
    // With a0 zero every normalised coefficient must be exactly zero, not infinite or NaN.
    EXPECT_EQ (c.b0, 0.0); EXPECT_EQ (c.b1, 0.0); EXPECT_EQ (c.b2, 0.0);
    EXPECT_EQ (c.a1, 0.0); EXPECT_EQ (c.a2, 0.0);
    // Setting coefficients leaves the section's state untouched.
    EXPECT_EQ (s.w1, 0.25f);
    // With all-zero coefficients the input drops out, and only the stored state of 0.25 is output.
    EXPECT_EQ (s.processSample (1.0f), 0.25f); // only its state comes out
}

namespace
{
    // |H| in dB of the exact design (double precision throughout) at f.
    double exactBandDb (int type, double freq, float gain, float q, int slope, double f, double rate)
    {
        // z1 is e^(-j 2 pi f / rate), the delay operator evaluated on the unit circle at f.
        const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        std::complex<double> h (1.0, 0.0);
        // The cascade response is the product of each section's transfer function, using the
        // double-precision design.
        for (int k = 0; k < bandSectionCount (type, slope); ++k)
        {
            const auto d = designBandSectionExact (type, freq, gain, q, slope, k, rate);
            // The exact design is not normalised, so a0 stays in the denominator.
            h *= (d[0] + d[1] * z1 + d[2] * z1 * z1) / (d[3] + d[4] * z1 + d[5] * z1 * z1);
        }
        return 20.0 * std::log10 (std::abs (h));
    }

    // |H| in dB of the sections a cascade runs (of its precision) at f.
    double runningBandDb (const SectionCascade& c, double f, double rate)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        std::complex<double> h (1.0, 0.0);
        for (int k = 0; k < c.count; ++k)
        {
            // Reads whichever copy the cascade really runs: the double-precision sections when it
            // chose them, otherwise the single-precision ones.
            const auto d = c.precise ? c.preciseSections[(size_t) k].directCoefficients() : c.sections[(size_t) k].directCoefficients();
            // directCoefficients are already normalised, so the denominator's leading term is 1.
            h *= (d.b0 + d.b1 * z1 + d.b2 * z1 * z1) / (1.0 + d.a1 * z1 + d.a2 * z1 * z1);
        }
        return 20.0 * std::log10 (std::abs (h));
    }
}

// The sections as the engine holds them (the delta form in single precision, or double
// precision where a pole decays too slowly) follow the exact design to within 0.005 dB
// wherever it lies above -40 dB: every shape, narrow and wide, boosting and cutting hard,
// from 10 Hz at 384 kHz x 4 up to the limit near half the rate.
TEST (BandSectionDesign, SectionsHoldTheExactDesignFromTheLowestFrequencyToTheLimit)
{
    // 1536000 is four times 384 kHz. Each rate lists corners from 10 Hz up to near its limit.
    struct Rate { double rate; std::vector<double> frequencies; };
    const Rate rates[] { { 1536000.0, { 10.0, 40.0, 1000.0, 30000.0 } }, { 44100.0, { 10.0, 100.0, 2000.0, 12000.0, 20000.0 } } };

    for (const auto& r : rates)
        for (const double freq : r.frequencies)
            for (int type = 0; type < 6; ++type)
                for (const float q : { 0.1f, 0.707f, 5.0f, 40.0f })
                    for (const float gain : { -30.0f, -6.0f, 6.0f, 30.0f })
                    {
                        // Pass shapes compare as greater than or equal to filterHighPass in the
                        // type numbering used here.
                        const bool pass = type >= filterHighPass;
                        // Pass shapes ignore gain and Q, and the notch ignores gain, so each runs
                        // one combination instead of repeating identical designs.
                        if ((pass && (q != 0.707f || gain != 6.0f)) || (type == filterNotch && gain != 6.0f))
                            continue;

                        // Only pass shapes cascade, so only they loop over slopes.
                        for (int slope = 0; slope < (pass ? 5 : 1); ++slope)
                        {
                            SectionCascade cascade;
                            designBandCascade (cascade, type, freq, gain, q, slope, r.rate);

                            double worst = 0.0;
                            for (int i = 0; i <= 600; ++i)
                            {
                                // 601 log-spaced points from freq / 100 (i = 0) through freq (i =
                                // 300) to freq * 100 (i = 600). Points above that are capped just
                                // below half the rate.
                                const double f = std::min (freq * std::pow (100.0, (i - 300) / 300.0), r.rate * 0.4999);
                                const double exact = exactBandDb (type, freq, gain, q, slope, f, r.rate);
                                // Errors are only judged where the exact response is above -40 dB,
                                // where a dB difference is meaningful.
                                if (exact > -40.0)
                                    worst = std::max (worst, std::abs (runningBandDb (cascade, f, r.rate) - exact));
                            }

                            EXPECT_LT (worst, 0.005) << "type " << type << " at " << freq << " Hz, Q " << q << ", " << gain
                                                      << " dB, slope " << slope << ", rate " << r.rate
                                                      << (cascade.precise ? " (double precision)" : "");
                        }
                    }
}

// A band low against the rate, run in single precision in the delta form: a 10 Hz tone
// through a 10 Hz high-pass at 384 kHz comes out at the design's gain, to 0.01 dB (the
// direct form lost its poles here and the section drifted without bound).
TEST (BandFilterProcess, LowBandHoldsItsGainInSinglePrecisionAtAHighRate)
{
    const double rate = 384000.0;
    for (int slope : { 0, 2, 4 })
    {
        auto filter = designedFilter (filterHighPass, 10.0, 0.0f, 0.707f, slope, rate);
        // The slow 10 Hz pole at 384 kHz must still run on the single-precision path, or this test
        // would check the wrong path.
        ASSERT_FALSE (filter.active().precise);

        // Two seconds to settle, then four periods measured.
        const int period = (int) rate / 10;
        std::vector<float> block (512);
        double sum = 0.0;
        // Three seconds is 1152000 samples, exactly 2250 blocks of 512.
        for (int start = 0; start < (int) (3.0 * rate); start += 512)
        {
            for (int i = 0; i < 512; ++i)
                block[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 10.0 * (start + i) / rate);
            filter.process (block.data(), 512, 1.0f, 1.0f);
            // The last four periods start at 1152000 - 153600 = 998400, which is block 1950
            // exactly. The sum therefore covers exactly four whole periods.
            if (start >= (int) (3.0 * rate) - 4 * period)
                for (float y : block)
                    sum += (double) y * y;
        }

        // RMS of the output over the RMS of the 0.5-amplitude sine, 0.5 / sqrt 2, in dB.
        const double gainDb = 20.0 * std::log10 (std::sqrt (sum / (4.0 * period)) / (0.5 / std::sqrt (2.0)));
        EXPECT_NEAR (gainDb, exactBandDb (filterHighPass, 10.0, 0.0f, 0.707f, slope, 10.0, rate), 0.01) << "slope " << slope;
    }
}

TEST (BandFilterProcess, ImpulseSpectrumMatchesTheDesign)
{
    // 2^14 = 16384-point transform. Bins are about 2.93 Hz apart at 48 kHz, so bin 341 sits near
    // 999 Hz.
    constexpr int order = 14, size = 1 << order;
    const double rate = 48000.0;

    struct Case { int type; double freq; float gain; float q; int slope; };
    for (const auto& c : { Case { filterBell, 1000.0, 9.0f, 2.0f, 0 }, Case { filterLowShelf, 200.0, -8.0f, 0.707f, 0 },
                           Case { filterHighPass, 300.0, 0.0f, 1.0f, 2 }, Case { filterLowPass, 5000.0, 0.0f, 1.0f, 4 },
                           Case { filterNotch, 2000.0, 0.0f, 3.0f, 0 } })
    {
        auto filter = designedFilter (c.type, c.freq, c.gain, c.q, c.slope, rate);
        // The frequency-only JUCE transform works in place on twice the transform size, so the
        // buffer is doubled and zero-padded.
        std::vector<float> data (2 * size, 0.0f);
        data[0] = 1.0f;

        // Only the first 16384 samples of the impulse response are filtered; the samples after
        // them are left as padding.
        for (int start = 0; start < size; start += 512)
            filter.process (data.data() + start, 512, 1.0f, 1.0f);

        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data());

        for (int bin : { 40, 100, 341, 700, 1500, 3000, 6000 })
        {
            const double f = bin * rate / size;
            const double expected = bandMagnitudeDb (c.type, c.freq, c.gain, c.q, c.slope, f, rate);
            // Bins below -70 dB are skipped, where truncating the impulse response and float noise
            // dominate.
            if (expected > -70.0)
                EXPECT_NEAR (20.0 * std::log10 (data[(size_t) bin]), expected, 0.05 + 0.002 * std::abs (expected)) << "type " << c.type << " at " << f;
        }
    }
}

TEST (BandFilterProcess, RampedMixKeepsStatesAndEndsFullyFiltered)
{
    const auto input = noise (32, 3);
    auto wet = designedFilter (filterBell, 1000.0, 12.0f, 1.0f, 0);
    // Three copies of one filter start from identical states, so their outputs can be compared
    // sample by sample.
    auto silent = wet;
    auto ramp = wet;

    std::vector<float> wetOut = input, silentOut = input, rampOut = input;
    wet.process (wetOut.data(), 32, 1.0f, 1.0f);
    silent.process (silentOut.data(), 32, 0.0f, 0.0f);
    ramp.process (rampOut.data(), 32, 0.0f, 1.0f);

    // A mix of zero returns the dry input bit for bit, yet the states advance exactly as in the
    // fully wet filter.
    EXPECT_TRUE (bitIdentical (silentOut.data(), input.data(), 32));
    EXPECT_EQ (silent.active().sections[0].w1, wet.active().sections[0].w1);
    EXPECT_EQ (silent.active().sections[0].w2, wet.active().sections[0].w2);
    // The ramp reaches full wet on the last sample of the block.
    EXPECT_EQ (rampOut[31], wetOut[31]);

    for (int i = 0; i < 31; ++i)
    {
        // The wet weight of sample i is (i + 1) / 32, so it is 1/32 on the first sample and 1 on
        // the last.
        const float w = (float) (i + 1) / 32.0f;
        EXPECT_NEAR (rampOut[(size_t) i], input[(size_t) i] + (wetOut[(size_t) i] - input[(size_t) i]) * w, 1e-6f);
    }
}

TEST (BandFilterProcess, SwitchCrossfadeHearsTheOldCascadeFor15Ms)
{
    const double rate = 48000.0;
    auto filter = designedFilter (filterBell, 1000.0, 12.0f, 1.0f, 0, rate);
    // 15 ms at 48 kHz is 720 samples.
    EXPECT_FLOAT_EQ (filter.switchFadeStep, 1.0f / 720.0f);

    // Switch to a notch the way the engine does: design into the other cascade and fade to it.
    auto& next = filter.inactive();
    // Steps for switching: design into the inactive cascade, clear its states, flip the active
    // index, then restart the fade. Without the cleared states the new cascade would start from
    // stale history.
    designBandCascade (filter, next, filterNotch, 1000.0, 0.0f, 1.0f, 0);
    next.clearStates();
    filter.activeCascade = 1 - filter.activeCascade;
    filter.switchFade = 0.0f;

    // Single-section references running from zero state: the old bell and the new notch, as exact
    // designs.
    auto oldRef = plainFrom (designBandSectionExact (filterBell, 1000.0, 12.0f, 1.0f, 0, 0, rate));
    auto newRef = plainFrom (designBandSectionExact (filterNotch, 1000.0, 0.0f, 1.0f, 0, 0, rate));

    const auto input = noise (1024, 5);
    auto out = input;
    // The fade must carry across 32-sample blocks, not restart per block.
    for (int start = 0; start < 1024; start += 32)
        filter.process (out.data() + start, 32, 1.0f, 1.0f);

    float fade = 0.0f;
    for (int i = 0; i < 1024; ++i)
    {
        const float yOld = oldRef.run (input[(size_t) i]);
        const float yNew = newRef.run (input[(size_t) i]);
        // The fade advances before each sample. After sample i it is (i + 1) / 720, so it reaches
        // 1 at i = 719.
        fade = std::min (fade + filter.switchFadeStep, 1.0f);
        EXPECT_NEAR (out[(size_t) i], yOld + (yNew - yOld) * fade, 1e-5f) << i;
        // From sample 720 on, only the new notch may be heard.
        if (i >= 720)
            EXPECT_NEAR (out[(size_t) i], yNew, 1e-5f) << i;
    }

    EXPECT_GE (filter.switchFade, 1.0f);
}

TEST (BandFilterProcess, InterpolationSweepsToTheNewCoefficients)
{
    const double rate = 48000.0;
    auto filter = designedFilter (filterBell, 1000.0, 0.0f, 1.0f, 0, rate);
    // The pre-change section becomes the start of the sweep; the active cascade then receives the
    // -9 dB target.
    filter.previous[0] = filter.active().sections[0];
    designBandCascade (filter, filter.active(), filterBell, 1000.0, -9.0f, 1.0f, 0);
    filter.interpolationPending = true;

    const auto from = filter.previous[0];
    const auto to = filter.active().sections[0];

    for (bool mixing : { false, true })
    {
        // Each mix mode runs on its own copy, so both start from the same states and the same
        // pending sweep.
        auto f = filter;
        const auto input = noise (32, 11);
        auto out = input;
        const float mixStart = mixing ? 0.25f : 1.0f, mixEnd = mixing ? 0.75f : 1.0f;
        f.process (out.data(), 32, mixStart, mixEnd);

        PlainSection ref;
        for (int i = 0; i < 32; ++i)
        {
            // Coefficients step linearly with t = (i + 1) / 32, so the last sample runs on the
            // target exactly.
            const float t = (float) (i + 1) / 32.0f;
            ref.p2 = from.p2 + (to.p2 - from.p2) * t; ref.p1 = from.p1 + (to.p1 - from.p1) * t;
            ref.p0 = from.p0 + (to.p0 - from.p0) * t; ref.q1 = from.q1 + (to.q1 - from.q1) * t;
            ref.q0 = from.q0 + (to.q0 - from.q0) * t;
            const float x = input[(size_t) i];
            const float y = ref.run (x);
            // Under a ramped mix the wet weight runs from mixStart plus one step up to mixEnd.
            // Exact equality demands that the same float operations run in the same order.
            const float expected = mixing ? x + (y - x) * (mixStart + (mixEnd - mixStart) / 32.0f * (float) (i + 1)) : y;
            EXPECT_EQ (out[(size_t) i], expected) << i;
        }

        // A sweep is consumed by one block; a following block would run on the target alone.
        EXPECT_FALSE (f.interpolationPending);
        // The last sample ran on the new coefficients.
        EXPECT_EQ (ref.p2, to.p2);
        EXPECT_EQ (ref.q0, to.q0);
    }
}

TEST (BandFilterProcess, BypassedFilterTouchesNothing)
{
    auto filter = designedFilter (filterBell, 1000.0, 6.0f, 1.0f, 0);
    // A nonzero state planted by hand shows whether bypass touches the states.
    filter.active().sections[0].w1 = 0.5f;
    filter.bypassed = true;

    const auto input = noise (64, 2);
    auto out = input;
    filter.process (out.data(), 64, 1.0f, 1.0f);
    // Second call with a ramped mix, which must be ignored too while bypassed.
    filter.process (out.data(), 64, 0.0f, 1.0f);

    EXPECT_TRUE (bitIdentical (out.data(), input.data(), 64));
    EXPECT_EQ (filter.active().sections[0].w1, 0.5f);
    EXPECT_EQ (filter.active().sections[0].w2, 0.0f);
}

TEST (BandFilterProcess, StatesDecayToExactlyZeroAndRecoverFromNonFiniteInput)
{
    for (int type = 0; type < 6; ++type)
    {
        // Slope 4 gives pass shapes their full eight-section cascade; the other shapes run one
        // section.
        auto filter = designedFilter (type, 300.0, 9.0f, 4.0f, 4);
        std::vector<float> block (32, 0.0f);
        block[0] = 1.0f;

        int blocks = 0;
        bool allZero = false;
        // At most 6000 blocks of 32, four seconds at 48 kHz, for every state to reach exactly
        // zero.
        while (! allZero && blocks < 48000 / 32 * 4)
        {
            filter.process (block.data(), 32, 1.0f, 1.0f);
            std::fill (block.begin(), block.end(), 0.0f);
            ++blocks;
            allZero = true;
            for (const auto& s : filter.active().sections)
                allZero = allZero && s.w1 == 0.0f && s.w2 == 0.0f;
        }
        EXPECT_TRUE (allZero) << "type " << type;

        // Once the states are zero, silence in must give exact zeros out.
        filter.process (block.data(), 32, 1.0f, 1.0f);
        for (float y : block)
            EXPECT_EQ (y, 0.0f);

        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            std::vector<float> poisoned = noise (32, 4);
            // One NaN or infinity inside a block of noise.
            poisoned[7] = bad;
            filter.process (poisoned.data(), 32, 1.0f, 1.0f);

            auto clean = noise (32, 5);
            // The very next clean block must already be finite.
            filter.process (clean.data(), 32, 1.0f, 1.0f);
            for (float y : clean)
                EXPECT_TRUE (std::isfinite (y)) << "type " << type;
        }
    }
}

namespace
{
    // A section of a random band design (any shape, slope and section) at `rate`, its states clear.
    BiquadSection randomDesignedSection (juce::Random& random, double rate)
    {
        // Random shape 0 to 5, corner 20 Hz to 20.02 kHz, gain within 20 dB of zero, Q 0.2 to
        // 10.2, slope 0 to 4. The section index is 0 to 7, which the design clamps to the cascade.
        const int type = random.nextInt (6);
        const auto d = designBandSection (type, 20.0 + random.nextDouble() * 20000.0, random.nextFloat() * 40.0f - 20.0f,
                                          0.2f + random.nextFloat() * 10.0f, random.nextInt (5), random.nextInt (8), rate);
        BiquadSection s;
        s.setCoefficients (d);
        return s;
    }

    // The section chains (SIMD lanes, wavefront) against the plain per-sample arithmetic.
    void expectChainsMatchSectionBySection()
    {
        // A fixed seed makes every trial reproducible.
        juce::Random random (42);

        auto randomSection = [&]
        {
            auto s = randomDesignedSection (random, 48000.0);
            // Small random states, so the chains must carry existing history, not only start from
            // zero.
            s.w1 = random.nextFloat() * 0.1f - 0.05f;
            s.w2 = random.nextFloat() * 0.1f - 0.05f;
            return s;
        };

        for (int trial = 0; trial < 200; ++trial)
        {
            // One trial in ten runs long chains of up to 120 sections; the rest run up to 30.
            const int count = 1 + random.nextInt (trial % 10 == 0 ? 120 : 30);
            const bool interpolate = trial % 2 == 1;
            // Blocks run as pieces of kChainPiece samples, some of them barely above the
            // flushing threshold so that the flushes between pieces matter.
            const bool inPieces = trial % 4 == 0;
            // One trial in eight shrinks states and signal to 1e-13, near the flushing threshold.
            // Every eighth trial is also a piece trial.
            const float scale = inPieces && trial % 8 == 0 ? 1.0e-13f : 1.0f;
            // Interpolating blocks over 64 run sample by sample.
            const int n = 1 + random.nextInt (inPieces ? kMaxChainPieces * kChainPiece + 40 : 100);
            // Two trials in three run two channels together; the rest run one.
            const bool pair = trial % 3 != 0;

            std::vector<BiquadSection> sections[2], starts[2], expectedSections[2];
            std::vector<bool> sweeps[2];
            std::vector<ChainSection> chains[2];
            std::vector<float> signal[2], expected[2];

            for (int c = 0; c < 2; ++c)
            {
                for (int j = 0; j < count; ++j)
                {
                    sections[c].push_back (randomSection());
                    sections[c].back().w1 *= scale;
                    sections[c].back().w2 *= scale;
                    // starts holds the coefficients a sweeping section moves from; it is ignored
                    // for fixed sections.
                    starts[c].push_back (randomSection());
                    // Interpolating chains mix sweeping and fixed sections; some coefficients are -0.
                    sweeps[c].push_back (interpolate && random.nextInt (3) != 0);
                    if (random.nextInt (5) == 0)
                        sections[c].back().p1 = -0.0f;
                }
                signal[c] = noise (n, trial * 2 + c, 0.5f * scale);
                // A -0 input sample checks that signed zeros pass through the same way as in the
                // plain arithmetic.
                if (trial % 7 == 0)
                    signal[c][(size_t) (n / 2)] = -0.0f;
            }

            for (int c = 0; c < 2; ++c)
            {
                expected[c] = signal[c];
                expectedSections[c] = sections[c];

                // The reference runs each section over the whole block before the next, as a
                // cascade in series.
                for (int j = 0; j < count; ++j)
                {
                    auto& s = expectedSections[c][(size_t) j];
                    // A fixed section runs on its own coefficients throughout, with no
                    // interpolation arithmetic.
                    const auto& p = sweeps[c][(size_t) j] ? starts[c][(size_t) j] : s;
                    PlainSection ref;
                    ref.w1 = s.w1; ref.w2 = s.w2;

                    for (int i = 0; i < n; ++i)
                    {
                        // t = (i + 1) / n across the whole block, so a sweep ends on the target
                        // coefficients.
                        const float t = (float) (i + 1) / (float) n;
                        const bool sweep = sweeps[c][(size_t) j];
                        ref.p2 = sweep ? p.p2 + (s.p2 - p.p2) * t : s.p2;
                        ref.p1 = sweep ? p.p1 + (s.p1 - p.p1) * t : s.p1;
                        ref.p0 = sweep ? p.p0 + (s.p0 - p.p0) * t : s.p0;
                        ref.q1 = sweep ? p.q1 + (s.q1 - p.q1) * t : s.q1;
                        ref.q0 = sweep ? p.q0 + (s.q0 - p.q0) * t : s.q0;
                        expected[c][(size_t) i] = ref.run (expected[c][(size_t) i]);

                        // States are flushed at every piece boundary, where the chains flush
                        // between pieces.
                        if (inPieces && (i + 1) % kChainPiece == 0)
                            ref.flush();
                    }

                    // A final flush at the end of the block; the flushed states become the
                    // expected section states.
                    ref.flush();
                    s.w1 = ref.w1;
                    s.w2 = ref.w2;
                }

                for (int j = 0; j < count; ++j)
                    chains[c].push_back ({ &sections[c][(size_t) j], sweeps[c][(size_t) j] ? &starts[c][(size_t) j] : nullptr });
            }

            if (pair)
                runSectionChainPair (chains[0].data(), chains[1].data(), count, signal[0].data(), signal[1].data(), n, interpolate, inPieces);
            else
                runSectionChain (chains[0].data(), count, signal[0].data(), n, interpolate, inPieces);

            // Only channel 0 is checked when a single chain ran; channel 1's signal was left
            // untouched.
            for (int c = 0; c < (pair ? 2 : 1); ++c)
            {
                SCOPED_TRACE (testing::Message() << "trial " << trial << " count " << count << " n " << n
                                                 << (interpolate ? " interpolating" : "") << (pair ? " pair" : "")
                                                 << (inPieces ? " in pieces" : ""));
                // Bit identity means the SIMD paths must use the same operations, in the same
                // order, as the plain arithmetic.
                EXPECT_TRUE (bitIdentical (signal[c].data(), expected[c].data(), n));
                for (int j = 0; j < count; ++j)
                {
                    EXPECT_EQ (sections[c][(size_t) j].w1, expectedSections[c][(size_t) j].w1);
                    EXPECT_EQ (sections[c][(size_t) j].w2, expectedSections[c][(size_t) j].w2);
                }
            }
        }
    }
}

TEST (SectionChain, BitIdenticalToSectionBySectionOnBothInstructionPaths)
{
    // Reports whether the wide instruction path can run on this machine.
    const bool wideAvailable = allowWideSectionChains (true);

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        // ScopedLanes forces one lane width for this pass.
        const ScopedLanes scopedLanes (lanes);
        // The wide path runs only when it is both requested and available; otherwise the narrow
        // path runs.
        EXPECT_EQ (sectionChainsRunWide(), lanes == Lanes::wide && wideAvailable);
        expectChainsMatchSectionBySection();
    }
}

namespace
{
    // Sweeps carried over up to kMaxChainPieces pieces against each piece run on its own
    // with the plain arithmetic: stereo chains whose channels have the same coefficients
    // (stereo bands: they run with each coefficient worked out once for both), chains
    // whose channels differ, and one channel.
    void expectSweepsMatchPieceByPiece()
    {
        // A fixed seed makes every case reproducible.
        juce::Random random (7);

        auto randomSection = [&] { return randomDesignedSection (random, 96000.0); };

        enum class Channels { shared, separate, one };

        // Section counts and block lengths mix small values, values near powers of two and their
        // neighbours, so partial pieces and uneven section groups both occur.
        for (const int count : { 1, 2, 3, 5, 8, 9, 13, 16, 24, 25, 40 })
            for (const int n : { 1, 7, 31, 32, 33, 64, 95, 200, 256, 300, 511, 512 })
                for (const auto kind : { Channels::shared, Channels::separate, Channels::one })
                {
                    SCOPED_TRACE (testing::Message() << "count " << count << " n " << n << " channels "
                                                     << (kind == Channels::shared ? "shared" : kind == Channels::separate ? "separate" : "one"));
                    const int numChannels = kind == Channels::one ? 1 : 2;
                    // Ceiling division: a block one sample longer than a whole number of pieces
                    // gets one more, shorter piece.
                    const int numPieces = (n + kChainPiece - 1) / kChainPiece;
                    // Both the table layout (sweepOffset) and its size depend on this block count
                    // derived from the section count.
                    const int blocks = sweepBlocks (count);

                    // Now and then silence with states about the flushing threshold, which the
                    // flushes where a piece ends set to zero or leave as they are. Some pieces
                    // hold a section still, some coefficients are -0.
                    const bool silent = (count + n) % 3 == 0;
                    const float stateScale = silent ? 2.0e-15f : 0.1f;
                    std::vector<BiquadSection> sections[2];
                    for (int j = 0; j < count; ++j)
                    {
                        sections[0].push_back (BiquadSection());
                        sections[0].back().w1 = (random.nextFloat() - 0.5f) * stateScale;
                        sections[0].back().w2 = (random.nextFloat() - 0.5f) * stateScale;
                    }
                    // The second channel starts with w1 negated, so the two channels' states
                    // differ even when they share coefficients.
                    sections[1] = sections[0];
                    for (auto& s : sections[1])
                        s.w1 = -s.w1;

                    // Eight spare floats, 32 bytes, cover the up to 31 bytes lost when the pointer
                    // is rounded up to a 32-byte boundary.
                    std::vector<float> storage ((size_t) sweepTableSize (count) + 8, 1.0f);
                    auto* table = reinterpret_cast<float*> ((reinterpret_cast<std::uintptr_t> (storage.data()) + 31) & ~std::uintptr_t (31));

                    for (int piece = 0; piece < numPieces; ++piece)
                    {
                        for (int c = 0; c < 2; ++c)
                            for (int j = 0; j < count; ++j)
                            {
                                // For shared channels, channel 1's entries copy channel 0's fields
                                // for this piece and section, instead of receiving their own
                                // design.
                                if (c == 1 && kind == Channels::shared)
                                {
                                    for (int f = 0; f < kSweepFields; ++f)
                                        table[sweepOffset (blocks, piece, 1, j, f)] = table[sweepOffset (blocks, piece, 0, j, f)];
                                    continue;
                                }

                                auto to = randomSection();
                                const auto from = randomSection();
                                if (random.nextInt (6) == 0)
                                    to.p1 = -0.0f;
                                // A null start, in about a quarter of the cases, holds the section
                                // at the target for that piece.
                                setSweepCoefficients (table, blocks, piece, c, j, to, random.nextInt (4) == 0 ? nullptr : &from);
                            }

                        // Padding is cleared for every piece after its sections are written.
                        clearSweepPadding (table, blocks, count, piece);
                    }

                    const float level = silent ? 0.0f : 0.5f;
                    std::vector<float> signal[2] = { noise (n, count * 31 + n, level), noise (n, count * 31 + n + 1, level) };
                    std::vector<float> expected[2] = { signal[0], signal[1] };
                    std::vector<PlainSection> plain[2];

                    // The reference is built from what the table holds. Fields 0 to 4 are the
                    // starting p2, p1, p0, q1, q0, and fields 5 to 9 are what each gains over the
                    // piece.
                    for (int c = 0; c < numChannels; ++c)
                        for (int j = 0; j < count; ++j)
                        {
                            PlainSection ref;
                            ref.w1 = sections[c][(size_t) j].w1;
                            ref.w2 = sections[c][(size_t) j].w2;

                            for (int start = 0, piece = 0; start < n; start += kChainPiece, ++piece)
                            {
                                // The last piece can be shorter than kChainPiece, and its sweep
                                // spans only its own length.
                                const int length = std::min (kChainPiece, n - start);
                                const auto field = [&] (int f) { return table[sweepOffset (blocks, piece, c, j, f)]; };

                                for (int i = 0; i < length; ++i)
                                {
                                    // t runs from 1 / length to 1 within each piece, so every
                                    // piece ends on its own target.
                                    const float t = (float) (i + 1) / (float) length;
                                    ref.p2 = field (0) + field (5) * t;
                                    ref.p1 = field (1) + field (6) * t;
                                    ref.p0 = field (2) + field (7) * t;
                                    ref.q1 = field (3) + field (8) * t;
                                    ref.q0 = field (4) + field (9) * t;
                                    auto& x = expected[c][(size_t) (start + i)];
                                    x = ref.run (x);
                                }

                                // States are flushed at the end of every piece, including the
                                // last.
                                ref.flush();
                            }

                            plain[c].push_back (ref);
                        }

                    // The chains carry no start sections, since every sweep comes from the table.
                    std::vector<ChainSection> chains[2];
                    for (int c = 0; c < 2; ++c)
                        for (auto& s : sections[c])
                            chains[c].push_back ({ &s, nullptr });

                    const ChainSection* chainPointers[2] = { chains[0].data(), chains[1].data() };
                    float* channels[2] = { signal[0].data(), signal[1].data() };
                    runSweepingChains (chainPointers, numChannels, count, table, channels, n);

                    for (int c = 0; c < numChannels; ++c)
                    {
                        // ASSERT stops this case at the first channel that differs, before its
                        // states are compared.
                        ASSERT_TRUE (bitIdentical (signal[c].data(), expected[c].data(), n)) << "channel " << c;
                        for (int j = 0; j < count; ++j)
                        {
                            // States are compared bit for bit, so a -0 state left where the
                            // reference holds +0 counts as a mismatch.
                            EXPECT_TRUE (bitIdentical (&sections[c][(size_t) j].w1, &plain[c][(size_t) j].w1, 1)) << "section " << j;
                            EXPECT_TRUE (bitIdentical (&sections[c][(size_t) j].w2, &plain[c][(size_t) j].w2, 1)) << "section " << j;
                        }
                    }
                }
    }
}

TEST (SectionChain, SweepsOverPiecesMatchPieceByPieceOnBothInstructionPaths)
{
    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);
        expectSweepsMatchPieceByPiece();
    }
}
