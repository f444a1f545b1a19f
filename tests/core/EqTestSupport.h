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
    inline BiquadSection normalised (const SectionDesign& d)
    {
        BiquadSection s;
        s.b0 = d[0] / d[3]; s.b1 = d[1] / d[3]; s.b2 = d[2] / d[3];
        s.a1 = d[4] / d[3]; s.a2 = d[5] / d[3];
        return s;
    }

    // |H| of one section at f, evaluated in double.
    inline double magnitude (const BiquadSection& s, double f, double rate)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        const auto z2 = z1 * z1;
        const auto num = (double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z2;
        const auto den = 1.0 + (double) s.a1 * z1 + (double) s.a2 * z2;
        return std::abs (num / den);
    }

    // |H| in dB of a whole band as designed by designBandSection.
    inline double bandMagnitudeDb (int type, double freq, float gainDb, float q, int slope, double f, double rate)
    {
        double m = 1.0;
        for (int k = 0; k < bandSectionCount (type, slope); ++k)
            m *= magnitude (normalised (designBandSection (type, freq, gainDb, q, slope, k, rate)), f, rate);
        return 20.0 * std::log10 (m);
    }

    // The per-sample arithmetic of one section, written out plainly.
    struct PlainSection
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

        float run (float x)
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        // Tiny and non-finite states become exactly 0, as in the engine.
        static float flushed (float s) { return (s * s > 1.0e-30f && std::isfinite (s)) ? s : 0.0f; }
        void flush() { s1 = flushed (s1); s2 = flushed (s2); }
        void clear() { s1 = s2 = 0.0f; }
    };

    inline PlainSection plainFrom (const SectionDesign& d)
    {
        const float m = 1.0f / d[3];
        PlainSection p;
        p.b0 = d[0] * m; p.b1 = d[1] * m; p.b2 = d[2] * m; p.a1 = d[4] * m; p.a2 = d[5] * m;
        return p;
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

