/*
 * Builds the plug-in's parameter vocabulary at runtime: ID and name builders, choice lists, the
 * default band set, the value ranges, the lock-free band reader and the layout builder.
 * buildParameterLayout creates every parameter from these pieces, and the processor fills its
 * pointer table by looking up the IDs from the two tables below. For that lookup to work, each
 * table must name the IDs the builder adds, in the column order of BandParameterIndex and
 * GlobalParameterIndex. readBandSnapshot then reads that pointer table one band row at a time.
 */
#include "core/ParameterLayout.h"

#include <cmath>

// Entry i is the suffix for band column i, e.g. index 5 "type" is bandType. A misordered entry
// would make a pointer-table column point at a different parameter.
const std::array<const char*, kNumBandParameters> bandParameterSuffixes {
    "active", "on", "gain", "freq", "q", "type", "slope", "channel",
    "dyn", "dynThresh", "dynRange", "dynAttack", "dynRelease", "dynSource"
};

// Same IDs the layout adds as globals, in GlobalParameterIndex order, so index i fills
// BandParameterTable::globals[i].
const std::array<const char*, kNumGlobalParameters> globalParameterIds {
    ParameterIds::output, ParameterIds::bypass, ParameterIds::analyzerPrePost, ParameterIds::quality,
    ParameterIds::propQ, ParameterIds::autoGain, ParameterIds::monoOn, ParameterIds::monoFreq
};

juce::String makeBandParameterId (int band, const char* suffix)
{
    // Band is zero-based: band 3 with "freq" gives "band3_freq". The layout and the pointer cache
    // both build IDs through this function, so they always agree.
    return "band" + juce::String (band) + "_" + suffix;
}

juce::String makeBandParameterName (const int& band, const char* name)
{
    // The display name is one-based while the ID is zero-based: band 0 with "Gain" gives "Band 1
    // Gain".
    return "Band " + juce::String (band + 1) + " " + name;
}

const juce::StringArray& getFilterTypeNames()
{
    // Built once on first call and shared. A choice parameter stores its index, so this order must
    // follow FilterType, e.g. index 3 is Notch.
    static const juce::StringArray names { "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" };
    return names;
}

const juce::StringArray& getSlopeNames()
{
    static const juce::StringArray names { "12 dB/oct", "24 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };
    return names;
}

const juce::StringArray& getChannelModeNames()
{
    static const juce::StringArray names { "Stereo", "Left", "Right", "Mid", "Side" };
    return names;
}

const juce::StringArray& getQualityNames()
{
    static const juce::StringArray names { "Zero Latency", "2x Oversampled", "4x Oversampled" };
    return names;
}

// Six rows while kNumBands is 24; the layout activates only bands that have a row here. Each row
// is freq, gain, q, type, slope, channel in BandSetting field order.
const std::vector<BandSetting>& getDefaultBandSet()
{
    static const std::vector<BandSetting> bands {
        { 30.0f,    0.0f, 0.707f, filterLowShelf,  0, channelStereo },
        { 100.0f,   0.0f, 0.707f, filterBell,      0, channelStereo },
        { 500.0f,   0.0f, 0.707f, filterBell,      0, channelStereo },
        { 2500.0f,  0.0f, 0.707f, filterBell,      0, channelStereo },
        { 8000.0f,  0.0f, 0.707f, filterBell,      0, channelStereo },
        { 12000.0f, 0.0f, 0.707f, filterHighShelf, 0, channelStereo },
    };
    return bands;
}

namespace ParameterRanges
{
    // NormalisableRange maps normalised 0.5 to start + (end - start) * 0.5^(1/skew); setting that
    // equal to centre and solving gives this. The centre must lie strictly between start and end
    // so the ratio falls between 0 and 1.
    float skewForCentre (float start, float end, float centre) noexcept
    {
        return static_cast<float> (std::log (0.5) / std::log ((static_cast<double> (centre) - start) / (static_cast<double> (end) - start)));
    }

    // Skew 1 makes the mapping a straight line; the step snaps values, e.g. gain moves in 0.01 dB
    // steps.
    static juce::NormalisableRange<float> linear (float start, float end, float step)
    {
        return { start, end, step, 1.0f };
    }

    // Interval 0 leaves values continuous; only the skew shapes the control.
    static juce::NormalisableRange<float> centred (float start, float end, float centre)
    {
        return { start, end, 0.0f, skewForCentre (start, end, centre) };
    }

    juce::NormalisableRange<float> gain()       { return linear (-30.0f, 30.0f, 0.01f); }
    // Worked example: the ratio is (1000 - 10) / (30000 - 10) ≈ 0.0330 and ln of it is ≈ -3.41, so
    // skew ≈ 0.693 / 3.41 ≈ 0.203. That puts 1 kHz at the middle of the control.
    juce::NormalisableRange<float> freq()       { return centred (10.0f, 30000.0f, 1000.0f); }
    juce::NormalisableRange<float> q()          { return centred (0.1f, 40.0f, 0.707f); }
    juce::NormalisableRange<float> dynThresh()  { return linear (-72.0f, 0.0f, 0.1f); }
    juce::NormalisableRange<float> dynRange()   { return linear (-24.0f, 24.0f, 0.1f); }
    juce::NormalisableRange<float> dynAttack()  { return centred (0.5f, 200.0f, 20.0f); }
    juce::NormalisableRange<float> dynRelease() { return centred (5.0f, 2000.0f, 200.0f); }
    juce::NormalisableRange<float> output()     { return linear (-24.0f, 24.0f, 0.01f); }
    juce::NormalisableRange<float> monoFreq()   { return centred (20.0f, 500.0f, 120.0f); }
}

// The band must be in 0..kNumBands-1; it indexes the row directly.
BandSnapshot readBandSnapshot (const BandParameterTable& table, int band) noexcept
{
    BandSnapshot s;
    const auto& row = table.bands[(size_t) band];

    // Each value is read once; a missing or non-finite value keeps the default
    // so the audio thread never sees NaN or infinity.
    const auto read = [&row] (int column, float fallback) noexcept
    {
        // A null pointer means the ID was not found when the table was cached. Relaxed loads give
        // no ordering between columns, so a snapshot taken during a change may mix old and new
        // values.
        if (const auto* p = row[(size_t) column])
        {
            const auto v = p->load (std::memory_order_relaxed);
            if (std::isfinite (v))
                return v;
        }
        return fallback;
    };
    const auto readBool = [&] (int column, bool fallback) noexcept
    {
        // Booleans are stored as 0 or 1. The fallback is turned into 1 or 0 first, so a missing
        // value reproduces the default through the same > 0.5 test.
        return read (column, fallback ? 1.0f : 0.0f) > 0.5f;
    };
    const auto readIndex = [&] (int column, int fallback) noexcept
    {
        // Choice parameters hold whole numbers, so truncation gives the index: 3.0f becomes 3
        // (Notch).
        return static_cast<int> (read (column, static_cast<float> (fallback)));
    };

    // Each field passes its own default as the fallback, so a missing or non-finite column leaves
    // BandSnapshot's default in place.
    s.active         = readBool  (bandActive,     s.active);
    s.on             = readBool  (bandOn,         s.on);
    s.type           = readIndex (bandType,       s.type);
    s.freq           = read      (bandFreq,       s.freq);
    s.gain           = read      (bandGain,       s.gain);
    s.q              = read      (bandQ,          s.q);
    s.slope          = readIndex (bandSlope,      s.slope);
    s.channel        = readIndex (bandChannel,    s.channel);
    s.dyn            = readBool  (bandDyn,        s.dyn);
    s.dynThresh      = read      (bandDynThresh,  s.dynThresh);
    s.dynRange       = read      (bandDynRange,   s.dynRange);
    s.dynAttack      = read      (bandDynAttack,  s.dynAttack);
    s.dynRelease     = read      (bandDynRelease, s.dynRelease);
    // dynSource is a two-entry choice read as a boolean: index 1 (External) is above 0.5, index 0
    // (Internal) is not.
    s.externalSource = readBool  (bandDynSource,  s.externalSource);
    return s;
}

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    Layout layout;

    // The version hint is JUCE's ParameterID version number: 1 for the first parameters, 2 for the
    // later dynSource switches.
    const auto id = [] (const juce::String& name, int versionHint = 1) { return juce::ParameterID { name, versionHint }; };

    const auto addBool = [&] (const juce::String& paramId, const juce::String& name, bool def, int hint = 1)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (id (paramId, hint), name, def));
    };
    // Float parameters always take hint 1, since none were added later.
    const auto addFloat = [&] (const juce::String& paramId, const juce::String& name,
                               juce::NormalisableRange<float> range, float def)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (id (paramId), name, range, def));
    };
    const auto addChoice = [&] (const juce::String& paramId, const juce::String& name,
                                const juce::StringArray& choices, int def, int hint = 1)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (id (paramId, hint), name, choices, def));
    };

    const auto& defaults = getDefaultBandSet();

    for (int band = 0; band < kNumBands; ++band)
    {
        // Bands beyond the default set take BandSetting's own defaults (1000 Hz, Bell).
        const bool inDefaultSet = band < static_cast<int> (defaults.size());
        // Lives for one loop pass; d may refer to it, and it is only used within that pass.
        const BandSetting fallback;
        const auto& d = inDefaultSet ? defaults[(size_t) band] : fallback;

        const auto pid  = [band] (const char* suffix) { return makeBandParameterId (band, suffix); };
        const auto name = [band] (const char* n) { return makeBandParameterName (band, n); };

        // Only bands with a default row start active: bands 0–5 on, 6–23 off.
        addBool   (pid ("active"),     name ("Active"),        inDefaultSet);
        addBool   (pid ("on"),         name ("On"),            true);
        // Gain, Q, slope and channel use fixed defaults; only freq and type come from d. The
        // default set holds the same gain, Q, slope and channel values anyway.
        addFloat  (pid ("gain"),       name ("Gain"),          ParameterRanges::gain(),       0.0f);
        addFloat  (pid ("freq"),       name ("Freq"),          ParameterRanges::freq(),       d.freq);
        addFloat  (pid ("q"),          name ("Q"),             ParameterRanges::q(),          0.707f);
        addChoice (pid ("type"),       name ("Type"),          getFilterTypeNames(),          d.type);
        addChoice (pid ("slope"),      name ("Slope"),         getSlopeNames(),               0);
        addChoice (pid ("channel"),    name ("Channel"),       getChannelModeNames(),         channelStereo);
        addBool   (pid ("dyn"),        name ("Dynamic"),       false);
        addFloat  (pid ("dynThresh"),  name ("Dyn Threshold"), ParameterRanges::dynThresh(),  -24.0f);
        addFloat  (pid ("dynRange"),   name ("Dyn Range"),     ParameterRanges::dynRange(),   0.0f);
        addFloat  (pid ("dynAttack"),  name ("Dyn Attack"),    ParameterRanges::dynAttack(),  10.0f);
        addFloat  (pid ("dynRelease"), name ("Dyn Release"),   ParameterRanges::dynRelease(), 120.0f);
    }

    // The globals follow all 24 band rows, in GlobalParameterIndex order.
    addFloat  (ParameterIds::output,          "Output",         ParameterRanges::output(), 0.0f);
    addBool   (ParameterIds::bypass,          "Bypass",         false);
    // The default index 1 selects "Post".
    addChoice (ParameterIds::analyzerPrePost, "Analyzer",       juce::StringArray { "Pre", "Post" }, 1);
    addChoice (ParameterIds::quality,         "Quality",        getQualityNames(), 0);
    addBool   (ParameterIds::propQ,           "Proportional Q", false);
    addBool   (ParameterIds::autoGain,        "Auto Gain",      false);
    addBool   (ParameterIds::monoOn,          "Mono Maker",     false);
    addFloat  (ParameterIds::monoFreq,        "Mono Below",     ParameterRanges::monoFreq(), 120.0f);

    // The source switches came later; they sit after the globals so that older
    // host sessions keep their automation indices.
    for (int band = 0; band < kNumBands; ++band)
        addChoice (makeBandParameterId (band, "dynSource"), makeBandParameterName (band, "Dynamic Source"),
                   juce::StringArray { "Internal", "External" }, 0, 2);

    return layout;
}
