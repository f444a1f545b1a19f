/*
 * Computes one band's magnitude response in dB at each graph column by evaluating the engine's own
 * biquad sections on the unit circle. designSections turns the band design into normalised
 * direct-form coefficients, sectionMagnitude gives |H| of one section from cos and sin of w and
 * 2w, and update multiplies the sections' magnitudes per column before converting to dB.
 * ColumnTrigonometry holds those four values per column so the second update overload can skip the
 * cos and sin calls. Both paths derive w through columnAngle, so their results match. update does
 * nothing while its inputs equal the stored ones exactly, and stores them only after a full
 * recompute.
 */
#include "graph/BandResponseCache.h"

#include "core/BandFilter.h"
#include "core/ParameterLayout.h"
#include "toolkit/JuceCompat.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zentrel::ui
{
    namespace
    {
        // Lower limit of every stored dB value, so a zero, negative or NaN magnitude never becomes
        // minus infinity on the curve.
        constexpr double floorDb = -120.0;

        // One biquad scaled so that a0 is 1; update skips unity sections instead of multiplying
        // them in.
        struct NormalisedSection
        {
            bool unity = true;   // a0 of 0: the section counts as 1
            double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        };

        // The band's sections exactly as the engine runs them: designed in
        // double precision and held in the delta form, in single precision or,
        // where the band needs it, in double precision, so the curve shows what
        // the audio gets.
        int designSections (std::array<NormalisedSection, 8>& sections, int type, double freq,
                            float gain, float q, int slope, double rate)
        {
            const auto design = designBand (type, freq, gain, q, slope, rate);
            SectionCascade engineSections;
            engineSections.setDesign (design);
            const auto n = design.count;

            for (int k = 0; k < n; ++k)
            {
                auto& section = sections[(size_t) k];
                // Resetting to the defaults leaves a section that is skipped below as unity, so
                // stale coefficients from an earlier call cannot leak in.
                section = {};

                if (design.sections[k].withoutA0)
                    continue;

                // Reads from the double or the single precision cascade according to
                // design.precise, so the coefficients carry the rounding the engine uses.
                const auto c = design.precise ? engineSections.preciseSections[(size_t) k].directCoefficients()
                                              : engineSections.sections[(size_t) k].directCoefficients();

                section.unity = false;
                section.b0 = c.b0;
                section.b1 = c.b1;
                section.b2 = c.b2;
                section.a1 = c.a1;
                section.a2 = c.a2;
            }

            return n;
        }

        // |H| = |b0 + b1 e^-jw + b2 e^-2jw| / |1 + a1 e^-jw + a2 e^-2jw|; the sign of each
        // imaginary part does not matter because only squared magnitudes are used. At w = 0 this
        // is (b0 + b1 + b2) / (1 + a1 + a2), the DC gain.
        double sectionMagnitude (const NormalisedSection& s, double cw, double sw, double c2w, double s2w) noexcept
        {
            const auto numRe = s.b0 + s.b1 * cw + s.b2 * c2w;
            const auto numIm = s.b1 * sw + s.b2 * s2w;
            const auto denRe = 1.0 + s.a1 * cw + s.a2 * c2w;
            const auto denIm = s.a1 * sw + s.a2 * s2w;
            const auto num2 = numRe * numRe + numIm * numIm;
            const auto den2 = denRe * denRe + denIm * denIm;

            // A zero denominator gives 1 (0 dB) rather than an infinite or NaN magnitude.
            return den2 <= 0.0 ? 1.0 : std::sqrt (num2 / den2);
        }

        float toDb (double magnitude) noexcept
        {
            // The negated test also catches NaN, which fails every comparison.
            if (! (magnitude > 0.0))
                return (float) floorDb;

            // For example, magnitude 2 gives about 6.02 dB, and 1e-7 gives -140 dB, which is
            // raised to the -120 dB floor.
            return (float) std::max (20.0 * std::log10 (magnitude), floorDb);
        }

        double columnAngle (double frequency, double rate) noexcept
        {
            // The frequency is clamped to [0, rate / 2], so 30 kHz at 48 kHz is treated as 24 kHz,
            // giving w = pi.
            return 2.0 * juce::MathConstants<double>::pi * std::clamp (frequency, 0.0, rate / 2.0) / rate;
        }
    }

    //==========================================================================
    void ColumnTrigonometry::prepare (const std::vector<double>& frequencies, double rate)
    {
        // Only the rate and the column count are compared, not the frequencies themselves. A grid
        // of the same width with other frequencies keeps the old table until invalidate() is
        // called.
        if (current && loom3::compat::exactlyEqual (rate, sampleRate) && cosW.size() == frequencies.size())
            return;

        const auto count = frequencies.size();
        cosW.resize (count);
        sinW.resize (count);
        cos2W.resize (count);
        sin2W.resize (count);

        for (size_t i = 0; i < count; ++i)
        {
            const auto w = columnAngle (frequencies[i], rate);
            cosW[i] = std::cos (w);
            sinW[i] = std::sin (w);
            cos2W[i] = std::cos (2.0 * w);
            sin2W[i] = std::sin (2.0 * w);
        }

        // The table is marked current only after every entry has been filled.
        sampleRate = rate;
        current = true;
    }

    //==========================================================================
    void BandResponseCache::resize (size_t columns)
    {
        // Clearing valid forces the next update to recompute even with unchanged inputs, because
        // the resized entries hold no response yet.
        db.resize (columns);
        valid = false;
    }

    namespace
    {
        // Exact comparison: any change in any input, however small, triggers a full recompute.
        bool sameInputs (const BandResponseCache& c, int type, double freq, float gain, float q,
                         int slope, double rate) noexcept
        {
            using loom3::compat::exactlyEqual;
            return c.valid && c.type == type && exactlyEqual (c.freq, freq) && exactlyEqual (c.gain, gain)
                && exactlyEqual (c.q, q) && c.slope == slope && exactlyEqual (c.sampleRate, rate);
        }

        void storeInputs (BandResponseCache& c, int type, double freq, float gain, float q,
                          int slope, double rate) noexcept
        {
            c.type = type;
            c.freq = freq;
            c.gain = gain;
            c.q = q;
            c.slope = slope;
            c.sampleRate = rate;
            c.valid = true;
        }
    }

    bool BandResponseCache::update (const std::vector<double>& frequencies, int newType, double newFreq,
                                    float newGain, float newQ, int newSlope, double rate)
    {
        // A mismatched grid leaves db untouched and reports no recompute.
        if (db.size() != frequencies.size())
            return false;

        if (sameInputs (*this, newType, newFreq, newGain, newQ, newSlope, rate))
            return false;

        std::array<NormalisedSection, 8> sections;
        const auto n = designSections (sections, newType, newFreq, newGain, newQ, newSlope, rate);

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            const auto w = columnAngle (frequencies[i], rate);
            const auto cw = std::cos (w), sw = std::sin (w);
            const auto c2w = std::cos (2.0 * w), s2w = std::sin (2.0 * w);
            // m starts at 1, so a design with no sections, or only unity ones, gives 0 dB.
            double m = 1.0;

            for (int k = 0; k < n; ++k)
                if (! sections[(size_t) k].unity)
                    m *= sectionMagnitude (sections[(size_t) k], cw, sw, c2w, s2w);

            db[i] = toDb (m);
        }

        // Inputs are stored only after db is complete, so a later call with the same values can
        // skip the work.
        storeInputs (*this, newType, newFreq, newGain, newQ, newSlope, rate);
        return true;
    }

    bool BandResponseCache::update (const std::vector<double>& frequencies, const ColumnTrigonometry& trig,
                                    int newType, double newFreq, float newGain, float newQ, int newSlope,
                                    double rate)
    {
        if (db.size() != frequencies.size())
            return false;

        // A stale or foreign table falls back to the overload that computes its own trigonometry,
        // after asserting in debug builds.
        if (! trig.current || trig.cosW.size() != frequencies.size()
            || ! loom3::compat::exactlyEqual (trig.sampleRate, rate))
        {
            jassertfalse;   // the table belongs to another grid or rate
            return update (frequencies, newType, newFreq, newGain, newQ, newSlope, rate);
        }

        if (sameInputs (*this, newType, newFreq, newGain, newQ, newSlope, rate))
            return false;

        std::array<NormalisedSection, 8> sections;
        const auto n = designSections (sections, newType, newFreq, newGain, newQ, newSlope, rate);

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            double m = 1.0;

            for (int k = 0; k < n; ++k)
                if (! sections[(size_t) k].unity)
                    m *= sectionMagnitude (sections[(size_t) k], trig.cosW[i], trig.sinW[i],
                                           trig.cos2W[i], trig.sin2W[i]);

            db[i] = toDb (m);
        }

        storeInputs (*this, newType, newFreq, newGain, newQ, newSlope, rate);
        return true;
    }
}
