#pragma once

// Independent references for the EQ tests: analytic magnitudes of normalised
// sections, a plain per-sample transposed-direct-form-II filter, and signal makers.

#include "core/BandFilter.h"
#include "core/SectionChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace eqtest
{
    // A section as the engine sets it from a design.
    inline BiquadSection normalised (const SectionDesign& d)
    {
        BiquadSection s;
        s.setCoefficients (d);
        return s;
    }

    // |H| of one section at f, evaluated in double from the coefficients it runs with.
    inline double magnitude (const BiquadSection& s, double f, double rate)
    {
        const auto c = s.directCoefficients();
        const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        const auto z2 = z1 * z1;
        const auto num = c.b0 + c.b1 * z1 + c.b2 * z2;
        const auto den = 1.0 + c.a1 * z1 + c.a2 * z2;
        return std::abs (num / den);
    }

    // |H| in dB of a whole band as the engine's sections run it.
    inline double bandMagnitudeDb (int type, double freq, float gainDb, float q, int slope, double f, double rate)
    {
        double m = 1.0;
        for (int k = 0; k < bandSectionCount (type, slope); ++k)
        {
            BiquadSection s;
            s.setCoefficients (designBandSectionExact (type, freq, gainDb, q, slope, k, rate));
            m *= magnitude (s, f, rate);
        }
        return 20.0 * std::log10 (m);
    }

    // The per-sample arithmetic of one section in the delta form, written out plainly: in
    // single precision (T float) or in double precision (T double; the sample comes in and
    // goes out in single precision, the states keep the unrounded output).
    template <typename T>
    struct PlainSectionOf
    {
        T p2 = 1, p1 = 2, p0 = 1, q1 = 2, q0 = 1, w1 = 0, w2 = 0;

        float run (float x)
        {
            const T in = x;
            const T y = p2 * in + w1;
            const T next1 = (w1 + (p1 * in + w2)) - q1 * y;
            w2 = (w2 + p0 * in) - q0 * y;
            w1 = next1;
            return (float) y;
        }

        // Both states become exactly 0 once both are tiny; a non-finite one always does,
        // as in the engine.
        void flush()
        {
            const bool finite1 = std::isfinite (w1), finite2 = std::isfinite (w2);
            const bool ringing = (w1 * w1 > (T) 1.0e-30 && finite1) || (w2 * w2 > (T) 1.0e-30 && finite2);
            w1 = ringing && finite1 ? w1 : T (0);
            w2 = ringing && finite2 ? w2 : T (0);
        }

        void clear() { w1 = w2 = T (0); }
    };

    using PlainSection = PlainSectionOf<float>;
    using PlainPreciseSection = PlainSectionOf<double>;

    // A design normalised and turned into the delta form in double precision.
    inline PlainPreciseSection plainPreciseFrom (const ExactSectionDesign& d)
    {
        const double m = d[3] != 0.0 ? 1.0 / d[3] : 0.0;
        const double b0 = d[0] * m, b1 = d[1] * m, b2 = d[2] * m, a1 = d[4] * m, a2 = d[5] * m;
        PlainPreciseSection p;
        p.p2 = b0;
        p.p1 = 2.0 * b0 + b1;
        p.p0 = b0 + b1 + b2;
        p.q1 = 2.0 + a1;
        p.q0 = 1.0 + a1 + a2;
        return p;
    }

    // A design normalised and turned into the delta form in double precision, then rounded.
    inline PlainSection plainFrom (const ExactSectionDesign& d)
    {
        const double m = d[3] != 0.0 ? 1.0 / d[3] : 0.0;
        const double b0 = d[0] * m, b1 = d[1] * m, b2 = d[2] * m, a1 = d[4] * m, a2 = d[5] * m;
        PlainSection p;
        p.p2 = (float) b0;
        p.p1 = (float) (2.0 * b0 + b1);
        p.p0 = (float) (b0 + b1 + b2);
        p.q1 = (float) (2.0 + a1);
        p.q0 = (float) (1.0 + a1 + a2);
        return p;
    }

    inline PlainSection plainFrom (const SectionDesign& d)
    {
        return plainFrom (ExactSectionDesign { d[0], d[1], d[2], d[3], d[4], d[5] });
    }

    inline std::vector<float> noise (int n, int seed, float level = 0.5f)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = (random.nextFloat() * 2.0f - 1.0f) * level;
        return v;
    }

    inline bool bitIdentical (const float* a, const float* b, int n)
    {
        return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
    }

    inline void fillSine (juce::AudioBuffer<float>& buffer, int channel, double f, double rate, float amplitude, int offset = 0)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * (i + offset) / rate));
    }

    inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        float p = 0.0f;
        for (int i = start; i < end; ++i)
            p = std::max (p, std::abs (buffer.getSample (channel, i)));
        return p;
    }

    // The section chains' two instruction paths: eight lanes where the processor has AVX,
    // and the four-lane SSE2 path every x86-64 processor has.
    enum class Lanes { wide, narrow };

    inline const char* lanesName (Lanes lanes) { return lanes == Lanes::wide ? "wide lanes" : "narrow lanes"; }

    // Keeps the section chains on the given path while it lives. Wide lanes on a processor
    // without AVX stay narrow (wideAvailable() says which).
    struct ScopedLanes
    {
        explicit ScopedLanes (Lanes lanes) { allowWideSectionChains (lanes == Lanes::wide); }
        ~ScopedLanes() { allowWideSectionChains (true); }
        ScopedLanes (const ScopedLanes&) = delete;
        ScopedLanes& operator= (const ScopedLanes&) = delete;
    };
}

