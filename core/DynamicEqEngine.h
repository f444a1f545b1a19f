#pragma once

#include "core/BandDetector.h"
#include "core/BandFilter.h"
#include "core/ParameterLayout.h"
#include "core/SectionChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

// One band's working state inside the engine.
struct BandState
{
    bool active = false;
    bool on = true;
    int type = 0;
    int channel = 0;
    int slope = 0;
    float frequency = 1000.0f;  // smoothed, Hz
    float gainDb = 0.0f;        // smoothed static gain (0 while the band is off)
    float q = 0.707f;           // smoothed
    float dynamicGainDb = 0.0f; // smoothed dynamic gain change
    float fade = 0.0f;          // 0 silent .. 1 fully in
    float weightStart = 0.0f;   // smoothstep of the fade at the start of the sub-block
    float weightEnd = 0.0f;     // ... and at its end
};

// value += (target - value) x coeff, snapping to target once closer than threshold.
inline void smoothTowards (float coeff, float& value, float target, float threshold) noexcept
{
    value += (target - value) * coeff;
    if (std::abs (target - value) < threshold)
        value = target;
}

// The 24-band dynamic EQ that runs on the audio thread. The caller writes `targets`
// and the five globals, then calls process() on the (possibly oversampled) buffer;
// bands are smoothed, faded, redesigned and run in sub-blocks of at most 32 samples.
class DynamicEqEngine
{
public:
    static constexpr int maxSubBlockSize = 32;

    DynamicEqEngine();

    // Sets the internal rate (not above 0 or not a number: 44100) and channel count
    // (clamped to 1..2) and returns every band, filter, detector and published value to
    // its construction state; the next sub-block takes every target at once.
    void prepare (double sampleRate, int numChannels) noexcept;

    // Loads every band from its target at once, without fades.
    void refreshAllBands() noexcept;

    // Clears all signal memory (filter, detector and mono-maker states); coefficients,
    // fades and targets stay.
    void reset() noexcept;

    // Processes up to two channels of `buffer` in place. `sidechain` feeds the bands that
    // detect on the external source; null (or too short) means silence for them.
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain) noexcept;

    // Auto-gain compensation in dB for the bands as they stand (0 when auto gain is off).
    float computeAutoGain() const noexcept;

    // Written by the audio path before each process() call, on the same thread.
    std::array<BandSnapshot, kNumBands> targets {};
    bool propQEnabled = false;
    bool autoGainEnabled = false;
    bool monoOn = false;
    float monoFrequency = 120.0f;
    bool legacyDynamicTiming = false;

    // Published for other threads (relaxed loads): each band's current dynamic gain
    // change and the smoothed auto-gain compensation, in dB.
    std::array<std::atomic<float>, kNumBands> bandDynamicGainDb;
    std::atomic<float> autoGainDb { 0.0f };

    // Read-only views of the working state.
    double getSampleRate() const noexcept                       { return sampleRate; }
    int getNumChannels() const noexcept                         { return numChannels; }
    float getSmoothingCoeff() const noexcept                    { return smoothingCoeff; }
    float getFadeStep() const noexcept                          { return fadeStep; }
    float getPropQAmount() const noexcept                       { return propQAmount; }
    const BandState& getBandState (int band) const noexcept     { return bands[(size_t) band]; }
    const BandFilter& getFilter (int band, int slot) const noexcept { return filters[(size_t) band][(size_t) slot]; }
    const DetectorBallistics& getDetector (int band) const noexcept { return detectors[(size_t) band]; }
    float getMonoFade() const noexcept                          { return monoFade; }
    float getMonoDesignedFrequency() const noexcept             { return monoDesignedFrequency; }
    const BiquadSection& getMonoSideSection (int index) const noexcept { return monoSideFilter[(size_t) index]; }

private:
    bool isWanted (int band) const noexcept;
    bool isMonoMakerActive() const noexcept;
    bool runsOnMidSide (const BandState& state) const noexcept;

    // Returns true when the sub-block's band updates changed nothing at all and its audio
    // joined the steady stretch: the following sub-blocks of the same call would do the
    // same, so they only extend the stretch.
    bool processSubBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                          int start, int n) noexcept;

    void loadBandTarget (int band) noexcept;
    void clearBandFilterState (int band) noexcept;
    void advanceBandFade (BandState& state, bool fadeIn, int n) noexcept;
    void updateBand (int band, int n) noexcept;
    void updateBandCoefficients (int band) noexcept;

    // Returns whether any band's detector ran.
    bool runDetectors (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                       int start, int n) noexcept;
    const float* detectorInput (int band, const juce::AudioBuffer<float>& buffer,
                                const juce::AudioBuffer<float>* sidechain, int start, int n) noexcept;
    void settleDynamicGain (int band) noexcept;
    void finishDetector (int band) noexcept;

    void updateMonoFade (int n) noexcept;
    void processMonoMakerSide (float* side, int n) noexcept;

    // Runs the bands of one routing group (left/right or mid/side) over the sub-block.
    void runBandGroup (bool midSide, float* channel0, float* channel1, int n) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    float smoothingCoeff = 1.0f;
    float fadeStep = 1.0f;
    bool snapPending = true;
    float propQAmount = 0.0f;

    std::array<BandState, kNumBands> bands {};
    std::array<std::array<BandFilter, 2>, kNumBands> filters {};
    std::array<DetectorBallistics, kNumBands> detectors {};
    std::array<SectionTrigonometry, kNumBands> designTrigonometry {};   // of each band's latest design

    std::array<BiquadSection, 2> monoSideFilter {};
    float monoDesignedFrequency = -1.0f;
    float monoSmoothedFrequency = -1.0f;
    float monoFade = 0.0f;
    float monoWeightStart = 0.0f;
    float monoWeightEnd = 0.0f;

    float autoGainSmoothed = 0.0f;

    // Each band's spectral weight in the auto-gain sum, kept while its shape, frequency and Q stay.
    struct AutoGainWeight
    {
        bool valid = false;
        int type = 0;
        float frequency = 0.0f, q = 0.0f;
        double weight = 0.0;
    };

    mutable std::array<AutoGainWeight, kNumBands> autoGainWeights {};

    // Detector inputs of the current sub-block: mid and side of the main input and of the
    // sidechain, and silence.
    enum DetectorSignal { mainMid, mainSide, sidechainMid, sidechainSide, numDetectorSignals };
    std::array<std::array<float, maxSubBlockSize>, numDetectorSignals> detectorSignals {};
    std::array<bool, numDetectorSignals> detectorSignalReady {};
    std::array<float, maxSubBlockSize> detectorScratch {};

    // The sections of fully wet band filters, gathered per channel in band order so that
    // they run as one wavefront: the two channels' chains side by side, whatever bands
    // (and placements) they come from.
    struct ChainList
    {
        int count = 0;
        bool interpolate = false;   // some section of the chain sweeps its coefficients
        std::array<ChainSection, kNumBands * kMaxSectionsPerBand> sections {};
    };

    using ChainLists = std::array<ChainList, 2>;

    // Filters with fixed or sweeping coefficients gathered for the current sub-block; a
    // band that crossfades, fades or mixes runs on its own after the sections before it.
    struct ChainBatch
    {
        ChainLists channels {};
        int numSweeping = 0;
        std::array<BandFilter*, kNumBands * 2> sweepingFilters {};
    };

    static void addToChains (ChainLists& lists, int channel, BandFilter& filter) noexcept;
    static void runChains (const ChainLists& lists, float* const* channels, int n, bool inPieces) noexcept;
    void addToBatch (int channel, BandFilter& filter) noexcept;
    void runBatch (float* const* channels, int n) noexcept;

    ChainBatch batch;

    // Consecutive sub-blocks in which every audible band runs in the chains with fixed
    // coefficients (none fades, crossfades or sweeps) and the mono maker, if audible, is
    // fully in at its designed frequency. Their audio waits and runs as one wavefront
    // over the whole stretch, the states flushed between sub-blocks as usual, which saves
    // filling and draining the wavefront every 32 samples. Anything about to change a
    // filter in the stretch's chains runs the stretch first.
    struct SteadyRun
    {
        int start = 0;
        int length = 0;             // 0: nothing waits
        bool leftRight = false;
        bool midSide = false;       // the mid/side conversion runs (mid/side bands or the mono maker)
        bool monoMaker = false;
        ChainLists leftRightChains {};
        ChainLists midSideChains {};
    };

    bool subBlockIsSteady() const noexcept;
    bool gatherSteadyChains (bool midSide, ChainLists& lists) noexcept;
    void runSteady() noexcept;
    void extendSteady (int start, int n) noexcept;

    // Called before anything changes a band filter's coefficients, cascade or bypass.
    void beforeFilterChange() noexcept
    {
        ++filterChanges;
        if (steady.length > 0)
            runSteady();
    }

    // What the per-sub-block updates may change, to tell whether they changed anything.
    struct UpdatedValues
    {
        std::array<BandState, kNumBands> bands {};
        float propQAmount = 0.0f, monoSmoothedFrequency = 0.0f, monoFade = 0.0f;
        float monoWeightStart = 0.0f, monoWeightEnd = 0.0f, autoGainSmoothed = 0.0f;
        unsigned int filterChanges = 0;
    };

    void rememberUpdatedValues (UpdatedValues& values) const noexcept;
    bool updatedValuesUnchanged (const UpdatedValues& values) const noexcept;

    // Consecutive sub-blocks in which every audible band runs on left and right in the
    // chains, fully wet and without crossfades, while some sweep their coefficients (the
    // dynamic bands). Each sub-block's coefficients are kept as the chains would have
    // computed them, and the audio of the stretch runs as one wavefront that carries the
    // sweep from one sub-block into the next. Anything that would clear a filter's states
    // runs the stretch first.
    struct SweepRun
    {
        int start = 0;
        int length = 0;             // 0: nothing waits
        ChainLists chains {};
        alignas (32) std::array<float, (size_t) sweepTableSize (kNumBands * kMaxSectionsPerBand)> coefficients {};
    };

    bool joinSweep (int start, int n) noexcept;
    void runSweep() noexcept;

    // The stretch and the current sub-block's chains. Kept on the heap: some 260 KB inside
    // the engine (and the processor that holds it) would move the engine's other state
    // and the processor's buffers to new places in memory, which made the static paths
    // measurably slower.
    struct SweepStorage
    {
        SweepRun run;
        ChainLists current;
    };

    std::unique_ptr<SweepStorage> sweepStorage = std::make_unique<SweepStorage>();
    SweepRun& sweep = sweepStorage->run;
    ChainLists& sweepChains = sweepStorage->current;
    SteadyRun steady;
    juce::AudioBuffer<float>* currentBuffer = nullptr;
    unsigned int filterChanges = 0;
    bool lastSubBlockQuiet = false;     // steady, and no detector ran
    UpdatedValues beforeUpdates;
};
