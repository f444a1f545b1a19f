// The processor's audio path: preparation, oversampling and its latency, the
// latency-matched dry signal the bypass crossfades against, the listen (solo)
// filter, output trim and auto-gain ramps, meters and the two analyser taps.

#include "core/PluginProcessor.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // Every buffer is at least this long, so that ordinary host blocks are one chunk.
    constexpr int minimumScratchLength = 65536;

    constexpr float bypassSilentThreshold = 0.0001f;
    constexpr float listenFadeStep = 0.03f;
    constexpr float listenGlide = 0.15f;
    constexpr float butterworthDamping = 1.4144272f;   // 1 / 0.707

    float decibelsToGainOrZero (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    }

    float gainToMeterDb (float gain) noexcept
    {
        return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    }

    // Branch-free, so that the compiler vectorises it: finite input costs one pass.
    void replaceNonFiniteWithZero (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
    }

    // Peak magnitude and RMS level of one channel in a single pass, the squares summed in
    // sixteen running sums so that the additions need not wait on each other (a meter
    // needs no more precision than single-precision sums of a chunk give).
    void measureLevels (const float* samples, int numSamples, float& peak, float& rms) noexcept
    {
        int i = 0;
        double total = 0.0;
        float largest = 0.0f;

       #if defined(__SSE2__)
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 peaks[4], sums[4];
        for (int k = 0; k < 4; ++k)
            peaks[k] = sums[k] = _mm_setzero_ps();

        for (; i + 16 <= numSamples; i += 16)
            for (int k = 0; k < 4; ++k)
            {
                const __m128 x = _mm_loadu_ps (samples + i + 4 * k);
                peaks[k] = _mm_max_ps (peaks[k], _mm_and_ps (x, magnitudeMask));
                sums[k] = _mm_add_ps (sums[k], _mm_mul_ps (x, x));
            }

        alignas (16) float lanes[4], parts[4];
        _mm_store_ps (lanes, _mm_max_ps (_mm_max_ps (peaks[0], peaks[1]), _mm_max_ps (peaks[2], peaks[3])));
        _mm_store_ps (parts, _mm_add_ps (_mm_add_ps (sums[0], sums[1]), _mm_add_ps (sums[2], sums[3])));
        largest = juce::jmax (juce::jmax (lanes[0], lanes[1]), juce::jmax (lanes[2], lanes[3]));
        total = ((double) parts[0] + (double) parts[1]) + ((double) parts[2] + (double) parts[3]);
       #endif

        for (; i < numSamples; ++i)
        {
            const float x = samples[i];
            total += (double) x * (double) x;
            largest = juce::jmax (largest, std::abs (x));
        }

        // Samples beyond about 1e19 overflow a single-precision square: such a chunk is
        // summed again in double.
        if (! std::isfinite (total))
        {
            total = 0.0;
            for (int j = 0; j < numSamples; ++j)
                total += (double) samples[j] * (double) samples[j];
        }

        peak = largest;
        rms = numSamples > 0 ? (float) std::sqrt (total / numSamples) : 0.0f;
    }

    // A buffer that refers to `numSamples` samples of `source`'s first channels from `start` on.
    juce::AudioBuffer<float> makeView (const juce::AudioBuffer<float>& source, int numChannels, int start, int numSamples)
    {
        return { const_cast<float* const*> (source.getArrayOfReadPointers()), numChannels, start, numSamples };
    }

    // Reads the oversampler's latency as the whole number of samples it runs with.
    int roundedLatency (const std::unique_ptr<juce::dsp::Oversampling<float>>& oversampler)
    {
        return oversampler != nullptr ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;
    }
}

//==============================================================================
int ZentrelAudioProcessor::oversamplingFactorForQuality (int quality) noexcept
{
    return quality == 1 ? 2 : (quality == 2 ? 4 : 1);
}

int ZentrelAudioProcessor::getOversamplingLatency (int factor) const
{
    if (factor <= 1)
        return 0;

    return factor == 4 ? oversamplerLatency4x.load (std::memory_order_relaxed)
                       : oversamplerLatency2x.load (std::memory_order_relaxed);
}

//==============================================================================
void ZentrelAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    hostSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (maximumBlockSize, 16);
    preparedChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());

    // The ramps take their lengths here and their starting values from the
    // parameters when the first chunk arrives.
    outputGainRamp.reset ((int) std::floor (sampleRate * 0.02));
    autoGainRamp.reset ((int) std::floor (sampleRate * 0.05));
    autoGainRamp.setCurrentAndTargetValue (1.0f);
    bypassRamp.reset ((int) std::floor (sampleRate * 0.012));
    bypassRamp.setCurrentAndTargetValue (1.0f);
    bypassRampStartsAtTarget = true;
    gainRampsStartAtTargets = true;

    // The oversamplers compensate their fractional delay, so the whole number
    // of samples they report is the delay the wet signal really has: the dry
    // path and the host's delay compensation line up with it exactly.
    const auto scratchLength = juce::jmax (preparedBlockSize, minimumScratchLength);
    const auto makeOversampler = [scratchLength] (int channels, size_t order)
    {
        auto oversampler = std::make_unique<Oversampler> ((size_t) channels, order,
                                                          Oversampler::filterHalfBandFIREquiripple,
                                                          true, true);
        oversampler->initProcessing ((size_t) scratchLength);
        oversampler->reset();
        return oversampler;
    };

    activeMainOversampler = nullptr;
    activeSidechainOversampler = nullptr;
    mainOversampler2x = makeOversampler (preparedChannels, 1);
    mainOversampler4x = makeOversampler (preparedChannels, 2);
    sidechainOversampler2x = makeOversampler (2, 1);
    sidechainOversampler4x = makeOversampler (2, 2);

    oversamplerLatency2x.store (roundedLatency (mainOversampler2x), std::memory_order_relaxed);
    oversamplerLatency4x.store (roundedLatency (mainOversampler4x), std::memory_order_relaxed);

    sidechainScratch.setSize (2, scratchLength);
    sidechainScratch.clear();
    dryBuffer.setSize (2, scratchLength);
    dryBuffer.clear();
    blockScratchA.assign ((size_t) scratchLength, 0.0f);
    blockScratchB.assign ((size_t) scratchLength, 0.0f);

    const auto longestLatency = juce::jmax (getOversamplingLatency (2), getOversamplingLatency (4));
    dryRing.setSize (2, longestLatency + scratchLength + 8);
    dryRing.clear();
    dryRingWriteIndex = 0;

    for (auto& channel : listenSections)
        for (auto& section : channel)
            section.setIdentity();
    listenType = -1;
    listenFade = 0.0f;

    oversamplingFactor = -1;
    setOversamplingFactor (oversamplingFactorForQuality (qualityIndex.load (std::memory_order_relaxed)));

    if (oversamplingLatency != getLatencySamples())
        setLatencySamples (oversamplingLatency);

    engine.reset();
    wasBypassed = false;
}

void ZentrelAudioProcessor::setOversamplingFactor (int factor)
{
    factor = juce::jlimit (1, 4, factor);

    if (factor == oversamplingFactor)
        return;

    oversamplingFactor = factor;

    if (factor == 2 || factor == 4)
    {
        activeMainOversampler = (factor == 4 ? mainOversampler4x : mainOversampler2x).get();
        activeSidechainOversampler = (factor == 4 ? sidechainOversampler4x : sidechainOversampler2x).get();

        for (auto* oversampler : { activeMainOversampler, activeSidechainOversampler })
            if (oversampler != nullptr)
                oversampler->reset();
    }
    else
    {
        activeMainOversampler = nullptr;
        activeSidechainOversampler = nullptr;
    }

    sidechainWasNeeded = false;
    oversamplingLatency = getOversamplingLatency (factor);

    const auto rate = (hostSampleRate > 0.0 ? hostSampleRate : 44100.0) * factor;
    internalSampleRate.store (rate, std::memory_order_relaxed);

    engine.prepare (rate, preparedChannels);
    engine.refreshAllBands();
}

//==============================================================================
void ZentrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto length = buffer.getNumSamples();
    if (length <= 0)
        return;

    auto main = getBusBuffer (buffer, false, 0);
    auto sidechain = getBusCount (true) > 1 ? getBusBuffer (buffer, true, 1) : juce::AudioBuffer<float>();
    const auto* sidechainOrNull = sidechain.getNumChannels() > 0 ? &sidechain : nullptr;

    // Before preparation there are no buffers to work in: the audio passes untouched.
    const auto chunk = (int) juce::jmin (blockScratchA.size(), blockScratchB.size());
    if (chunk < 1)
        return;

    if (length <= chunk)
    {
        processChunk (main, sidechainOrNull);
        return;
    }

    for (int start = 0; start < length; start += chunk)
    {
        const auto count = juce::jmin (chunk, length - start);
        auto mainView = makeView (main, main.getNumChannels(), start, count);

        if (sidechainOrNull != nullptr)
        {
            auto sidechainView = makeView (sidechain, sidechain.getNumChannels(), start, count);
            processChunk (mainView, &sidechainView);
        }
        else
        {
            processChunk (mainView, nullptr);
        }
    }
}

void ZentrelAudioProcessor::processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const auto n = main.getNumSamples();
    const auto channels = juce::jmin (main.getNumChannels(), 2);

    // Nothing to do for an empty chunk, and nothing can be done before the
    // buffers exist or for a chunk longer than they are.
    if (n <= 0 || channels <= 0 || n > (int) juce::jmin (blockScratchA.size(), blockScratchB.size()))
        return;

    const auto& globals = parameterTable.globals;
    const auto globalValue = [&globals] (GlobalParameterIndex index, float fallback)
    {
        const auto* value = globals[(size_t) index];
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    };

    // A host may hand over a NaN or infinite sample. Filters that keep it in
    // their state (the 4x oversampler's fractional delay among them) would
    // then never give a finite sample again, so such samples become silence
    // before anything reads the input: taps, dry path, oversampler and engine.
    for (int c = 0; c < channels; ++c)
        replaceNonFiniteWithZero (main.getWritePointer (c), n);

    // Quality: switching only selects what prepareToPlay built.
    const auto factor = oversamplingFactorForQuality (qualityIndex.load (std::memory_order_relaxed));
    if (factor != oversamplingFactor)
        setOversamplingFactor (factor);

    // Bypass switch and the pre-EQ tap.
    const auto bypassed = globalValue (globalBypass, 0.0f) > 0.5f;
    preAnalyserFifo.push (main, n, channels);

    // Input history for the dry signal.
    const auto ringLength = dryRing.getNumSamples();
    const auto latency = oversamplingLatency;
    {
        auto w = dryRingWriteIndex;
        const auto first = juce::jmin (n, ringLength - w);

        for (int c = 0; c < channels; ++c)
        {
            dryRing.copyFrom (c, w, main, c, 0, first);
            if (n > first)
                dryRing.copyFrom (c, 0, main, c, first, n - first);
        }

        w += n;
        if (w >= ringLength)
            w -= ringLength;
        dryRingWriteIndex = w;
    }

    // The dry signal: the input delayed by exactly the oversampling latency, taken from
    // the history only where the chunk needs it (full bypass, or a ramp running).
    const auto fillDryBuffer = [&]
    {
        auto p = dryRingWriteIndex - latency - n;
        while (p < 0)
            p += ringLength;

        const auto first = juce::jmin (n, ringLength - p);
        for (int c = 0; c < channels; ++c)
        {
            dryBuffer.copyFrom (c, 0, dryRing, c, p, first);
            if (n > first)
                dryBuffer.copyFrom (c, first, dryRing, c, 0, n - first);
        }
    };

    // Bypass; once fully bypassed nothing but the delayed input runs. The first
    // chunk after a preparation is already where the switch stands: an instance
    // prepared while bypassed starts bypassed rather than fading into it.
    if (bypassRampStartsAtTarget)
        bypassRamp.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
    else
        bypassRamp.setTargetValue (bypassed ? 0.0f : 1.0f);

    bypassRampStartsAtTarget = false;

    if (bypassed && bypassRamp.getCurrentValue() <= bypassSilentThreshold)
    {
        outputGainRamp.skip (n);
        bypassRamp.skip (n);
        autoGainRamp.skip (n);
        listenFade = 0.0f;

        if (latency >= 1)
        {
            fillDryBuffer();
            for (int c = 0; c < channels; ++c)
                main.copyFrom (c, 0, dryBuffer, c, 0, n);
        }

        wasBypassed = true;
    }
    else
    {
        // Coming back from full bypass: no stale signal memory.
        if (wasBypassed)
        {
            engine.reset();
            for (auto& channel : listenSections)
                for (auto& section : channel)
                    section.clearState();
            if (activeMainOversampler != nullptr)
                activeMainOversampler->reset();
            sidechainWasNeeded = false;
        }

        // Band targets.
        bool sidechainNeeded = false;
        for (int band = 0; band < kNumBands; ++band)
        {
            const auto snapshot = getBandSnapshot (band);
            engine.targets[band] = snapshot;
            sidechainNeeded = sidechainNeeded
                              || (snapshot.externalSource && snapshot.dyn && snapshot.active && snapshot.on
                                  && snapshot.type >= filterBell && snapshot.type <= filterHighShelf);
        }

        // A clean copy of the sidechain (a mono sidechain feeds both detector channels).
        if (sidechainNeeded)
        {
            if (! sidechainWasNeeded && activeSidechainOversampler != nullptr)
                activeSidechainOversampler->reset();

            const auto available = sidechain != nullptr ? juce::jmin (n, sidechain->getNumSamples()) : 0;

            for (int j = 0; j < 2; ++j)
            {
                auto* dest = sidechainScratch.getWritePointer (j);
                const auto* source = sidechain != nullptr
                                         ? sidechain->getReadPointer (juce::jmin (sidechain->getNumChannels() - 1, j))
                                         : nullptr;

                for (int i = 0; i < available; ++i)
                    dest[i] = std::isfinite (source[i]) ? source[i] : 0.0f;

                juce::FloatVectorOperations::clear (dest + available, n - available);
            }
        }
        sidechainWasNeeded = sidechainNeeded;

        // Globals into the engine ("analyzerPrePost" plays no part in the audio).
        engine.propQEnabled = globalValue (globalPropQ, 0.0f) > 0.5f;
        engine.autoGainEnabled = globalValue (globalAutoGain, 0.0f) > 0.5f;
        engine.monoOn = globalValue (globalMonoOn, 0.0f) > 0.5f;
        engine.monoFrequency = globalValue (globalMonoFreq, 120.0f);
        engine.legacyDynamicTiming = legacyDynamicTiming.load (std::memory_order_relaxed);

        // The engine, at the internal rate.
        const auto sidechainChannels = sidechain != nullptr ? juce::jlimit (1, 2, sidechain->getNumChannels()) : 1;

        if (activeMainOversampler != nullptr)
        {
            const auto oversampledChannels = juce::jmin (channels, preparedChannels);
            juce::dsp::AudioBlock<float> mainBlock (main.getArrayOfWritePointers(), (size_t) oversampledChannels, (size_t) n);

            auto up = activeMainOversampler->processSamplesUp (mainBlock);
            float* upChannels[2] {};
            for (size_t c = 0; c < (size_t) oversampledChannels; ++c)
                upChannels[c] = up.getChannelPointer (c);
            juce::AudioBuffer<float> upView (upChannels, oversampledChannels, (int) up.getNumSamples());

            if (sidechainNeeded && activeSidechainOversampler != nullptr)
            {
                juce::dsp::AudioBlock<float> sidechainBlock (sidechainScratch.getArrayOfWritePointers(), 2, (size_t) n);
                auto sidechainUp = activeSidechainOversampler->processSamplesUp (sidechainBlock);
                float* sidechainUpChannels[2] { sidechainUp.getChannelPointer (0), sidechainUp.getChannelPointer (1) };
                juce::AudioBuffer<float> sidechainUpView (sidechainUpChannels, sidechainChannels, (int) sidechainUp.getNumSamples());
                engine.process (upView, &sidechainUpView);
            }
            else
            {
                engine.process (upView, nullptr);
            }

            activeMainOversampler->processSamplesDown (mainBlock);
        }
        else if (sidechainNeeded)
        {
            auto sidechainView = makeView (sidechainScratch, sidechainChannels, 0, n);
            engine.process (main, &sidechainView);
        }
        else
        {
            engine.process (main, nullptr);
        }

        // Listen filter, at the host rate.
        applyListenFilter (main, n, channels);

        // Output trim and auto gain; after a preparation they start at their gains
        // (the engine's first sub-block took the auto gain of the bands as they stand).
        const auto outputGain = decibelsToGainOrZero (globalValue (globalOutput, 0.0f));
        const auto autoGain = decibelsToGainOrZero (engine.autoGainDb.load (std::memory_order_relaxed));

        if (gainRampsStartAtTargets)
        {
            outputGainRamp.setCurrentAndTargetValue (outputGain);
            autoGainRamp.setCurrentAndTargetValue (autoGain);
            gainRampsStartAtTargets = false;
        }
        else
        {
            outputGainRamp.setTargetValue (outputGain);
            autoGainRamp.setTargetValue (autoGain);
        }

        // Mix the gained wet signal against the latency-matched dry one.
        if (! autoGainRamp.isSmoothing() && ! outputGainRamp.isSmoothing() && ! bypassRamp.isSmoothing()
            && bypassRamp.getTargetValue() >= 1.0f)
        {
            const auto gain = outputGainRamp.getTargetValue() * autoGainRamp.getTargetValue();
            if (gain != 1.0f)
                for (int c = 0; c < channels; ++c)
                    juce::FloatVectorOperations::multiply (main.getWritePointer (c), gain, n);
        }
        else
        {
            fillDryBuffer();
            float* wet[2] { main.getWritePointer (0), main.getWritePointer (channels - 1) };
            const float* dry[2] { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

            for (int i = 0; i < n; ++i)
            {
                const auto a = autoGainRamp.getNextValue();
                const auto g = outputGainRamp.getNextValue();
                const auto m = bypassRamp.getNextValue();

                for (int c = 0; c < channels; ++c)
                    wet[c][i] = dry[c][i] + (g * a * wet[c][i] - dry[c][i]) * m;
            }
        }

        wasBypassed = false;
    }

    // Post-EQ tap.
    postAnalyserFifo.push (main, n, channels);

    // Meters.
    float peak = 0.0f, rms = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        float channelPeak = 0.0f, channelRms = 0.0f;
        measureLevels (main.getReadPointer (c), n, channelPeak, channelRms);
        peak = juce::jmax (peak, channelPeak);
        rms = juce::jmax (rms, channelRms);
    }
    outputPeakDb.store (gainToMeterDb (peak), std::memory_order_relaxed);
    outputRmsDb.store (gainToMeterDb (rms), std::memory_order_relaxed);
}

//==============================================================================
void ZentrelAudioProcessor::applyListenFilter (juce::AudioBuffer<float>& main, int numSamples, int numChannels)
{
    const auto band = listenBand.load (std::memory_order_relaxed);
    const auto listened = juce::isPositiveAndBelow (band, kNumBands) ? getBandSnapshot (band) : BandSnapshot {};
    const auto on = juce::isPositiveAndBelow (band, kNumBands) && listened.active;

    listenFade = juce::jlimit (0.0f, 1.0f, listenFade + (on ? listenFadeStep : -listenFadeStep));

    if (! on && listenFade <= 0.0f)
        return;

    const auto rate = (float) juce::jmax (hostSampleRate, 8000.0);

    if (on)
    {
        listenFrequency += (juce::jlimit (20.0f, 0.45f * rate, listened.freq) - listenFrequency) * listenGlide;
        listenQ += (juce::jlimit (0.5f, 12.0f, listened.q) - listenQ) * listenGlide;
        listenType = listened.type;
    }

    // The filter isolates the listened band's region: below a low shelf or
    // low-pass, above a high shelf or high-pass, around a bell or notch.
    // Designed in double precision; the sections hold it at any frequency against the rate.
    const auto type = juce::jmin (listenType, (int) filterLowPass);
    const auto f = (double) listenFrequency;
    ExactSectionDesign c {};   // b0, b1, b2, a0, a1, a2

    if (type == filterLowShelf || type == filterLowPass)
        c = designPassSection (false, f, (double) rate, (double) butterworthDamping);
    else if (type == filterHighShelf || type == filterHighPass)
        c = designPassSection (true, f, (double) rate, (double) butterworthDamping);
    else
    {
        c = juce::dsp::IIR::ArrayCoefficients<double>::makeBandPass ((double) rate, f, (double) juce::jmax (listenQ, 1.0f));
    }

    // The same coefficients in all four sections; their states stay.
    for (auto& channel : listenSections)
        for (auto& section : channel)
            section.setCoefficients (c);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = main.getWritePointer (ch);
        auto& first = listenSections[ch][0];
        auto& second = listenSections[ch][1];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto y = second.processSample (first.processSample (x));
            samples[i] = x + (y - x) * listenFade;
        }

        first.flushState();
        second.flushState();
    }
}
