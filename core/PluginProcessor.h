#pragma once

#include "core/AnalyserFifo.h"
#include "core/DynamicEqEngine.h"
#include "core/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// State identifiers created before any instance.
namespace StateIds
{
    extern const juce::Identifier root;          // "ORLIXEQ"
    extern const juce::Identifier slotA;         // "SLOT_A"
    extern const juce::Identifier slotB;         // "SLOT_B"
    extern const juce::Identifier slotIsA;       // "slotIsA"
    extern const juce::Identifier dynTiming;     // "dynTiming"
}

// The plug-in instance: owns the parameter state and its undo history, the
// analyser taps, meters, listen band, engine, audio-path members, the table of
// raw parameter pointers and the A/B snapshot trees.
class ZentrelAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::AsyncUpdater
{
public:
    ZentrelAudioProcessor();
    ~ZentrelAudioProcessor() override;

    //==========================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // "quality" listener: may run on any thread, including the audio thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Latency report to the host (message thread).
    void handleAsyncUpdate() override;

    //==========================================================================
    static BusesProperties createBusesProperties();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // One band's settings read lock-free from the parameter table.
    BandSnapshot getBandSnapshot (int band) const noexcept;

    // Latency in samples of the oversampler for `factor` (0 for factor <= 1, and
    // before the first preparation). Safe on any thread: reads figures cached
    // by prepareToPlay.
    int getOversamplingLatency (int factor) const;

    // Selects the oversampler for `factor` (1, 2 or 4) and re-prepares the engine
    // at the new internal rate. Audio thread or prepareToPlay; never allocates.
    void setOversamplingFactor (int factor);

    // One chunk of the audio path; `sidechain` is null when there is none.
    void processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain);

    // Engine's internal (oversampled) rate; the editor reads it.
    double getInternalSampleRate() const noexcept { return internalSampleRate.load (std::memory_order_relaxed); }

    const BandParameterTable& getParameterTable() const noexcept { return parameterTable; }

    //==========================================================================
    // A/B snapshots and the preset name (message thread). The snapshot trees and
    // the live state's replacement are guarded by snapshotLock, which the host's
    // state calls take as well; the audio thread never takes it.

    // The migrated snapshot under root's child of type slotType, or an invalid tree.
    static juce::ValueTree readSlotTree (const juce::ValueTree& root, const juce::Identifier& slotType);

    // Copies the live state into snapshot A (false) or B (true).
    void storeSlot (bool slotB);

    // Makes snapshot A (false) or B (true) the live state and clears the undo history.
    void recallSlot (bool slotB);

    // The A/B switch: stores the live state into the slot being left and recalls
    // the chosen one. Choosing the slot that is already current does nothing
    // and returns false.
    bool switchToSlot (bool slotB);

    bool isSlotA() const noexcept { return slotIsAActive.load(); }

    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);

    // Which preset the name came from, when a factory and a user preset share
    // it: the user preset file the state was last loaded from or saved as, or
    // none for a factory preset.  Kept for the processor's life (not saved);
    // it counts only while `name` is still the preset name.  A state loaded
    // from elsewhere (host, snapshot) forgets it.
    struct PresetOrigin
    {
        juce::String name;
        juce::File userFile;
    };

    PresetOrigin getPresetOrigin() const;
    void setPresetOrigin (PresetOrigin origin);

    // Applies factory preset `index` and names the state after it, both in one
    // undo step ("Load preset"): undo brings back the curve and the name it
    // had before, redo the preset's. An index out of range changes nothing.
    void loadFactoryPreset (int index);

    // Replaces the live state with a user preset file (migrated, undo history
    // cleared) and names the state after it. A missing, unreadable or foreign
    // file changes nothing and returns false.
    bool loadUserPreset (const juce::File& file);

    //==========================================================================
    // Properties of the live state that are not parameters (view properties,
    // display options), written without undo under the same lock as the host's
    // state calls, so a host saving from another thread never sees a half
    // written tree. Message thread; never the audio thread.
    using StateProperties = std::initializer_list<std::pair<juce::Identifier, juce::var>>;
    void setStateProperties (StateProperties values);

    // A copy of the live state's own properties (view properties, display
    // options, the preset name; no parameters): a tree of the live state's
    // type with no children, taken under the lock the host's state calls
    // hold. The views read the state's properties only through this: a host
    // may load a state from another thread at any time, replacing the tree.
    juce::ValueTree copyStateProperties() const;

    // Calls `read` with the live state under that same lock and returns what
    // it returns, copying nothing: for reads made often (a timer's), which
    // take single values and keep nothing of the tree.
    template <typename Read>
    auto readStateProperties (Read&& read) const
    {
        const juce::ScopedLock sl (snapshotLock);
        return read (static_cast<const juce::ValueTree&> (parameters.state));
    }

    // The open editor's window size and plate placement. Written like
    // setStateProperties and remembered: every state that replaces the live
    // one (A/B switch, user preset, host state load) gets them again, so the
    // state always describes the window that is open rather than the size a
    // snapshot or preset was saved at. `editor` names the writer;
    // releaseEditorView (editor) forgets its values (an editor that is gone
    // has no size to keep).
    void setEditorViewProperties (const void* editor, StateProperties values);
    void releaseEditorView (const void* editor);

    // The lock every load and replacement of the live state holds, which also
    // clears the undo history. A host may load a state on a thread of its own;
    // the editor's undo and redo, which change the live tree and move the
    // history, hold this lock too.
    const juce::CriticalSection& getStateLock() const noexcept { return snapshotLock; }

    //==========================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::UndoManager undoManager;

    AnalyserFifo postAnalyserFifo;
    AnalyserFifo preAnalyserFifo;

    std::atomic<int> listenBand { -1 };

    std::atomic<float> outputPeakDb { -100.0f };
    std::atomic<float> outputRmsDb { -100.0f };

private:
    void cacheParameterPointers();
    void pollLatencyReportRequest();
    void applyListenFilter (juce::AudioBuffer<float>& main, int numSamples, int numChannels);

    // "quality" index to oversampling factor: 1 -> 2, 2 -> 4, anything else -> 1.
    static int oversamplingFactorForQuality (int quality) noexcept;

public:
    DynamicEqEngine engine;

private:
    // One second-order section of the listen (solo) filter; identity when built.
    using ListenFilterSection = BiquadSection;

    using Oversampler = juce::dsp::Oversampling<float>;
    using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    ListenFilterSection listenSections[2][2];   // per channel, two sections in series
    float listenFrequency = 1000.0f;
    float listenQ = 2.0f;
    int listenType = -1;
    float listenFade = 0.0f;

    std::unique_ptr<Oversampler> mainOversampler2x, mainOversampler4x;
    Oversampler* activeMainOversampler = nullptr;
    std::unique_ptr<Oversampler> sidechainOversampler2x, sidechainOversampler4x;
    Oversampler* activeSidechainOversampler = nullptr;
    juce::AudioBuffer<float> sidechainScratch;
    bool sidechainWasNeeded = false;

public:
    // Quality choice index 0..2, written by the "quality" listener, read by the audio path.
    std::atomic<int> qualityIndex { 0 };

private:
    int oversamplingFactor = 1;
    std::atomic<double> internalSampleRate { 44100.0 };
    int oversamplingLatency = 0;

    // Rounded latencies of the 2x and 4x main oversamplers, cached when they
    // are built so that the latency report never touches the oversamplers.
    std::atomic<int> oversamplerLatency2x { 0 };
    std::atomic<int> oversamplerLatency4x { 0 };

    LinearRamp outputGainRamp;
    LinearRamp bypassRamp;
    LinearRamp autoGainRamp;

    // Set by prepareToPlay: the next chunk starts the bypass ramp at the bypass
    // switch's state, and the next chunk that runs the engine starts the output
    // trim and auto-gain ramps at their gains, instead of ramping to them from
    // wherever they stood (silence, the first time), so the first block after a
    // preparation is heard as the parameters set it.
    bool bypassRampStartsAtTarget = true;
    bool gainRampsStartAtTargets = true;

    juce::AudioBuffer<float> dryRing;
    int dryRingWriteIndex = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> blockScratchA, blockScratchB;
    bool wasBypassed = false;
    double hostSampleRate = 0.0;

public:
    std::atomic<bool> legacyDynamicTiming { false };

private:
    BandParameterTable parameterTable;

public:
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    std::atomic<bool> slotIsAActive { true };

private:
    // Guards slotA, slotB and every replacement of the live state made here.
    juce::CriticalSection snapshotLock;
    void replaceLiveState (juce::ValueTree newState);

    // Guarded by snapshotLock: the open editor's view properties and the editor
    // that wrote them (null when no editor keeps any).
    juce::NamedValueSet editorViewProperties;
    const void* editorViewOwner = nullptr;

    // Clears the undo history now on the message thread; from another thread,
    // asks the message thread to (the latency pump's next tick). Callers hold
    // snapshotLock.
    void clearUndoHistory();
    void clearRequestedUndoHistory();
    std::atomic<bool> undoHistoryClearRequested { false };

    PresetOrigin presetOrigin;   // guarded by snapshotLock

private:
    int preparedBlockSize = 512;
    int preparedChannels = 2;

    // The "quality" listener can run on the audio thread, where posting a
    // message would lock and allocate. It only raises this flag; a timer on
    // the message thread turns it into the latency report (and clears an undo
    // history that a state load off the message thread asked to clear).
    std::atomic<bool> latencyReportRequested { false };

    struct LatencyReportPump : juce::Timer
    {
        explicit LatencyReportPump (ZentrelAudioProcessor& p) : owner (p) {}
        void timerCallback() override { owner.pollLatencyReportRequest(); }
        ZentrelAudioProcessor& owner;
    };
    LatencyReportPump latencyReportPump { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZentrelAudioProcessor)
};
