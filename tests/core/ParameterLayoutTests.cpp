/*
 * Checks the plug-in's parameter layout through the processor and the free helpers it exposes.
 * These are the identifier and display-name builders, the shared choice lists, the default band
 * set and the full host list of 344 parameters in order. Further tests check each parameter's
 * kind, range, step snapping and default value. The last tests check that the raw-value table and
 * the band snapshots read the same atomics the parameter state holds, and how a snapshot treats
 * odd raw values. The fixture builds one fresh processor per test, so no test sees another's
 * parameter changes.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    struct ProcessorFixture : ::testing::Test
    {
        ZentrelAudioProcessor processor;

        // Looks a parameter up by identifier; the failure message carries the identifier, so a
        // typo in a test names itself.
        juce::RangedAudioParameter& param (const juce::String& id)
        {
            auto* p = processor.parameters.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // Reads the plain, unnormalised value the parameter state keeps for the identifier. For
        // example, monoFreq reads 120 (Hz), not its position on the 0 to 1 scale.
        float raw (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    };
}

TEST (ParameterNames, IdsAndDisplayNames)
{
    // Identifiers use the zero-based band index with no padding, so band 23 gives
    // "band23_dynSource".
    EXPECT_EQ (makeBandParameterId (0, "active"), "band0_active");
    EXPECT_EQ (makeBandParameterId (23, "dynSource"), "band23_dynSource");
    EXPECT_EQ (makeBandParameterId (10, "q"), "band10_q");
    // Display names count bands from one: index 9 becomes "Band 10 Q".
    EXPECT_EQ (makeBandParameterName (9, "Q"), "Band 10 Q");
    EXPECT_EQ (makeBandParameterName (0, "Active"), "Band 1 Active");
}

TEST (ParameterNames, ChoiceLists)
{
    EXPECT_EQ (getFilterTypeNames(), juce::StringArray ({ "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" }));
    EXPECT_EQ (getSlopeNames(), juce::StringArray ({ "12 dB/oct", "24 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" }));
    EXPECT_EQ (getChannelModeNames(), juce::StringArray ({ "Stereo", "Left", "Right", "Mid", "Side" }));
    EXPECT_EQ (getQualityNames(), juce::StringArray ({ "Zero Latency", "2x Oversampled", "4x Oversampled" }));
    // Each list getter returns a reference to one shared object, so two calls yield the same
    // address rather than fresh copies.
    EXPECT_EQ (&getFilterTypeNames(), &getFilterTypeNames());
}

TEST (ParameterNames, DefaultBandSet)
{
    const auto& set = getDefaultBandSet();
    ASSERT_EQ (set.size(), 6u);
    const float freqs[] { 30, 100, 500, 2500, 8000, 12000 };
    // These index getFilterTypeNames: 1 is Low Shelf for the 30 Hz band, 2 is High Shelf for the
    // 12 kHz band, and 0 is Bell for the four bands between.
    const int types[] { 1, 0, 0, 0, 0, 2 };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (set[i].freq, freqs[i]);
        EXPECT_EQ (set[i].type, types[i]);
        EXPECT_FLOAT_EQ (set[i].gain, 0.0f);
        EXPECT_FLOAT_EQ (set[i].q, 0.707f);
        EXPECT_EQ (set[i].slope, 0);
        EXPECT_EQ (set[i].channel, 0);
    }
}

// Host order is 24 bands of 13 parameters (indices 0 to 311), then 8 globals (312 to 319), then
// one dynSource per band (320 to 343): 312 + 8 + 24 = 344.
TEST_F (ProcessorFixture, HostOrderOfAll344Parameters)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 344);

    const char* bandSuffixes[] { "active", "on", "gain", "freq", "q", "type", "slope", "channel",
                                 "dyn", "dynThresh", "dynRange", "dynAttack", "dynRelease" };
    const char* bandNames[] { "Active", "On", "Gain", "Freq", "Q", "Type", "Slope", "Channel",
                              "Dynamic", "Dyn Threshold", "Dyn Range", "Dyn Attack", "Dyn Release" };
    const char* globalIds[] { "output", "bypass", "analyzerPrePost", "quality", "propQ", "autoGain", "monoOn", "monoFreq" };
    const char* globalNames[] { "Output", "Bypass", "Analyzer", "Quality", "Proportional Q", "Auto Gain", "Mono Maker", "Mono Below" };

    const auto check = [&] (int index, const juce::String& id, const juce::String& name, int versionHint)
    {
        // The cast reaches paramID and the version hint, which the plain AudioProcessorParameter
        // pointer does not expose.
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterIndex(), index);
        EXPECT_EQ (p->paramID, id) << "at host index " << index;
        // Asking for up to 100 characters keeps the longest names, such as "Band 24 Dynamic
        // Source", from being shortened.
        EXPECT_EQ (p->getName (100), name) << "at host index " << index;
        EXPECT_EQ (p->getVersionHint(), versionHint) << id;
        EXPECT_TRUE (p->isAutomatable()) << id;
        EXPECT_TRUE (p->getLabel().isEmpty()) << id;
    };

    int index = 0;
    for (int band = 0; band < 24; ++band)
        for (int k = 0; k < 13; ++k)
            check (index++, makeBandParameterId (band, bandSuffixes[k]), makeBandParameterName (band, bandNames[k]), 1);
    for (int g = 0; g < 8; ++g)
        check (index++, globalIds[g], globalNames[g], 1);
    for (int band = 0; band < 24; ++band)
        check (index++, makeBandParameterId (band, "dynSource"), "Band " + juce::String (band + 1) + " Dynamic Source", 2);

    EXPECT_EQ (index, 344);
    // Index 13 is the first parameter of the second band's block, because each band takes 13
    // slots.
    EXPECT_EQ (params[13]->getName (100), "Band 2 Active");
    // Index 311 = 24 × 13 − 1, the last slot of the band blocks.
    EXPECT_EQ (params[311]->getName (100), "Band 24 Dyn Release");
    // Index 319 = 312 + 7, the last global, just before the dynSource block.
    EXPECT_EQ (params[319]->getName (100), "Mono Below");
}

TEST_F (ProcessorFixture, ParameterKinds)
{
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&param ("band3_active")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&param ("band3_dyn")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&param ("bypass")), nullptr);

    auto* type = dynamic_cast<juce::AudioParameterChoice*> (&param ("band7_type"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices, getFilterTypeNames());

    auto* source = dynamic_cast<juce::AudioParameterChoice*> (&param ("band7_dynSource"));
    ASSERT_NE (source, nullptr);
    // Index 1, "External", is what a snapshot reports as externalSource.
    EXPECT_EQ (source->choices, juce::StringArray ({ "Internal", "External" }));

    auto* tap = dynamic_cast<juce::AudioParameterChoice*> (&param ("analyzerPrePost"));
    ASSERT_NE (tap, nullptr);
    // The analyser tap defaults to index 1, "Post".
    EXPECT_EQ (tap->choices, juce::StringArray ({ "Pre", "Post" }));

    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (&param ("quality"))->choices, getQualityNames());
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (&param ("band0_slope"))->choices, getSlopeNames());
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (&param ("band0_channel"))->choices, getChannelModeNames());
}

// Each row gives a parameter's plain range, its step (0 means continuous) and the value that must
// sit at the normalised midpoint.
TEST_F (ProcessorFixture, FloatRanges)
{
    struct Row { const char* id; float start, end, step, centre; };
    const Row rows[] {
        { "band2_gain",       -30.0f,    30.0f, 0.01f, 0.0f },
        { "band2_freq",        10.0f, 30000.0f, 0.0f,  1000.0f },
        { "band2_q",            0.1f,    40.0f, 0.0f,  0.707f },
        { "band2_dynThresh",  -72.0f,     0.0f, 0.1f,  -36.0f },
        { "band2_dynRange",   -24.0f,    24.0f, 0.1f,  0.0f },
        { "band2_dynAttack",    0.5f,   200.0f, 0.0f,  20.0f },
        { "band2_dynRelease",   5.0f,  2000.0f, 0.0f,  200.0f },
        { "output",           -24.0f,    24.0f, 0.01f, 0.0f },
        { "monoFreq",          20.0f,   500.0f, 0.0f,  120.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&param (r.id));
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, r.start);
        EXPECT_FLOAT_EQ (range.end, r.end);
        EXPECT_FLOAT_EQ (range.interval, r.step);
        EXPECT_FALSE (range.symmetricSkew);
        // The centre value sits in the middle of the normalised range.
        EXPECT_NEAR (range.convertTo0to1 (r.centre), 0.5f, 1.0e-4f);
    }

    // These skews follow from placing the centre at 0.5: skew = ln 0.5 / ln ((centre − start) /
    // (end − start)). For freq, (1000 − 10) / 29990 ≈ 0.0330, and ln 0.5 / ln 0.0330 ≈ 0.2032.
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat&> (param ("band0_freq")).getNormalisableRange().skew, 0.20321f, 1.0e-5f);
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat&> (param ("band0_q")).getNormalisableRange().skew, 0.16560f, 1.0e-5f);
    // Attack and release share a skew because (20 − 0.5) / 199.5 and (200 − 5) / 1995 are both
    // about 0.0977.
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat&> (param ("band0_dynAttack")).getNormalisableRange().skew, 0.29808f, 1.0e-5f);
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat&> (param ("band0_dynRelease")).getNormalisableRange().skew, 0.29808f, 1.0e-5f);
    // For monoFreq, (120 − 20) / 480 ≈ 0.208, which gives a skew of about 0.442.
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat&> (param ("monoFreq")).getNormalisableRange().skew, 0.44188f, 1.0e-5f);
}

// Stepped parameters store values on their step grid. A step of 0.01 turns 3.456 into 3.46, and a
// step of 0.1 turns −30.04 into −30.0 and 7.77 into 7.8.
TEST_F (ProcessorFixture, SteppedValuesSnap)
{
    struct Row { const char* id; float set; float expected; };
    const Row rows[] {
        { "band4_gain",      3.456f,  3.46f },
        { "band4_dynThresh", -30.04f, -30.0f },
        { "band4_dynRange",  7.77f,   7.8f },
        { "output",          -1.234f, -1.23f },
    };

    for (const auto& r : rows)
    {
        auto& p = param (r.id);
        // setValueNotifyingHost takes a normalised value, so the plain target is converted first;
        // the stored raw value is then read back.
        p.setValueNotifyingHost (p.convertTo0to1 (r.set));
        EXPECT_NEAR (raw (r.id), r.expected, 1.0e-4f) << r.id;
    }
}

// The first six bands take the default band set. The other bands start inactive as Bell at 1000
// Hz. The dynamic defaults (−24 dB, 10 ms, 120 ms) differ from the range centres checked in
// FloatRanges.
TEST_F (ProcessorFixture, Defaults)
{
    const auto& set = getDefaultBandSet();
    for (int band = 0; band < 24; ++band)
    {
        SCOPED_TRACE (band);
        const bool inSet = band < 6;
        EXPECT_EQ (raw (makeBandParameterId (band, "active")), inSet ? 1.0f : 0.0f);
        EXPECT_EQ (raw (makeBandParameterId (band, "on")), 1.0f);
        EXPECT_EQ (raw (makeBandParameterId (band, "gain")), 0.0f);
        const auto freq = inSet ? set[(size_t) band].freq : 1000.0f;
        EXPECT_NEAR (raw (makeBandParameterId (band, "freq")), freq, freq * 1.0e-6f);
        EXPECT_NEAR (raw (makeBandParameterId (band, "q")), 0.707f, 1.0e-6f);
        EXPECT_EQ (raw (makeBandParameterId (band, "type")), inSet ? (float) set[(size_t) band].type : 0.0f);
        EXPECT_EQ (raw (makeBandParameterId (band, "slope")), 0.0f);
        EXPECT_EQ (raw (makeBandParameterId (band, "channel")), 0.0f);
        EXPECT_EQ (raw (makeBandParameterId (band, "dyn")), 0.0f);
        EXPECT_NEAR (raw (makeBandParameterId (band, "dynThresh")), -24.0f, 1.0e-5f);
        EXPECT_EQ (raw (makeBandParameterId (band, "dynRange")), 0.0f);
        EXPECT_NEAR (raw (makeBandParameterId (band, "dynAttack")), 10.0f, 1.0e-4f);
        EXPECT_NEAR (raw (makeBandParameterId (band, "dynRelease")), 120.0f, 1.0e-3f);
        EXPECT_EQ (raw (makeBandParameterId (band, "dynSource")), 0.0f);
    }

    EXPECT_EQ (raw ("output"), 0.0f);
    EXPECT_EQ (raw ("bypass"), 0.0f);
    // A default of 1 selects "Post" from the analyser's choices.
    EXPECT_EQ (raw ("analyzerPrePost"), 1.0f);
    EXPECT_EQ (raw ("quality"), 0.0f);
    EXPECT_EQ (raw ("propQ"), 0.0f);
    EXPECT_EQ (raw ("autoGain"), 0.0f);
    EXPECT_EQ (raw ("monoOn"), 0.0f);
    EXPECT_NEAR (raw ("monoFreq"), 120.0f, 1.0e-3f);
}

TEST_F (ProcessorFixture, ParameterTableFollowsSuffixOrder)
{
    // The table holds 14 columns per band: the 13 host-ordered band parameters plus dynSource, in
    // bandParameterSuffixes order. Pointers are compared, so the table must hold the parameter
    // state's own atomics, not copies.
    const auto& table = processor.getParameterTable();
    for (int band = 0; band < 24; ++band)
        for (int column = 0; column < 14; ++column)
            EXPECT_EQ (table.bands[(size_t) band][(size_t) column],
                       processor.parameters.getRawParameterValue (makeBandParameterId (band, bandParameterSuffixes[(size_t) column])));

    // Globals keep the same order here as in the host list.
    const char* globalsInTableOrder[] { "output", "bypass", "analyzerPrePost", "quality", "propQ", "autoGain", "monoOn", "monoFreq" };
    for (size_t g = 0; g < 8; ++g)
        EXPECT_EQ (table.globals[g], processor.parameters.getRawParameterValue (globalsInTableOrder[g]));
}

TEST_F (ProcessorFixture, BandSnapshotReadsTheRow)
{
    const auto set = [this] (const char* suffix, float value)
    {
        auto& p = param (makeBandParameterId (8, suffix));
        // Converting to 0 to 1 first lets choice and bool parameters be set by their plain index,
        // for example type 2 or slope 3.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    };

    set ("active", 1.0f);
    set ("on", 0.0f);
    // Type 2 is High Shelf.
    set ("type", 2.0f);
    set ("freq", 440.0f);
    set ("gain", -6.5f);
    set ("q", 2.0f);
    set ("slope", 3.0f);
    // Channel 4 is Side in getChannelModeNames.
    set ("channel", 4.0f);
    set ("dyn", 1.0f);
    set ("dynThresh", -40.0f);
    set ("dynRange", 6.0f);
    set ("dynAttack", 3.0f);
    set ("dynRelease", 500.0f);
    // dynSource 1 is "External", which is read back as externalSource.
    set ("dynSource", 1.0f);

    const auto s = processor.getBandSnapshot (8);
    EXPECT_TRUE (s.active);
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.type, 2);
    EXPECT_NEAR (s.freq, 440.0f, 1.0e-2f);
    EXPECT_NEAR (s.gain, -6.5f, 1.0e-5f);
    EXPECT_NEAR (s.q, 2.0f, 1.0e-4f);
    EXPECT_EQ (s.slope, 3);
    EXPECT_EQ (s.channel, 4);
    EXPECT_TRUE (s.dyn);
    EXPECT_NEAR (s.dynThresh, -40.0f, 1.0e-5f);
    EXPECT_NEAR (s.dynRange, 6.0f, 1.0e-5f);
    EXPECT_NEAR (s.dynAttack, 3.0f, 1.0e-4f);
    EXPECT_NEAR (s.dynRelease, 500.0f, 1.0e-2f);
    EXPECT_TRUE (s.externalSource);

    // A default band reads its defaults.
    const auto d = processor.getBandSnapshot (20);
    // Band 20 lies outside the six-band default set and was not touched above, so it reads
    // inactive, Bell, 1000 Hz.
    EXPECT_FALSE (d.active);
    EXPECT_TRUE (d.on);
    EXPECT_EQ (d.type, 0);
    EXPECT_NEAR (d.freq, 1000.0f, 1.0e-3f);
}

// readBandSnapshot works on a bare table of atomic pointers, so odd raw values can be fed in
// directly.
TEST (BandSnapshot, DefaultsAndThresholdsOnRawValues)
{
    const BandSnapshot fresh;
    EXPECT_FALSE (fresh.active);
    EXPECT_TRUE (fresh.on);
    EXPECT_EQ (fresh.type, 0);
    EXPECT_FLOAT_EQ (fresh.freq, 1000.0f);
    EXPECT_FLOAT_EQ (fresh.q, 0.707f);
    EXPECT_FLOAT_EQ (fresh.dynThresh, -24.0f);
    EXPECT_FLOAT_EQ (fresh.dynAttack, 10.0f);
    EXPECT_FLOAT_EQ (fresh.dynRelease, 120.0f);
    EXPECT_FALSE (fresh.externalSource);

    // Raw values straight into a table: 0.5 exactly is false, indices truncate,
    // non-finite values keep the defaults, missing pointers keep the defaults.
    std::array<std::atomic<float>, 14> values;
    // Columns: active, on, gain, freq, q, type, slope, channel, dyn, dynThresh, dynRange, dynAttack, dynRelease, dynSource.
    const float row[] { 0.5f, 0.51f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(), 2.9f, 4.0f, 1.99f, 0.0f, -10.0f, 5.0f, 1.0f, 50.0f, 0.7f };
    // Only row 0 is filled; values must outlive the table, since the table stores only pointers
    // into it.
    BandParameterTable table;
    for (size_t i = 0; i < 14; ++i)
    {
        values[i].store (row[i]);
        table.bands[0][i] = &values[i];
    }

    // Tracing the row: active 0.5 is false and on 0.51 is true, because a bool needs more than
    // 0.5. Type 2.9 becomes 2, slope 4.0 stays 4 and channel 1.99 becomes 1. Gain −inf, freq NaN
    // and q +inf keep 0, 1000 and 0.707. dynSource 0.7 makes the band external.
    const auto s = readBandSnapshot (table, 0);
    EXPECT_FALSE (s.active);
    EXPECT_TRUE (s.on);
    EXPECT_EQ (s.type, 2);
    EXPECT_FLOAT_EQ (s.freq, 1000.0f);
    EXPECT_FLOAT_EQ (s.gain, 0.0f);
    EXPECT_FLOAT_EQ (s.q, 0.707f);
    EXPECT_EQ (s.slope, 4);
    EXPECT_EQ (s.channel, 1);
    EXPECT_FALSE (s.dyn);
    EXPECT_FLOAT_EQ (s.dynThresh, -10.0f);
    EXPECT_TRUE (s.externalSource);

    // A default-built table has no pointers, so band 3 comes back with every field at its default.
    const auto empty = readBandSnapshot (BandParameterTable {}, 3);
    EXPECT_FALSE (empty.active);
    EXPECT_FLOAT_EQ (empty.dynRelease, 120.0f);
}
