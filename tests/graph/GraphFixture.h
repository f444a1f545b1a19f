#pragma once

// A processor, the editor's parameter table over it and an EQ graph on both,
// with helpers that set band values the way the host would.  Shared by the
// graph tests and the graph benchmarks (no test framework inside).

#include "core/PluginProcessor.h"
#include "graph/UiParameterTable.h"
#include "graph/EqCurve.h"

#include <memory>

namespace orlix::test
{
    struct BandValues
    {
        int type = filterBell;
        double freq = 1000.0;
        float gain = 0.0f;
        float q = 0.707f;
        int slope = 0;
        int channel = channelStereo;
        bool dynamic = false;
        bool on = true;
    };

    struct GraphFixture
    {
        explicit GraphFixture (int width = 960, int height = 540, double rate = 48000.0)
        {
            curve = std::make_unique<zentrel::ui::EqCurve> (processor.parameters, table, processor.undoManager, rate);
            curve->setSize (width, height);
        }

        void set (int band, const char* suffix, float value)
        {
            setParameter (makeBandParameterId (band, suffix), value);
        }

        void setParameter (const juce::String& id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        void setBand (int band, const BandValues& v)
        {
            set (band, "active", 1.0f);
            set (band, "on", v.on ? 1.0f : 0.0f);
            set (band, "type", (float) v.type);
            set (band, "freq", (float) v.freq);
            set (band, "gain", v.gain);
            set (band, "q", v.q);
            set (band, "slope", (float) v.slope);
            set (band, "channel", (float) v.channel);
            set (band, "dyn", v.dynamic ? 1.0f : 0.0f);
        }

        void clearBands()
        {
            for (int band = 0; band < kNumBands; ++band)
                set (band, "active", 0.0f);
        }

        // Writes a raw value past the parameter (what a stray NaN would do).
        void poke (int band, BandParameterIndex index, float value)
        {
            const_cast<std::atomic<float>*> (table.band (band, index))->store (value);
        }

        // All 24 bands in use, every third one dynamic: bells, shelves, a
        // notch and pass shapes up to 96 dB/oct, spread over the spectrum.
        void fillAllBands()
        {
            for (int band = 0; band < kNumBands; ++band)
            {
                BandValues v;
                v.freq = 25.0 * std::pow (2.0, band * 0.42);
                v.type = band == 0 ? filterHighPass : band == 23 ? filterLowPass
                       : band == 1 ? filterLowShelf : band == 22 ? filterHighShelf
                       : band == 12 ? filterNotch : filterBell;
                v.slope = (band == 0 || band == 23) ? 4 : 0;
                v.gain = (band % 2 == 0 ? 1.0f : -1.0f) * (2.0f + (float) (band % 5));
                v.q = 0.7f + 0.3f * (float) (band % 4);
                v.dynamic = band % 3 == 2;
                v.channel = band % 7 == 3 ? channelMid : channelStereo;
                setBand (band, v);
            }
        }

        ZentrelAudioProcessor processor;
        UiParameterTable table { buildUiParameterTable (processor.parameters) };
        std::unique_ptr<zentrel::ui::EqCurve> curve;
    };
}

namespace zentrel::ui
{
    // Test access to the graph's pointer state (normally set by its mouse
    // handlers) and to its private formatting.
    struct EqCurveTestAccess
    {
        static void setPointer (EqCurve& curve, juce::Point<float> position, int hoveredBand)
        {
            curve.pointerPosition = position;
            curve.pointerInside = true;
            curve.hoveredBand = hoveredBand;
        }

        static juce::String gridLabel (const EqCurve& curve, float value) { return curve.formatGridLabel (value); }
        static size_t summedColumns (const EqCurve& curve) { return curve.summedDb.size(); }
    };
}
