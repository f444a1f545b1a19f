/*
 * Sets up the processor instance: bus rules, the cached parameter pointers and the latency report
 * to the host. The constructor builds the parameter state, caches raw value pointers, stamps the
 * state version, seeds both A/B snapshots and starts a message-thread timer. A "quality" change
 * only stores the index and raises a flag. The timer's poll turns the flag into an async update,
 * and handleAsyncUpdate then recomputes and reports the latency. The same poll also carries out
 * undo-history clears requested from other threads.
 */
#include "core/PluginProcessor.h"
#include "core/StateMigration.h"

namespace StateIds
{
    const juce::Identifier root { "ORLIXEQ" };
    const juce::Identifier slotA { "SLOT_A" };
    const juce::Identifier slotB { "SLOT_B" };
    const juce::Identifier slotIsA { "slotIsA" };
    const juce::Identifier dynTiming { "dynTiming" };
}

namespace
{
    // Timer period of the message-thread poll; a quality change reaches the host within about one
    // tick plus the async dispatch.
    constexpr int latencyPollIntervalMs = 20;
}

//==============================================================================
ZentrelAudioProcessor::ZentrelAudioProcessor()
    : juce::AudioProcessor (createBusesProperties()),
      parameters (*this, &undoManager, StateTreeIds::parameters, createParameterLayout())
{
    // Must run before any getBandSnapshot call; parameters is already built in the initialiser
    // list, so every ID lookup can succeed.
    cacheParameterPointers();

    // Stamped before the copies below so both snapshots carry the version too.
    parameters.state.setProperty (StateTreeIds::orlixVersion, currentStateVersion, nullptr);

    // Both snapshots start as the startup state, so switching to B before anything was stored
    // there recalls that state.
    slotA = parameters.copyState();
    slotB = parameters.copyState();

    parameters.addParameterListener (ParameterIds::quality, this);

    // The listener only fires on later changes, so the index is seeded from the current value. If
    // the lookup fails, the index stays 0.
    if (const auto* quality = parameters.getRawParameterValue (ParameterIds::quality))
        qualityIndex.store (static_cast<int> (quality->load()), std::memory_order_relaxed);

    // Starts with an empty history so the first undo step is a user change.
    undoManager.clearUndoHistory();

    latencyReportPump.startTimer (latencyPollIntervalMs);
}

ZentrelAudioProcessor::~ZentrelAudioProcessor()
{
    // The listener, the timer and any queued async update are all removed here, so no callback can
    // reach the object while it is being destroyed.
    parameters.removeParameterListener (ParameterIds::quality, this);
    latencyReportPump.stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
ZentrelAudioProcessor::BusesProperties ZentrelAudioProcessor::createBusesProperties()
{
    // The third argument marks the bus as on by default; the sidechain starts disabled.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessorValueTreeState::ParameterLayout ZentrelAudioProcessor::createParameterLayout()
{
    return buildParameterLayout();
}

void ZentrelAudioProcessor::cacheParameterPointers()
{
    for (int band = 0; band < kNumBands; ++band)
        for (int column = 0; column < kNumBandParameters; ++column)
            parameterTable.bands[(size_t) band][(size_t) column] =
                parameters.getRawParameterValue (makeBandParameterId (band, bandParameterSuffixes[(size_t) column]));

    for (size_t i = 0; i < globalParameterIds.size(); ++i)
        parameterTable.globals[i] = parameters.getRawParameterValue (globalParameterIds[i]);
}

BandSnapshot ZentrelAudioProcessor::getBandSnapshot (int band) const noexcept
{
    return readBandSnapshot (parameterTable, band);
}

//==============================================================================
const juce::String ZentrelAudioProcessor::getName() const
{
    return "Orlix EQ";
}

double ZentrelAudioProcessor::getTailLengthSeconds() const
{
    return 0.05;
}

juce::AudioProcessorParameter* ZentrelAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIds::bypass);
}

const juce::String ZentrelAudioProcessor::getProgramName (int)
{
    return "Default";
}

//==============================================================================
bool ZentrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto numInputs = layouts.inputBuses.size();

    // Accepts only one or two input buses and exactly one output bus.
    if (numInputs < 1 || numInputs > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto& mainIn = layouts.inputBuses.getReference (0);
    const auto& mainOut = layouts.outputBuses.getReference (0);

    // Main in and out must match: mono/mono or stereo/stereo, never mono in with stereo out.
    if (mainIn != mainOut)
        return false;

    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;

    if (numInputs == 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);

        // The sidechain may be disabled, mono or stereo, independently of the main bus.
        if (! sidechain.isDisabled()
            && sidechain != juce::AudioChannelSet::mono()
            && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

//==============================================================================
void ZentrelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != ParameterIds::quality)
        return;

    // newValue is the choice index, clamped to 0..2; e.g. 2.0 stores 2, which maps to 4x
    // oversampling.
    qualityIndex.store (juce::jlimit (0, 2, static_cast<int> (newValue)), std::memory_order_relaxed);

    // This may run on the audio thread, where posting the update (or even asking
    // the message manager which thread this is) would lock or allocate: only
    // leave a flag, which the message-thread pump turns into the report.
    latencyReportRequested.store (true, std::memory_order_release);
}

void ZentrelAudioProcessor::pollLatencyReportRequest()
{
    // exchange reads and clears the flag in one step, so a request raised in between is not lost.
    // Acquire pairs with the listener's release store.
    if (latencyReportRequested.exchange (false, std::memory_order_acquire))
        triggerAsyncUpdate();

    // Runs on every tick, whether or not a latency report was due.
    clearRequestedUndoHistory();
}

void ZentrelAudioProcessor::handleAsyncUpdate()
{
    // Reads the index at delivery time, so several quick changes produce one report of the latest
    // choice.
    const auto factor = oversamplingFactorForQuality (qualityIndex.load (std::memory_order_relaxed));
    const auto latency = getOversamplingLatency (factor);

    // The latency is set only when it differs, but the host is still told on every update.
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    updateHostDisplay (ChangeDetails().withLatencyChanged (true));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Entry point the JUCE plug-in wrapper calls; the wrapper takes ownership of the returned
    // instance.
    return new ZentrelAudioProcessor();
}
