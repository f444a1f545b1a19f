#pragma once

// Low bands through the whole processor: one band set up the way a host sets it,
// a long stretch of a -10 dBFS sine plus noise fed through it, and the exact
// design's own response to hold the measurements against.

#include "tests/core/AudioPathTestSupport.h"

#include "core/BandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace orlix::test
{
    struct LowBand
    {
        int type = filterBell;
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 0.707f;
        int slope = 0;
        float dynamicRange = 0.0f;    // not 0: a dynamic band, swept by its detector over this range
    };

    struct LowBandCase
    {
        double rate;
        int quality;                  // 0 zero latency, 1 2x, 2 4x
        LowBand band;
    };

    inline int oversamplingFactorOf (int quality) { return quality == 1 ? 2 : (quality == 2 ? 4 : 1); }

    inline std::string describe (const LowBandCase& c)
    {
        static const char* shapes[] = { "bell", "low shelf", "high shelf", "notch", "high-pass", "low-pass" };
        std::string s = std::to_string ((int) c.rate) + " Hz x" + std::to_string (oversamplingFactorOf (c.quality)) + ": "
                      + shapes[c.band.type] + " " + juce::String (c.band.freq).toStdString() + " Hz";
        if (c.band.type >= filterHighPass)
            s += " " + std::to_string (slopeDbPerOctave[(size_t) c.band.slope]) + " dB/oct";
        else
            s += " Q " + juce::String (c.band.q).toStdString() + (c.band.type == filterNotch ? "" : " " + juce::String (c.band.gain).toStdString() + " dB");
        if (c.band.dynamicRange != 0.0f)
            s += ", dynamic over " + juce::String (c.band.dynamicRange).toStdString() + " dB";
        return s;
    }

    // |H| of the exact design (double precision throughout) at `frequency`.
    inline double exactBandMagnitude (const LowBand& b, float gainDb, double internalRate, double frequency)
    {
        const std::complex<double> z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / internalRate);
        const auto z2 = z1 * z1;
        std::complex<double> h (1.0, 0.0);

        for (int k = 0; k < bandSectionCount (b.type, b.slope); ++k)
        {
            const auto d = designBandSectionExact (b.type, b.freq, gainDb, b.q, b.slope, k, internalRate);
            h *= (d[0] + d[1] * z1 + d[2] * z2) / (d[3] + d[4] * z1 + d[5] * z2);
        }

        return std::abs (h);
    }

    // The largest |H| of the exact design, over the whole band up to half the rate, and
    // over the gains a dynamic band can reach.
    inline double designPeakGain (const LowBand& b, double internalRate)
    {
        double peak = 0.0;

        for (int step = 0; step <= 8; ++step)
        {
            const float gain = b.gain + b.dynamicRange * (float) step / 8.0f;

            for (int i = 0; i <= 4000; ++i)
            {
                const double f = std::pow (internalRate * 0.5, (double) i / 4000.0);   // 1 Hz .. half the rate
                peak = std::max (peak, exactBandMagnitude (b, gain, internalRate, f));
            }

            // Finely around the band, where a narrow peak lies.
            for (int i = 0; i <= 4000; ++i)
                peak = std::max (peak, exactBandMagnitude (b, gain, internalRate, b.freq * (0.5 + (double) i / 4000.0)));

            if (b.dynamicRange == 0.0f)
                break;
        }

        return peak;
    }

    // Sets up band 1 alone (every other band off) at the case's quality and prepares
    // the processor at the case's rate. The main buses carry `channels` channels.
    inline void setUpLowBand (DrivenProcessor& p, const LowBandCase& c, int channels, int blockSize)
    {
        if (channels == 1)
        {
            auto layout = p->getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (p->setBusesLayout (layout));
        }

        p.clearBands();
        p.setBand (0, "active", 1.0f);
        p.setBand (0, "type", (float) c.band.type);
        p.setBand (0, "freq", c.band.freq);
        p.setBand (0, "gain", c.band.gain);
        p.setBand (0, "q", c.band.q);
        p.setBand (0, "slope", (float) c.band.slope);

        if (c.band.dynamicRange != 0.0f)
        {
            // Swept hard: the lowest threshold, the shortest times.
            p.setBand (0, "dyn", 1.0f);
            p.setBand (0, "dynThresh", -72.0f);
            p.setBand (0, "dynRange", c.band.dynamicRange);
            p.setBand (0, "dynAttack", 0.5f);
            p.setBand (0, "dynRelease", 5.0f);
        }

        p.set ("quality", (float) c.quality);
        p.prepare (c.rate, blockSize);
    }
}
