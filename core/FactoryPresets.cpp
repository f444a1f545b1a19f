/*
 * Holds the built-in preset table and writes a chosen preset into the parameter state.
 * applyFactoryPreset resets every band slot to inactive, static and stereo with default dynamic
 * settings. It then loads the preset's bands into the lowest slots and turns on dynamics for the
 * entries in the dynamic-band table that match the preset's index. With an undo manager attached,
 * the whole load is bracketed so that it forms its own undo transaction.
 */
#include "core/FactoryPresets.h"

namespace
{
    // Slope values as written to the band slope parameter; the preset table uses these names
    // instead of bare numbers.
    constexpr int slope12 = 0, slope24 = 1, slope48 = 2;

    // The channel defaults to stereo, so only the mid or side bands in the table name one.
    BandSetting band (float freq, float gain, float q, int type, int slope, int channel = channelStereo)
    {
        return { freq, gain, q, type, slope, channel };
    }

    // Writes v through the parameter's own range and step, notifying the host;
    // a parameter the state lacks is skipped.
    void write (juce::AudioProcessorValueTreeState& state, int bandIndex, int column, float v)
    {
        // The column indexes the suffix table, so it must be one of the band column constants used
        // in applyFactoryPreset.
        const auto id = makeBandParameterId (bandIndex, bandParameterSuffixes[(size_t) column]);

        if (auto* p = state.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Built on first call and returned by reference afterwards. A preset's position in this list
    // is the index that applyFactoryPreset and the dynamic-band table use. "Empty" loads no bands,
    // so choosing it leaves only the reset of every slot.
    static const std::vector<FactoryPreset> presets {
        { "Default (6-Band)", getDefaultBandSet() },
        { "Empty", {} },
        { "Vocal Presence", { band (80.0f, 0.0f, 0.7f, filterHighPass, slope24),
                              band (300.0f, -3.5f, 1.1f, filterBell, slope12),
                              band (3500.0f, 4.0f, 1.0f, filterBell, slope12),
                              band (12000.0f, 3.0f, 0.7f, filterHighShelf, slope12) } },
        { "Bass Tighten", { band (30.0f, 0.0f, 0.7f, filterHighPass, slope48),
                            band (80.0f, 2.5f, 1.0f, filterBell, slope12),
                            band (250.0f, -3.0f, 1.2f, filterBell, slope12) } },
        { "Bright Master", { band (40.0f, 1.5f, 0.7f, filterLowShelf, slope12),
                             band (3000.0f, 1.5f, 0.8f, filterBell, slope12),
                             band (14000.0f, 2.5f, 0.7f, filterHighShelf, slope12) } },
        { "Warm", { band (120.0f, 2.0f, 0.7f, filterLowShelf, slope12),
                    band (3000.0f, -2.0f, 1.0f, filterBell, slope12),
                    band (9000.0f, -2.5f, 0.7f, filterHighShelf, slope12) } },
        { "Telephone", { band (400.0f, 0.0f, 0.7f, filterHighPass, slope24),
                         band (3000.0f, 0.0f, 0.7f, filterLowPass, slope24),
                         band (1200.0f, 4.0f, 1.2f, filterBell, slope12) } },
        { "Wide Master", { band (90.0f, -2.0f, 0.8f, filterBell, slope12, channelSide),
                           band (200.0f, 1.0f, 0.7f, filterLowShelf, slope12, channelMid),
                           band (9000.0f, 2.0f, 0.7f, filterHighShelf, slope12, channelSide) } },
        { "De-Ess (Dynamic)", { band (100.0f, 0.0f, 0.7f, filterHighPass, slope12),
                                band (7000.0f, 0.0f, 3.0f, filterBell, slope12) } },
    };
    return presets;
}

const std::vector<FactoryDynamicBand>& getFactoryDynamicBands()
{
    // Matched against a preset by its index and a band slot; an entry whose slot lies beyond that
    // preset's loaded bands is ignored.
    static const std::vector<FactoryDynamicBand> bands {
        { 8, 1, -30.0f, -8.0f, 2.0f, 60.0f },
    };
    return bands;
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, int index)
{
    const auto& presets = getFactoryPresets();

    // An out-of-range index changes nothing, not even the undo transaction.
    if (index < 0 || index >= (int) presets.size())
        return;

    // Keep the preset's changes out of whatever transaction the user's last edit
    // opened. The parameter state records values on a timer, so first let it
    // record an edit still pending, in that edit's own transaction.
    if (state.undoManager != nullptr)
    {
        state.copyState();
        state.undoManager->beginNewTransaction (loadPresetTransactionName);
    }

    const BandSnapshot defaults;

    // The reset covers all slots before loading, so slots past the preset's band count end up
    // inactive and static. Their frequency, gain, Q, type and slope keep their old values.
    for (int b = 0; b < kNumBands; ++b)
    {
        write (state, b, bandActive, 0.0f);
        write (state, b, bandDyn, 0.0f);
        write (state, b, bandDynSource, 0.0f);
        write (state, b, bandChannel, (float) channelStereo);
        write (state, b, bandDynThresh, defaults.dynThresh);
        write (state, b, bandDynRange, defaults.dynRange);
        write (state, b, bandDynAttack, defaults.dynAttack);
        write (state, b, bandDynRelease, defaults.dynRelease);
    }

    const auto& bands = presets[(size_t) index].bands;
    // A preset listing more than kNumBands bands is cut off at kNumBands.
    const auto numLoaded = juce::jmin (kNumBands, (int) bands.size());

    for (int b = 0; b < numLoaded; ++b)
    {
        const auto& s = bands[(size_t) b];
        write (state, b, bandFreq, s.freq);
        write (state, b, bandGain, s.gain);
        write (state, b, bandQ, s.q);
        write (state, b, bandType, (float) s.type);
        write (state, b, bandSlope, (float) s.slope);
        write (state, b, bandChannel, (float) s.channel);
        // Each loaded band is switched both on and active, whatever its previous state.
        write (state, b, bandOn, 1.0f);
        write (state, b, bandActive, 1.0f);
    }

    for (const auto& d : getFactoryDynamicBands())
    {
        // The check against numLoaded keeps dynamic settings off slots that this preset left
        // inactive.
        if (d.preset != index || d.band < 0 || d.band >= numLoaded)
            continue;

        write (state, d.band, bandDyn, 1.0f);
        write (state, d.band, bandDynThresh, d.threshold);
        write (state, d.band, bandDynRange, d.range);
        write (state, d.band, bandDynAttack, d.attack);
        write (state, d.band, bandDynRelease, d.release);
    }

    // Record the preset's changes now, while its transaction is the current one,
    // so that the user's next edit cannot gather them into its own undo step.
    if (state.undoManager != nullptr)
        state.copyState();
}
