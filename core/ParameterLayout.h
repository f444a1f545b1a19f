#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// The parameter vocabulary of the plug-in: IDs, display names, choice lists, the
// default band set, the processor's table of raw value pointers and the plain
// per-band record the audio thread reads from it.

constexpr int kNumBands = 24;
constexpr int kNumBandParameters = 14;
constexpr int kNumGlobalParameters = 8;
constexpr int kNumParameters = kNumBands * kNumBandParameters + kNumGlobalParameters; // 344

// Column order of a band row (also the field order of BandSnapshot).
enum BandParameterIndex
{
    bandActive = 0,
    bandOn,
    bandGain,
    bandFreq,
    bandQ,
    bandType,
    bandSlope,
    bandChannel,
    bandDyn,
    bandDynThresh,
    bandDynRange,
    bandDynAttack,
    bandDynRelease,
    bandDynSource
};

// Order of the globals after the 24 band rows.
enum GlobalParameterIndex
{
    globalOutput = 0,
    globalBypass,
    globalAnalyzerPrePost,
    globalQuality,
    globalPropQ,
    globalAutoGain,
    globalMonoOn,
    globalMonoFreq
};

// Band parameter suffixes in table order.
extern const std::array<const char*, kNumBandParameters> bandParameterSuffixes;

// Global parameter IDs in creation order.
extern const std::array<const char*, kNumGlobalParameters> globalParameterIds;

namespace ParameterIds
{
    inline constexpr const char* output = "output";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* analyzerPrePost = "analyzerPrePost";
    inline constexpr const char* quality = "quality";
    inline constexpr const char* propQ = "propQ";
    inline constexpr const char* autoGain = "autoGain";
    inline constexpr const char* monoOn = "monoOn";
    inline constexpr const char* monoFreq = "monoFreq";
}

// Filter shapes, in the order of getFilterTypeNames().
enum FilterType
{
    filterBell = 0,
    filterLowShelf,
    filterHighShelf,
    filterNotch,
    filterHighPass,
    filterLowPass
};

// Stereo placements, in the order of getChannelModeNames().
enum ChannelMode
{
    channelStereo = 0,
    channelLeft,
    channelRight,
    channelMid,
    channelSide
};

// Slope in dB/oct for each slope index; a pass shape of slope s runs s/12 sections.
inline constexpr std::array<int, 5> slopeDbPerOctave { 12, 24, 48, 72, 96 };

// "band" + index + "_" + suffix, e.g. band0_active.
juce::String makeBandParameterId (int band, const char* suffix);

// "Band " + (index + 1) + " " + name, e.g. "Band 10 Q".
juce::String makeBandParameterName (const int& band, const char* name);

const juce::StringArray& getFilterTypeNames();
const juce::StringArray& getSlopeNames();
const juce::StringArray& getChannelModeNames();
const juce::StringArray& getQualityNames();

struct BandSetting
{
    float freq = 1000.0f;   // Hz
    float gain = 0.0f;      // dB
    float q = 0.707f;
    int type = filterBell;
    int slope = 0;
    int channel = channelStereo;
};

// The six bands a new instance starts with (also the first factory preset).
const std::vector<BandSetting>& getDefaultBandSet();

// Value ranges shared by the layout and by anything that needs to clamp or map values.
namespace ParameterRanges
{
    // Skew that puts `centre` in the middle of the normalised range.
    float skewForCentre (float start, float end, float centre) noexcept;

    juce::NormalisableRange<float> gain();
    juce::NormalisableRange<float> freq();
    juce::NormalisableRange<float> q();
    juce::NormalisableRange<float> dynThresh();
    juce::NormalisableRange<float> dynRange();
    juce::NormalisableRange<float> dynAttack();
    juce::NormalisableRange<float> dynRelease();
    juce::NormalisableRange<float> output();
    juce::NormalisableRange<float> monoFreq();
}

// Raw pointers to every parameter's current (unnormalised) value.
struct BandParameterTable
{
    using ValuePointer = const std::atomic<float>*;

    std::array<std::array<ValuePointer, kNumBandParameters>, kNumBands> bands {};
    std::array<ValuePointer, kNumGlobalParameters> globals {};
};

// One band's settings as plain values.
struct BandSnapshot
{
    bool active = false;
    bool on = true;
    int type = 0;
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 0.707f;
    int slope = 0;
    int channel = 0;
    bool dyn = false;
    float dynThresh = -24.0f;
    float dynRange = 0.0f;
    float dynAttack = 10.0f;
    float dynRelease = 120.0f;
    bool externalSource = false;
};

// Reads one row of the table into a snapshot: booleans are values above 0.5,
// indices truncate, floats are copied. Lock-free; null pointers keep defaults.
BandSnapshot readBandSnapshot (const BandParameterTable& table, int band) noexcept;

// The 344 parameters in host order: per band "active".."dynRelease", then the
// globals, then the 24 "dynSource" switches (version hint 2).
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();
