/*
 * Runs a multi-band equaliser on at most two channels, with gain-shaped bands that a detector can
 * move, optional mid/side placement, a mono maker on the side signal and an automatic output gain.
 * process cuts the buffer into sub-blocks. Each sub-block glides band and global values toward
 * targets, runs the detectors and redesigns the coefficients. It then either filters at once or is
 * deferred into a steady stretch (fixed coefficients) or a sweep stretch (coefficients recorded
 * per piece), which runSteady and runSweep later filter in place through currentBuffer. After each
 * sub-block at most one kind of stretch is left pending, and a pending sweep runs before filter
 * states are cleared or handed over. prepare sets snapPending, so the first sub-block takes every
 * target at once.
 */
#include "core/DynamicEqEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Detector gain smoothing: a time constant of one sub-block (1 - e^-1).
    constexpr float kDetectorGainCoeff = 0.63212055f;

    // Gain shapes are the filter types up to filterHighShelf in enum order. They take the dynamic
    // gain, feed the auto gain and keep running at 0 dB when switched off.
    bool isGainShape (int type) noexcept         { return type <= filterHighShelf; }
    // Only Mid and Side are mid/side placements; stereo, left and right bands run on the
    // left/right signal.
    bool isMidSidePlacement (int channel) noexcept { return channel == channelMid || channel == channelSide; }
}

DynamicEqEngine::DynamicEqEngine()
{
    // Zeroed here so bandDynamicGainDb reads 0 dB even before prepare runs.
    for (auto& gain : bandDynamicGainDb)
        gain.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
bool DynamicEqEngine::isWanted (int band) const noexcept
{
    // A switched-off gain shape stays wanted so it can glide to 0 dB without a fade, while a
    // switched-off notch or pass band is not wanted and fades out.
    const auto& t = targets[(size_t) band];
    return t.active && (t.on || isGainShape (t.type));
}

bool DynamicEqEngine::isMonoMakerActive() const noexcept
{
    // Needs exactly two channels because it filters the side signal; a zero or negative frequency
    // counts as off.
    return monoOn && monoFrequency > 0.0f && numChannels == 2;
}

bool DynamicEqEngine::runsOnMidSide (const BandState& state) const noexcept
{
    // With one channel, a Mid or Side band falls back to the plain channel group.
    return isMidSidePlacement (state.channel) && numChannels > 1;
}

//==============================================================================
void DynamicEqEngine::prepare (double newSampleRate, int newNumChannels) noexcept
{
    // Non-positive or non-finite rates fall back to 44100 Hz, so the coefficients below stay
    // finite.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    // One-pole coefficient for a 20 ms time constant stepped once per 32 samples. At 48000 Hz,
    // 32/48000/0.02 = 0.0333 and 1 - e^-0.0333 ≈ 0.033 of the remaining distance per step.
    smoothingCoeff = sampleRate > 0.0 ? (float) (1.0 - std::exp (-(32.0 / sampleRate) / 0.02)) : 1.0f;
    // Fades last 15 ms. At 48000 Hz that is 720 samples, so fadeStep = 1/720, and a fade moving 32
    // samples per sub-block needs 23 sub-blocks to go from 0 to 1.
    fadeStep = (float) (1.0 / std::max (1.0, sampleRate * 15.0 * 0.001));
    // The first sub-block after prepare jumps every band and global value to its target instead of
    // gliding from the cleared defaults.
    snapPending = true;
    propQAmount = 0.0f;

    for (auto& pair : filters)
        for (auto& filter : pair)
            filter.prepare (sampleRate, fadeStep);

    for (auto& detector : detectors)
        detector.prepare (sampleRate);

    // Targets are cleared too, so anything meant to be heard has to be written into targets after
    // prepare.
    targets.fill (BandSnapshot());
    bands.fill (BandState());

    for (auto& gain : bandDynamicGainDb)
        gain.store (0.0f, std::memory_order_relaxed);

    autoGainDb.store (0.0f, std::memory_order_relaxed);
    autoGainSmoothed = 0.0f;

    // -1 differs from any smoothed frequency the mono maker uses, so its side filter is redesigned
    // the first time it runs.
    monoDesignedFrequency = -1.0f;
    monoSmoothedFrequency = -1.0f;
    monoFade = 0.0f;
    monoWeightStart = 0.0f;
    monoWeightEnd = 0.0f;
    for (auto& section : monoSideFilter)
        section.setIdentity();

    detectorScratch.fill (0.0f);
}

void DynamicEqEngine::refreshAllBands() noexcept
{
    // Snaps every band, proportional Q, mono maker and auto gain straight to the current targets,
    // with no fade or glide, and redesigns coefficients; filter states are left as they are.
    for (int band = 0; band < kNumBands; ++band)
    {
        loadBandTarget (band);

        auto& state = bands[(size_t) band];
        const auto& target = targets[(size_t) band];
        state.gainDb = (isGainShape (state.type) && ! state.on) ? 0.0f : target.gain;

        const float weight = isWanted (band) ? 1.0f : 0.0f;
        state.fade = state.weightStart = state.weightEnd = weight;
        // Dynamic gains restart at 0 dB, matching the zeroed state.dynamicGainDb from
        // loadBandTarget.
        bandDynamicGainDb[(size_t) band].store (0.0f, std::memory_order_relaxed);
    }

    propQAmount = propQEnabled ? 1.0f : 0.0f;

    // Designed only after every band is loaded and propQAmount is set, because the design reads
    // both.
    for (int band = 0; band < kNumBands; ++band)
        updateBandCoefficients (band);

    monoSmoothedFrequency = monoFrequency;
    monoFade = monoWeightStart = monoWeightEnd = isMonoMakerActive() ? 1.0f : 0.0f;

    // Computed last, as it reads each band's loaded gain and weightEnd.
    autoGainSmoothed = computeAutoGain();
    autoGainDb.store (autoGainSmoothed, std::memory_order_relaxed);
}

void DynamicEqEngine::reset() noexcept
{
    // Clears only the filter, detector and side-filter histories; coefficients, fades and smoothed
    // values are kept.
    for (auto& pair : filters)
        for (auto& filter : pair)
            filter.resetState();

    for (auto& detector : detectors)
        detector.resetState();

    for (auto& section : monoSideFilter)
        section.clearState();
}

//==============================================================================
void DynamicEqEngine::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain) noexcept
{
    const int numSamples = buffer.getNumSamples();
    // Only the first two channels are filtered; any further channels pass through untouched.
    const int channels = std::min (buffer.getNumChannels(), 2);

    if (numSamples < 1 || channels < 1)
        return;

    // numChannels follows each buffer, so a mono buffer routes every band to slot 0 even after
    // stereo ones.
    numChannels = channels;
    // runSteady and runSweep write into this buffer at their stored offsets; it is valid only
    // during this call.
    currentBuffer = &buffer;

    // Targets and globals stay as they are for the whole call: once a sub-block's updates
    // change nothing, the later ones would not either.
    bool atRest = false;

    for (int start = 0; start < numSamples; start += maxSubBlockSize)
    {
        const int n = std::min (maxSubBlockSize, numSamples - start);

        // Once at rest, the remaining sub-blocks only lengthen the pending steady stretch: no
        // values are updated and no detector runs.
        if (atRest)
            extendSteady (start, n);
        else
            atRest = processSubBlock (buffer, sidechain, start, n);
    }

    // Deferred samples must be filtered before returning, because the stretches point into this
    // buffer.
    runSteady();
    runSweep();
    // Cleared so that a runSteady or runSweep outside process drops its stretch instead of writing
    // to a stale buffer.
    currentBuffer = nullptr;
}

bool DynamicEqEngine::processSubBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                                       int start, int n) noexcept
{
    // Advances all smoothing by one sub-block of n samples at offset start, then filters it or
    // defers it. It returns true only when this sub-block shows that later sub-blocks in the call
    // would change nothing.
    const bool snapped = snapPending;
    // Rest is only tested after a quiet sub-block, meaning one that joined a steady stretch with
    // no detector running; a snapped sub-block is never tested.
    const bool checkRest = lastSubBlockQuiet && ! snapped;
    lastSubBlockQuiet = false;

    // Snapshot of every value the updates below may change, compared bit for bit afterwards.
    if (checkRest)
        rememberUpdatedValues (beforeUpdates);

    const float propQTarget = propQEnabled ? 1.0f : 0.0f;
    if (snapPending)
        propQAmount = propQTarget;
    else
        smoothTowards (smoothingCoeff, propQAmount, propQTarget, 0.001f);

    // Fades and glides come before the detectors and the coefficients, which both read the new
    // band values.
    updateMonoFade (n);

    for (int band = 0; band < kNumBands; ++band)
        updateBand (band, n);

    // The detectors of all bands listen to the sub-block as it arrived, before any band runs.
    const bool detected = runDetectors (buffer, sidechain, start, n);

    bool leftRightPresent = false, midSidePresent = false;

    for (int band = 0; band < kNumBands; ++band)
    {
        // Designed after the detectors, so the gain includes this sub-block's dynamic gain.
        updateBandCoefficients (band);

        const auto& state = bands[(size_t) band];
        // A band with any weight in this sub-block makes its group run: left/right directly, or
        // mid/side through the conversion below.
        if (state.active && (state.weightStart > 0.0f || state.weightEnd > 0.0f))
            (runsOnMidSide (state) ? midSidePresent : leftRightPresent) = true;
    }

    // Cleared only after updateMonoFade and updateBand have both seen the snap.
    snapPending = false;

    // Like the bands, the auto gain takes its value at once in a snapped sub-block.
    if (snapped)
        autoGainSmoothed = computeAutoGain();
    else
        smoothTowards (smoothingCoeff, autoGainSmoothed, computeAutoGain(), 0.001f);
    // The smoothed auto gain is stored in the atomic with relaxed order, like the per-band dynamic
    // gains.
    autoGainDb.store (autoGainSmoothed, std::memory_order_relaxed);

    const bool monoMakerAudible = monoWeightStart > 0.0f || monoWeightEnd > 0.0f;
    // A mono maker on its own still needs the mid/side round trip, as it filters the side signal.
    const bool midSideRuns = numChannels > 1 && (midSidePresent || monoMakerAudible);

    // A steady sub-block joins the stretch waiting before it, or starts one.
    if (! snapped && subBlockIsSteady())
    {
        // A steady stretch and a sweep are never pending together, so the sweep is filtered before
        // this sub-block can be deferred.
        runSweep();
        bool joined = false;

        // Joins only a stretch that ends exactly at this sub-block and has the same groups, so the
        // chains gathered at its start still cover every band that runs.
        if (steady.length > 0 && steady.start + steady.length == start
            && steady.leftRight == leftRightPresent && steady.midSide == midSideRuns && steady.monoMaker == monoMakerAudible)
        {
            extendSteady (start, n);
            joined = true;
        }
        else
        {
            // With different groups or a gap, the old stretch is filtered first with its own
            // chains before new ones are gathered.
            runSteady();

            // Gathering fails if any section still sweeps; the mid/side lists are gathered only
            // when the left/right ones succeed.
            if (gatherSteadyChains (false, steady.leftRightChains) && gatherSteadyChains (true, steady.midSideChains))
            {
                steady.start = start;
                steady.length = n;
                steady.leftRight = leftRightPresent;
                steady.midSide = midSideRuns;
                steady.monoMaker = monoMakerAudible;
                joined = true;
            }
        }

        if (joined)
        {
            // A running detector can move dynamic gains in later sub-blocks even while the values
            // match, so such a sub-block is not quiet.
            lastSubBlockQuiet = ! detected;
            // At rest only when the values before and after the updates are identical: smoothing
            // has then reached a fixed point, and later sub-blocks in this call would repeat it.
            return checkRest && ! detected && updatedValuesUnchanged (beforeUpdates);
        }
    }

    // Not deferred as steady, so any pending steady stretch is filtered first to keep the samples
    // in order.
    runSteady();

    // A left/right-only sub-block whose filters all run in chains can become one piece of a sweep;
    // snapped sub-blocks and mid/side work are filtered now.
    if (! snapped && leftRightPresent && ! midSideRuns && joinSweep (start, n))
        return false;

    // The direct filtering below moves filter states, so a pending sweep must run before it.
    runSweep();

    float* channel0 = buffer.getWritePointer (0, start);
    float* channel1 = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;

    if (leftRightPresent)
        runBandGroup (false, channel0, channel1, n);

    // Mid and side replace left and right in place. With L = 1 and R = 0.5, M = 0.75 and S = 0.25.
    if (midSideRuns)
    {
        for (int i = 0; i < n; ++i)
        {
            const float l = channel0[i], r = channel1[i];
            channel0[i] = (l + r) * 0.5f;
            channel1[i] = (l - r) * 0.5f;
        }

        // Mid/side bands run before the mono maker on the same side samples.
        runBandGroup (true, channel0, channel1, n);

        if (monoMakerAudible)
            processMonoMakerSide (channel1, n);

        // Thanks to the halving on the way in, M + S and M - S restore 1 and 0.5 from the example
        // without extra scaling.
        for (int i = 0; i < n; ++i)
        {
            const float m = channel0[i], s = channel1[i];
            channel0[i] = m + s;
            channel1[i] = m - s;
        }
    }

    return false;
}

//==============================================================================
void DynamicEqEngine::loadBandTarget (int band) noexcept
{
    // Takes the target wholesale, with a switched-off band at 0 dB and no dynamic gain. Every
    // caller uses it only on a snapped or silent band, so the jump is not heard.
    auto& state = bands[(size_t) band];
    const auto& target = targets[(size_t) band];

    state.active = target.active;
    state.on = target.on;
    state.type = target.type;
    state.slope = target.slope;
    state.channel = target.channel;
    state.frequency = target.freq;
    state.q = target.q;
    state.gainDb = target.on ? target.gain : 0.0f;
    state.dynamicGainDb = 0.0f;
}

void DynamicEqEngine::clearBandFilterState (int band) noexcept
{
    // A pending sweep still has to run on this band's filter states before they are cleared.
    runSweep();

    for (auto& filter : filters[(size_t) band])
        filter.resetState();

    detectors[(size_t) band].resetState();
}

void DynamicEqEngine::advanceBandFade (BandState& state, bool fadeIn, int n) noexcept
{
    // The linear fade moves n * fadeStep per sub-block, clamped to [0, 1]. The weights passed to
    // the filters are smoothstep of the fade at the sub-block's start and end.
    const float old = state.fade;
    state.fade = fadeIn ? std::min (old + (float) n * fadeStep, 1.0f)
                        : std::max (old - (float) n * fadeStep, 0.0f);
    state.weightStart = smoothstep (old);
    state.weightEnd = smoothstep (state.fade);
}

void DynamicEqEngine::updateBand (int band, int n) noexcept
{
    auto& state = bands[(size_t) band];
    const auto& target = targets[(size_t) band];
    const bool wanted = isWanted (band);

    // On a snap the band takes its target, full or zero weight and empty filter and detector
    // states at once.
    if (snapPending)
    {
        loadBandTarget (band);
        state.fade = state.weightStart = state.weightEnd = wanted ? 1.0f : 0.0f;
        clearBandFilterState (band);
        return;
    }

    // A silent band can take any new settings, including a new placement, without being heard.
    if (state.fade <= 0.0f)
    {
        loadBandTarget (band);

        if (! wanted)
        {
            state.weightStart = state.weightEnd = 0.0f;
            return;
        }

        // Fade in from silence with a fresh design.
        clearBandFilterState (band);
        for (auto& filter : filters[(size_t) band])
        {
            // designed = false makes the next design a fresh one, with neither a coefficient sweep
            // nor a cascade crossfade.
            filter.designed = false;
            filter.switchFade = 1.0f;
            filter.interpolationPending = false;
        }

        advanceBandFade (state, true, n);
        return;
    }

    // With the same placement, discrete settings switch now (a type or slope change crossfades
    // cascades in updateBandCoefficients), while frequency, gain and Q glide.
    if (target.active && wanted && target.channel == state.channel)
    {
        state.on = target.on;
        state.type = target.type;
        state.slope = target.slope;

        smoothTowards (smoothingCoeff, state.frequency, target.freq, 0.01f);
        smoothTowards (smoothingCoeff, state.gainDb, target.on ? target.gain : 0.0f, 0.001f);
        smoothTowards (smoothingCoeff, state.q, target.q, 0.0001f);

        // A fully faded-in band stays at 1 because the fade is clamped.
        advanceBandFade (state, true, n);
    }
    else
    {
        // Deactivated, a notch or pass band switched off, or a new placement: fade out
        // with everything else frozen; the band is reloaded once silent.
        advanceBandFade (state, false, n);
    }
}

void DynamicEqEngine::updateBandCoefficients (int band) noexcept
{
    auto& state = bands[(size_t) band];
    auto& slots = filters[(size_t) band];

    // An inactive or silent band is bypassed in both slots; beforeFilterChange is called only if a
    // slot actually changes.
    if (! state.active || (state.weightStart == 0.0f && state.weightEnd == 0.0f))
    {
        if (! slots[0].bypassed || ! slots[1].bypassed)
            beforeFilterChange();

        slots[0].bypassed = true;
        slots[1].bypassed = true;
        return;
    }

    const bool gainShape = isGainShape (state.type);
    // Only gain shapes add the dynamic gain; other types use their static gain.
    const float g = gainShape ? state.gainDb + state.dynamicGainDb : state.gainDb;

    float q = state.q;
    // Proportional Q scales with the absolute gain, so boosts and cuts alike narrow the band. At
    // 12 dB with the full amount, a Q of 1 becomes about 1.4.
    if (gainShape && propQAmount > 0.0f)
        q = q * (1.0f + std::abs (g) * 0.0333f * std::min (propQAmount, 1.0f));

    const int placement = state.channel;
    // Slot 0 carries mono, stereo, left and mid bands; slot 1 carries stereo, right and side bands
    // when there are two channels.
    const bool runs0 = numChannels < 2 || placement == channelStereo || placement == channelLeft || placement == channelMid;
    const bool runs1 = numChannels >= 2 && (placement == channelStereo || placement == channelRight || placement == channelSide);
    // When bypassed equals runs, that slot is about to flip.
    if (slots[0].bypassed == runs0 || slots[1].bypassed == runs1)
        beforeFilterChange();

    slots[0].bypassed = ! runs0;
    slots[1].bypassed = ! runs1;

    // Coefficient sweeps are used only for gain shapes that are dynamic or still carry dynamic
    // gain, and never under legacyDynamicTiming.
    const bool interpolate = gainShape && ! legacyDynamicTiming
                             && (targets[(size_t) band].dyn || state.dynamicGainDb != 0.0f);

    // Both slots of a stereo band get the same coefficients: design them once.
    const SectionCascade* design = nullptr;

    for (auto& filter : slots)
    {
        if (filter.bypassed)
            continue;

        // Exact comparison with the last design, so any glide step, however small, triggers a
        // redesign.
        if (filter.designed && filter.designedType == state.type && filter.designedSlope == state.slope
            && filter.designedFrequency == (double) state.frequency && filter.designedGainDb == g && filter.designedQ == q)
            continue;

        beforeFilterChange();

        // A new type or slope needs a different cascade: it is designed into the inactive one and
        // crossfaded instead of swept.
        const bool switchCascades = filter.designed
                                    && (filter.designedType != state.type || filter.designedSlope != state.slope);

        // switchFade >= 1 means no crossfade is under way; a sweep is never started during one.
        if (interpolate && filter.designed && ! switchCascades && filter.switchFade >= 1.0f)
        {
            // A sweep already pending keeps its start point and now ends on the newest design.
            if (! filter.interpolationPending)
            {
                // rememberPrevious keeps the coefficients the sweep starts from.
                filter.rememberPrevious();
                filter.interpolationPending = true;
            }
        }
        else
        {
            filter.interpolationPending = false;
        }

        filter.designedType = state.type;
        filter.designedFrequency = (double) state.frequency;
        filter.designedGainDb = g;
        filter.designedQ = q;
        filter.designedSlope = state.slope;

        auto& destination = switchCascades ? filter.inactive() : filter.active();

        // Only the first unbypassed slot runs designBand; a stereo band's second slot copies that
        // result.
        if (design == nullptr)
        {
            const auto bandDesign = designBand (state.type, (double) state.frequency, g, q, state.slope, sampleRate,
                                                &designTrigonometry[(size_t) band]);

            // Moving into or out of double precision in place hands the states over: a
            // stretch of sweeps still to run on them runs first.
            if (! switchCascades && bandDesign.precise != destination.precise)
                runSweep();

            destination.setDesign (bandDesign);
            design = &destination;
        }
        else
        {
            if (! switchCascades && design->precise != destination.precise)
                runSweep();

            destination.copyDesignFrom (*design);
        }

        // The new cascade starts from empty states. activeCascade now names it, and switchFade at
        // 0 starts the crossfade between the two cascades.
        if (switchCascades)
        {
            destination.clearStates();
            filter.activeCascade = 1 - filter.activeCascade;
            filter.switchFade = 0.0f;
        }
        else if (! filter.designed)
        {
            // A first design is heard at once, with no crossfade.
            filter.switchFade = 1.0f;
        }

        filter.designed = true;
    }
}

//==============================================================================
void DynamicEqEngine::settleDynamicGain (int band) noexcept
{
    auto& state = bands[(size_t) band];
    // Used for bands whose detector is not running: their dynamic gain glides back to 0 dB at the
    // band smoothing rate, and the atomic copy follows.
    smoothTowards (smoothingCoeff, state.dynamicGainDb, 0.0f, 0.001f);
    bandDynamicGainDb[(size_t) band].store (state.dynamicGainDb, std::memory_order_relaxed);
}

const float* DynamicEqEngine::detectorInput (int band, const juce::AudioBuffer<float>& buffer,
                                             const juce::AudioBuffer<float>* sidechain, int start, int n) noexcept
{
    const auto& target = targets[(size_t) band];
    const juce::AudioBuffer<float>* source = &buffer;
    int signalBase = mainMid;

    if (target.externalSource)
    {
        // A missing, channel-less or too-short sidechain yields silence instead of a read past its
        // end.
        if (sidechain == nullptr || sidechain->getNumChannels() < 1 || sidechain->getNumSamples() < start + n)
        {
            fillSubBlock (detectorScratch.data(), 0.0f);
            return detectorScratch.data();
        }

        source = sidechain;
        signalBase = sidechainMid;
    }

    // Plain channels are read where they are; mid and side are made once per sub-block.
    const int placement = target.channel;

    // A one-channel source is read as it is, whatever the placement.
    if (source->getNumChannels() < 2)
        return source->getReadPointer (0, start);

    if (placement == channelLeft || placement == channelRight)
        return source->getReadPointer (placement == channelLeft ? 0 : 1, start);

    // Stereo and Mid placements share one cached signal and Side uses the next index; main input
    // and sidechain have separate indices.
    const int signal = signalBase + (placement == channelSide ? 1 : 0);
    auto& samples = detectorSignals[(size_t) signal];

    // detectorSignalReady is cleared at the start of runDetectors, so each signal is built at most
    // once per sub-block and shared by every band reading it.
    if (! detectorSignalReady[(size_t) signal])
    {
        extractDetectorSignal (samples.data(), *source, start, n, placement);
        detectorSignalReady[(size_t) signal] = true;
    }

    return samples.data();
}

bool DynamicEqEngine::runDetectors (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain,
                                    int start, int n) noexcept
{
    detectorSignalReady.fill (false);

    std::array<int, kNumBands> detecting {};
    std::array<DetectorBallistics*, kNumBands> running {};
    std::array<const float*, kNumBands> inputs {};
    int numDetecting = 0;

    for (int band = 0; band < kNumBands; ++band)
    {
        const auto& target = targets[(size_t) band];
        const auto& state = bands[(size_t) band];

        // Only active, switched-on gain shapes with dyn set are detected; the rest glide their
        // dynamic gain back to 0 dB.
        if (! (target.dyn && state.active && state.on && isGainShape (state.type)))
        {
            settleDynamicGain (band);
            continue;
        }

        auto& detector = detectors[(size_t) band];
        detector.update (target.dynAttack, target.dynRelease);
        detector.designFor (state.type, state.frequency, state.q);

        // External detectors without a usable sidechain all listen to the same silence.
        detecting[(size_t) numDetecting] = band;
        running[(size_t) numDetecting] = &detector;
        inputs[(size_t) numDetecting] = detectorInput (band, buffer, sidechain, start, n);
        ++numDetecting;
    }

    // All running detectors are processed in one call, and only then does each band take its gain
    // target.
    processDetectors (running.data(), inputs.data(), numDetecting, n);

    for (int i = 0; i < numDetecting; ++i)
        finishDetector (detecting[(size_t) i]);

    // Reports whether any detector ran; such a sub-block never counts as quiet.
    return numDetecting > 0;
}

void DynamicEqEngine::finishDetector (int band) noexcept
{
    const auto& target = targets[(size_t) band];
    auto& state = bands[(size_t) band];

    const float level = detectors[(size_t) band].finishBlock();
    const float gainTarget = detectorGainTarget (level, target.dynThresh, target.dynRange);

    // The default coefficient covers about 63% of the remaining distance to the detector's target
    // in each sub-block; legacyDynamicTiming uses the slower 20 ms band smoothing.
    smoothTowards (legacyDynamicTiming ? smoothingCoeff : kDetectorGainCoeff, state.dynamicGainDb, gainTarget, 0.001f);
    bandDynamicGainDb[(size_t) band].store (state.dynamicGainDb, std::memory_order_relaxed);
}

//==============================================================================
float DynamicEqEngine::computeAutoGain() const noexcept
{
    if (! autoGainEnabled)
        return 0.0f;

    // The 20 Hz to 20 kHz span is log2(1000) ≈ 9.97 octaves; each band's weight is its share of
    // that span.
    const double octaves = std::log2 (1000.0);
    double sum = 0.0;

    for (const auto& state : bands)
    {
        if (! state.active || ! state.on || ! isGainShape (state.type))
            continue;

        // Scaled by weightEnd, so a fading band counts in proportion; gains under 0.01 dB are
        // skipped.
        const float g = (state.gainDb + state.dynamicGainDb) * state.weightEnd;
        if (std::abs (g) < 0.01f)
            continue;

        // The band's share of the spectrum only changes with its shape, frequency and Q.
        auto& cached = autoGainWeights[(size_t) (&state - bands.data())];

        // The cache is keyed by band index, and a change of shape, frequency or Q recomputes the
        // weight.
        if (! (cached.valid && cached.type == state.type && cached.frequency == state.frequency && cached.q == state.q))
        {
            const double f = std::clamp ((double) state.frequency, 20.0, 20000.0);
            double w;

            // A low shelf at 200 Hz covers log2(200/20) = 3.32 of 9.97 octaves, a weight of 0.333,
            // so +6 dB there gives -2 dB of auto gain.
            if (state.type == filterLowShelf)
                w = std::log2 (f / 20.0) / octaves;
            else if (state.type == filterHighShelf)
                w = std::log2 (20000.0 / f) / octaves;
            else
                w = 2.0 * std::asinh (1.0 / (2.0 * std::max ((double) state.q, 0.05))) / std::log (2.0) / octaves;

            // Other gain shapes use their bandwidth in octaves, 2·asinh(1/(2Q))/ln 2, with Q
            // floored at 0.05 and the weight clamped to [0, 1]. Q = 1.414 gives 1 octave and a
            // weight of 0.100, so +6 dB gives -0.6 dB.
            cached = { true, state.type, state.frequency, state.q, std::clamp (w, 0.0, 1.0) };
        }

        sum += (double) g * cached.weight;
    }

    // Negated, so boosts lower the output and cuts raise it.
    return (float) -sum;
}

//==============================================================================
void DynamicEqEngine::updateMonoFade (int n) noexcept
{
    const bool active = isMonoMakerActive();

    if (snapPending)
    {
        monoSmoothedFrequency = monoFrequency;
        monoFade = monoWeightStart = monoWeightEnd = active ? 1.0f : 0.0f;
        return;
    }

    const float old = monoFade;
    float next;

    // When starting from silence, old side-filter history is cleared and the frequency jumps to
    // its target instead of gliding from a stale value.
    if (old <= 0.0f && active)
    {
        for (auto& section : monoSideFilter)
            section.clearState();

        monoSmoothedFrequency = monoFrequency;
        next = std::min (old + (float) n * fadeStep, 1.0f);
    }
    else
    {
        // The frequency glides only while the mono maker is audible and its target is positive.
        if (old > 0.0f && monoFrequency > 0.0f)
            smoothTowards (smoothingCoeff, monoSmoothedFrequency, monoFrequency, 0.01f);

        next = active ? std::min (old + (float) n * fadeStep, 1.0f)
                      : std::max (old - (float) n * fadeStep, 0.0f);
    }

    monoWeightStart = smoothstep (old);
    monoWeightEnd = smoothstep (next);
    monoFade = next;
}

void DynamicEqEngine::processMonoMakerSide (float* side, int n) noexcept
{
    // Redesigned only when the smoothed frequency moved, so a settled mono maker keeps its design,
    // which subBlockIsSteady checks.
    if (monoSmoothedFrequency != monoDesignedFrequency)
    {
        monoDesignedFrequency = monoSmoothedFrequency;

        // A fourth-order Butterworth high-pass: the two sections of a 24 dB/oct high-pass band.
        const double f = monoSmoothedFrequency < 10.0f ? 10.0
                                                       : std::min ((double) monoSmoothedFrequency, sampleRate * 0.45);
        constexpr int slope24 = 1;

        // The frequency stays between 10 Hz and 0.45 of the sample rate, which is at most 19845 Hz
        // at 44100 Hz.
        for (int k = 0; k < 2; ++k)
            monoSideFilter[(size_t) k].setCoefficients (
                designBandSectionExact (filterHighPass, f, 0.0f, 0.707f, slope24, k, sampleRate));
    }

    // When fully on throughout the sub-block, no dry blend is needed and the two sections run as a
    // chain.
    if (monoWeightStart >= 1.0f && monoWeightEnd >= 1.0f)
    {
        const ChainSection chain[2] = { { &monoSideFilter[0], nullptr }, { &monoSideFilter[1], nullptr } };
        runSectionChain (chain, 2, side, n, false);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float x = side[i];
        const float y = monoSideFilter[1].processSample (monoSideFilter[0].processSample (x));
        // x + (y - x) * w mixes the dry and filtered side by the ramped weight, so the filters
        // keep running during a fade.
        side[i] = x + (y - x) * rampWeight (monoWeightStart, monoWeightEnd, n, i);
    }

    for (auto& section : monoSideFilter)
        section.flushState();
}

//==============================================================================
void DynamicEqEngine::runBandGroup (bool midSide, float* channel0, float* channel1, int n) noexcept
{
    // Bands run in series in index order; batching keeps that order, because any filter run on its
    // own first flushes what is batched before it.
    float* channels[2] = { channel0, channel1 };

    for (int band = 0; band < kNumBands; ++band)
    {
        const auto& state = bands[(size_t) band];

        if (! state.active || runsOnMidSide (state) != midSide)
            continue;

        auto& slots = filters[(size_t) band];
        const float w0 = state.weightStart, w1 = state.weightEnd;
        const bool fullWet = w0 >= 1.0f && w1 >= 1.0f;

        // In the mid/side group a Mid band runs on slot 0 only and a Side band on slot 1 only.
        const bool use0 = ! slots[0].bypassed && ! (midSide && state.channel != channelMid);
        const bool use1 = ! slots[1].bypassed && numChannels > 1 && ! (midSide && state.channel != channelSide);

        // Both channels of a band in double precision run together (fully wet only).
        if (fullWet && use0 && use1 && slots[0].canRunPreciseWith (slots[1]))
        {
            // Earlier batched bands come before this one in the series, so the batch runs first.
            runBatch (channels, n);
            BandFilter::processPreciseTogether (slots[0], channels[0], slots[1], channels[1], n);
            continue;
        }

        for (int slot = 0; slot < 2; ++slot)
        {
            if (! (slot == 0 ? use0 : use1))
                continue;

            auto& filter = slots[(size_t) slot];

            // Fully wet filters with fixed or sweeping coefficients join the chains;
            // crossfading or fading ones, and those in double precision, run on their own,
            // after what came before them.
            if (fullWet && filter.runsInChains())
            {
                // Chained filters are only collected here and run when the batch is flushed.
                addToBatch (slot, filter);
            }
            else
            {
                runBatch (channels, n);
                filter.process (channels[slot], n, w0, w1);
            }
        }
    }

    // Whatever is still batched at the end of the group runs now.
    runBatch (channels, n);
}

void DynamicEqEngine::addToChains (ChainLists& lists, int channel, BandFilter& filter) noexcept
{
    auto& chain = lists[(size_t) channel];
    const bool sweeping = filter.interpolationPending;
    auto& cascade = filter.active();

    // Sections are appended after what the channel's chain already holds, in cascade order. A
    // sweeping section also carries its previous coefficients as the sweep's start.
    for (int j = 0; j < cascade.count; ++j)
        chain.sections[(size_t) (chain.count + j)] = { &cascade.sections[(size_t) j],
                                                       sweeping ? &filter.previous[(size_t) j] : nullptr };
    chain.count += cascade.count;
    // One sweeping section makes the whole chain run with interpolation.
    chain.interpolate = chain.interpolate || sweeping;
}

void DynamicEqEngine::runChains (const ChainLists& lists, float* const* channels, int n, bool inPieces) noexcept
{
    auto& first = lists[0];
    auto& second = lists[1];

    // The two channels are independent: their chains run side by side as far as both
    // reach, and the longer one's remaining sections on their own.
    const int together = std::min (first.count, second.count);

    // The channels are independent, so running their common length as a pair and the longer
    // remainder alone gives each channel its sections in order.
    if (together > 0)
        runSectionChainPair (first.sections.data(), second.sections.data(), together,
                             channels[0], channels[1], n, first.interpolate || second.interpolate, inPieces);

    for (int c = 0; c < 2; ++c)
    {
        const auto& chain = lists[(size_t) c];

        if (chain.count > together)
            runSectionChain (chain.sections.data() + together, chain.count - together, channels[c], n,
                             chain.interpolate, inPieces);
    }
}

void DynamicEqEngine::addToBatch (int channel, BandFilter& filter) noexcept
{
    // Sweeping filters are remembered so their pending flags can be cleared once the batch has
    // run.
    if (filter.interpolationPending)
        batch.sweepingFilters[(size_t) batch.numSweeping++] = &filter;

    addToChains (batch.channels, channel, filter);
}

void DynamicEqEngine::runBatch (float* const* channels, int n) noexcept
{
    // An empty batch runs nothing; only the resets below take effect.
    runChains (batch.channels, channels, n, false);

    for (auto& chain : batch.channels)
    {
        chain.count = 0;
        chain.interpolate = false;
    }

    // Once its sweep has run, a filter's current design becomes the start point for any later
    // sweep.
    for (int i = 0; i < batch.numSweeping; ++i)
        batch.sweepingFilters[(size_t) i]->interpolationPending = false;

    batch.numSweeping = 0;
}

//==============================================================================
bool DynamicEqEngine::subBlockIsSteady() const noexcept
{
    // Steady means nothing changes inside the sub-block: every audible band is fully wet, has no
    // pending sweep and runs in chains, and the mono maker is silent or fully on with an
    // up-to-date design.
    for (int band = 0; band < kNumBands; ++band)
    {
        const auto& state = bands[(size_t) band];
        const auto& slots = filters[(size_t) band];

        if (! state.active || (slots[0].bypassed && slots[1].bypassed))
            continue;

        if (! (state.weightStart >= 1.0f && state.weightEnd >= 1.0f))
            return false;

        for (const auto& filter : slots)
            if (! filter.bypassed && (filter.interpolationPending || ! filter.runsInChains()))
                return false;
    }

    const bool monoMakerAudible = monoWeightStart > 0.0f || monoWeightEnd > 0.0f;

    return ! monoMakerAudible
           || (monoWeightStart >= 1.0f && monoWeightEnd >= 1.0f && monoSmoothedFrequency == monoDesignedFrequency);
}

bool DynamicEqEngine::gatherSteadyChains (bool midSide, ChainLists& lists) noexcept
{
    // Lists are rebuilt from scratch each time, in band order, with the same slot rules as
    // runBandGroup.
    lists[0].count = lists[1].count = 0;
    lists[0].interpolate = lists[1].interpolate = false;

    for (int band = 0; band < kNumBands; ++band)
    {
        const auto& state = bands[(size_t) band];

        if (! state.active || runsOnMidSide (state) != midSide)
            continue;

        auto& slots = filters[(size_t) band];
        const bool use0 = ! slots[0].bypassed && ! (midSide && state.channel != channelMid);
        const bool use1 = ! slots[1].bypassed && numChannels > 1 && ! (midSide && state.channel != channelSide);

        for (int slot = 0; slot < 2; ++slot)
            if (slot == 0 ? use0 : use1)
                addToChains (lists, slot, slots[(size_t) slot]);
    }

    // Returns false when any section would sweep, because a steady stretch applies fixed
    // coefficients to all its samples.
    return ! (lists[0].interpolate || lists[1].interpolate);
}

void DynamicEqEngine::runSteady() noexcept
{
    if (steady.length <= 0 || currentBuffer == nullptr)
    {
        steady.length = 0;
        return;
    }

    const int n = steady.length;
    // The stretch starts at steady.start and spans steady.length samples of the current buffer,
    // possibly many sub-blocks.
    float* channels[2] = { currentBuffer->getWritePointer (0, steady.start),
                           numChannels > 1 ? currentBuffer->getWritePointer (1, steady.start) : nullptr };

    if (steady.leftRight)
        runChains (steady.leftRightChains, channels, n, true);

    if (steady.midSide)
    {
        float* mid = channels[0];
        float* side = channels[1];

        for (int i = 0; i < n; ++i)
        {
            const float l = mid[i], r = side[i];
            mid[i] = (l + r) * 0.5f;
            side[i] = (l - r) * 0.5f;
        }

        runChains (steady.midSideChains, channels, n, true);

        if (steady.monoMaker)
        {
            const ChainSection chain[2] = { { &monoSideFilter[0], nullptr }, { &monoSideFilter[1], nullptr } };
            // The steady mono maker is only ever fully on, so the unblended chain is enough.
            runSectionChain (chain, 2, side, n, false, true);
        }

        for (int i = 0; i < n; ++i)
        {
            const float m = mid[i], s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
    }

    // The length is reset in every case, so a stretch never runs twice.
    steady.length = 0;
}

void DynamicEqEngine::extendSteady (int start, int n) noexcept
{
    // A stretch runs at most kMaxChainPieces sub-blocks; the next one goes on with the same chains.
    if (steady.length + n > kMaxChainPieces * kChainPiece)
    {
        // The full stretch is filtered, and a new one begins at this sub-block, keeping the same
        // chains and group flags.
        runSteady();
        steady.start = start;
        steady.length = n;
        return;
    }

    steady.length += n;
}

void DynamicEqEngine::rememberUpdatedValues (UpdatedValues& values) const noexcept
{
    // The band states are copied whole, so every field compared later comes from before the
    // updates.
    values.bands = bands;
    values.propQAmount = propQAmount;
    values.monoSmoothedFrequency = monoSmoothedFrequency;
    values.monoFade = monoFade;
    values.monoWeightStart = monoWeightStart;
    values.monoWeightEnd = monoWeightEnd;
    values.autoGainSmoothed = autoGainSmoothed;
    values.filterChanges = filterChanges;
}

namespace
{
    // Compares bit patterns: 0.0f and -0.0f differ, and a NaN matches an identical NaN, unlike
    // with operator==.
    bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    bool sameBandState (const BandState& a, const BandState& b) noexcept
    {
        return a.active == b.active && a.on == b.on && a.type == b.type && a.channel == b.channel && a.slope == b.slope
               && sameBits (a.frequency, b.frequency) && sameBits (a.gainDb, b.gainDb) && sameBits (a.q, b.q)
               && sameBits (a.dynamicGainDb, b.dynamicGainDb) && sameBits (a.fade, b.fade)
               && sameBits (a.weightStart, b.weightStart) && sameBits (a.weightEnd, b.weightEnd);
    }
}

bool DynamicEqEngine::updatedValuesUnchanged (const UpdatedValues& values) const noexcept
{
    // filterChanges is compared along with the smoothed globals, then every band state.
    if (values.filterChanges != filterChanges
        || ! sameBits (values.propQAmount, propQAmount) || ! sameBits (values.monoSmoothedFrequency, monoSmoothedFrequency)
        || ! sameBits (values.monoFade, monoFade) || ! sameBits (values.monoWeightStart, monoWeightStart)
        || ! sameBits (values.monoWeightEnd, monoWeightEnd) || ! sameBits (values.autoGainSmoothed, autoGainSmoothed))
        return false;

    for (size_t band = 0; band < bands.size(); ++band)
        if (! sameBandState (values.bands[band], bands[band]))
            return false;

    return true;
}

//==============================================================================
bool DynamicEqEngine::joinSweep (int start, int n) noexcept
{
    // Every audible band must run in the chains: fully wet, without a crossfade.
    for (int band = 0; band < kNumBands; ++band)
    {
        const auto& state = bands[(size_t) band];
        const auto& slots = filters[(size_t) band];

        // Unlike subBlockIsSteady, pending sweeps are allowed here; only a fade, crossfade or
        // unchained filter rules a sweep out.
        if (! state.active || (slots[0].bypassed && slots[1].bypassed))
            continue;

        if (! (state.weightStart >= 1.0f && state.weightEnd >= 1.0f))
            return false;

        for (const auto& filter : slots)
            if (! filter.bypassed && ! filter.runsInChains())
                return false;
    }

    // Only left/right chains are gathered, since joinSweep is tried only when no mid/side work
    // runs.
    gatherSteadyChains (false, sweepChains);

    const int count = sweepChains[0].count;
    // Both channels need the same number of sections (none on a mono second channel), because the
    // sweep runs one count for every channel.
    if (count == 0 || sweepChains[1].count != (numChannels > 1 ? count : 0))
        return false;

    const int channels = numChannels > 1 ? 2 : 1;

    // The chains must be made of the same sections in the same order on each channel; a band
    // added, removed or moved ends the stretch.
    const auto sameChains = [&]
    {
        if (sweep.chains[0].count != count)
            return false;

        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < count; ++j)
                if (sweep.chains[(size_t) c].sections[(size_t) j].section != sweepChains[(size_t) c].sections[(size_t) j].section)
                    return false;

        return true;
    };

    // A sweep is extended only if it is contiguous, made of whole pieces so far, within capacity,
    // and has the same chains.
    const bool joins = sweep.length > 0 && sweep.start + sweep.length == start && sweep.length % kChainPiece == 0
                       && sweep.length + n <= kMaxChainPieces * kChainPiece && sameChains();

    if (! joins)
    {
        // Otherwise the old sweep is filtered, and a new one starts here with copies of the
        // gathered chains.
        runSweep();
        sweep.start = start;
        sweep.length = 0;

        for (int c = 0; c < 2; ++c)
        {
            auto& chain = sweep.chains[(size_t) c];
            chain.count = sweepChains[(size_t) c].count;
            std::copy (sweepChains[(size_t) c].sections.begin(), sweepChains[(size_t) c].sections.begin() + chain.count,
                       chain.sections.begin());
        }
    }

    // This sub-block's coefficients, as the chains would compute them now; its sweeps
    // count as done, as after the chains ran.
    const int piece = sweep.length / kChainPiece;
    // piece is this sub-block's index within the stretch; after two whole pieces it is 2.
    const int blocks = sweepBlocks (count);

    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < count; ++j)
        {
            const auto& section = sweepChains[(size_t) c].sections[(size_t) j];
            // This piece's entries are written from each section's current design and, when
            // sweeping, from its previous coefficients.
            setSweepCoefficients (sweep.coefficients.data(), blocks, piece, c, j, *section.section, section.from);
        }

    clearSweepPadding (sweep.coefficients.data(), blocks, count, piece);

    // The piece just recorded holds this sweep, so each in-use filter's next sweep starts from its
    // current design.
    for (auto& slots : filters)
        for (auto& filter : slots)
            if (! filter.bypassed)
                filter.interpolationPending = false;

    // Lengthened only after recording, so the next sub-block's piece index moves on by one when
    // this one is a whole piece.
    sweep.length += n;
    return true;
}

void DynamicEqEngine::runSweep() noexcept
{
    if (sweep.length <= 0 || currentBuffer == nullptr)
    {
        sweep.length = 0;
        return;
    }

    float* channels[2] = { currentBuffer->getWritePointer (0, sweep.start),
                           numChannels > 1 ? currentBuffer->getWritePointer (1, sweep.start) : nullptr };
    const ChainSection* chains[2] = { sweep.chains[0].sections.data(), sweep.chains[1].sections.data() };

    // Every recorded piece runs in one call over sweep.length samples from sweep.start, on as many
    // channels as are processed.
    runSweepingChains (chains, numChannels > 1 ? 2 : 1, sweep.chains[0].count, sweep.coefficients.data(), channels, sweep.length);
    sweep.length = 0;
}
