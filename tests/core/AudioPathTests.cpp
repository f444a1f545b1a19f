#include "tests/core/AudioPathTestSupport.h"
#include "tests/support/TestHelpers.h"

using orlix::test::DrivenProcessor;
using orlix::test::makeSine;
using orlix::test::rmsOf;

namespace
{
    // Largest |out[i] - in[i - delay]| over [from, to).
    float maxDelayedError (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int delay, int from, int to)
    {
        float worst = 0.0f;
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (c, i) - in.getSample (c, i - delay)));
        return worst;
    }

    float decibels (float gain) { return 20.0f * std::log10 (gain); }
}

TEST (AudioPath, LatenciesAreWholeSamplesCachedWhenPreparing)
{
    DrivenProcessor p;

    // Nothing is built before preparation.
    for (int factor : { 1, 2, 4 })
        EXPECT_EQ (p->getOversamplingLatency (factor), 0) << factor;

    p.prepare();
    const auto latency2x = p->getOversamplingLatency (2);
    const auto latency4x = p->getOversamplingLatency (4);
    EXPECT_EQ (latency2x, 49);
    EXPECT_EQ (latency4x, 61);
    EXPECT_EQ (p->getOversamplingLatency (0), 0);
    EXPECT_EQ (p->getOversamplingLatency (1), 0);
    EXPECT_EQ (p->getOversamplingLatency (3), latency2x);
    EXPECT_EQ (p->getOversamplingLatency (8), latency2x);
    EXPECT_EQ (p->getLatencySamples(), 0);

    // Preparing at a quality reports its latency at once.
    p.set ("quality", 2.0f);
    p.prepare (96000.0, 256);
    EXPECT_EQ (p->getLatencySamples(), latency4x);
    EXPECT_DOUBLE_EQ (p->getInternalSampleRate(), 4 * 96000.0);
}

// The wet signal, the dry signal and the reported latency agree to the sample:
// a flat EQ is a pure delay, and bypassing at any time shows no comb filtering.
TEST (AudioPath, OversampledWetPathIsDelayedByExactlyTheReportedLatency)
{
    for (int quality : { 1, 2 })
    {
        SCOPED_TRACE (quality);
        DrivenProcessor p;
        p.clearBands();
        p.set ("quality", (float) quality);
        p.prepare();
        p.settle();

        const auto latency = p->getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto input = makeSine (2, 48000, 1000.0, p.rate, 0.5f);
        auto output = input;
        p.run (output, [&] (int start)
        {
            // Into bypass halfway: the crossfade runs between two aligned signals.
            if (start == 24064)
                p.set ("bypass", 1.0f);
        });

        // A half-sample misalignment would leave errors near 0.03 here.
        EXPECT_LT (maxDelayedError (output, input, latency, 2048, 24064), 2.0e-3f);
        EXPECT_LT (maxDelayedError (output, input, latency, 24064, 24064 + 2048), 2.0e-3f);

        // Fully bypassed, the output is the input delayed, sample for sample.
        EXPECT_EQ (maxDelayedError (output, input, latency, 30000, 48000), 0.0f);
    }
}

TEST (AudioPath, BypassCrossfadesToTheDryInputIn12Ms)
{
    DrivenProcessor p;
    p.clearBands();
    p.set ("output", -24.0f);   // a quiet wet signal, so the dry share stands out
    p.prepare (44100.0, 512);
    p.settle();

    const auto wetGain = std::pow (10.0f, -24.0f / 20.0f);
    const auto expectedMix = [wetGain] (float x, float processed) { return x * (1.0f - processed * (1.0f - wetGain)); };

    const auto input = makeSine (2, 4096, 300.0, p.rate, 0.5f);
    auto output = input;
    p.set ("bypass", 1.0f);
    p.run (output);

    // Linear over floor(44100 * 0.012) = 529 samples, then the input untouched.
    for (int i : { 100, 264, 400 })
        EXPECT_NEAR (output.getSample (0, i), expectedMix (input.getSample (0, i), 1.0f - (float) (i + 1) / 529.0f), 1.0e-4f) << i;
    for (int c = 0; c < 2; ++c)
        for (int i = 529; i < 4096; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << i;

    // Back in: the processed signal returns over the same time.
    auto back = makeSine (2, 1024, 300.0, p.rate, 0.5f, 4096);
    const auto backInput = back;
    p.set ("bypass", 0.0f);
    p.run (back);
    for (int i : { 100, 264, 600, 1000 })
        EXPECT_NEAR (back.getSample (1, i), expectedMix (backInput.getSample (1, i), juce::jmin (1.0f, (float) (i + 1) / 529.0f)), 1.0e-4f) << i;
}

TEST (AudioPath, OutputTrimRampsToItsGain)
{
    struct Case { float trimDb; float expectedGain; };
    const Case cases[] { { 24.0f, 15.849f }, { -6.0f, 0.50119f }, { -24.0f, 0.063096f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trimDb);
        DrivenProcessor p;
        p.clearBands();
        p.prepare();
        p.settle();

        p.set ("output", c.trimDb);
        auto output = makeSine (2, 4096, 1000.0, p.rate, 0.05f);
        const auto input = output;
        p.run (output);

        // A linear ramp over 20 ms, 960 samples at 48 kHz, then the gain.
        for (int i : { 100, 300, 479, 700 })
        {
            const auto ramped = 1.0f + (c.expectedGain - 1.0f) * (float) (i + 1) / 960.0f;
            EXPECT_NEAR (output.getSample (1, i), ramped * input.getSample (1, i), 1.0e-4f * juce::jmax (1.0f, c.expectedGain)) << i;
        }
        for (int i = 1024; i < 4096; i += 97)
            EXPECT_NEAR (output.getSample (1, i), c.expectedGain * input.getSample (1, i), 1.0e-3f * juce::jmax (1.0f, c.expectedGain));
    }
}

// A bounce that starts at the top of a song: the first block after a preparation
// is heard exactly as a block long after it would be, with the same settings and
// the same (silent) past. Checked after an instance's first preparation and after
// a later one whose settings changed while the host was stopped, at every quality.
TEST (AudioPath, FirstBlockAfterPreparationIsHeardAsTheParametersSetIt)
{
    struct Case
    {
        const char* name;
        std::function<void (DrivenProcessor&)> setUp;
    };

    const Case cases[] {
        { "flat, Output 0 dB", [] (DrivenProcessor&) {} },
        { "Output -12 dB", [] (DrivenProcessor& p) { p.set ("output", -12.0f); } },
        { "Output +6 dB", [] (DrivenProcessor& p) { p.set ("output", 6.0f); } },
        { "bypassed, with an audible EQ", [] (DrivenProcessor& p)
          {
              p.setBand (0, "active", 1.0f);
              p.setBand (0, "gain", 9.0f);
              p.set ("output", -12.0f);
              p.set ("bypass", 1.0f);
          } },
        { "auto gain under a +6 dB bell", [] (DrivenProcessor& p)
          {
              p.setBand (0, "active", 1.0f);
              p.setBand (0, "type", (float) filterBell);
              p.setBand (0, "freq", 1000.0f);
              p.setBand (0, "gain", 6.0f);
              p.set ("autoGain", 1.0f);
          } },
        { "dynamic bell, mono maker, Output -3 dB", [] (DrivenProcessor& p)
          {
              p.setBand (1, "active", 1.0f);
              p.setBand (1, "freq", 1000.0f);
              p.setBand (1, "gain", -4.0f);
              p.setBand (1, "dyn", 1.0f);
              p.setBand (1, "dynThresh", -30.0f);
              p.setBand (1, "dynRange", -6.0f);
              p.set ("monoOn", 1.0f);
              p.set ("output", -3.0f);
          } },
    };

    // An impulse at sample 0 on a steady tone: the transient at the very top, then 200 ms.
    auto input = makeSine (2, 9600, 1000.0, 48000.0, 0.25f);
    for (int c = 0; c < 2; ++c)
        input.setSample (c, 0, 1.0f);

    for (int quality : { 0, 1, 2 })
        for (const auto& c : cases)
            for (bool firstPreparation : { true, false })
            {
                SCOPED_TRACE (juce::String (c.name) + ", quality " + juce::String (quality)
                              + (firstPreparation ? ", first preparation" : ", later preparation"));

                // The reference: the same settings, long after their ramps ended, on silence.
                DrivenProcessor settled;
                settled.clearBands();
                c.setUp (settled);
                settled.set ("quality", (float) quality);
                settled.prepare();
                juce::AudioBuffer<float> silence (2, 24000);
                silence.clear();
                settled.run (silence);
                auto expected = input;
                settled.run (expected);

                DrivenProcessor fresh;
                fresh.clearBands();
                if (! firstPreparation)
                {
                    // Played at the defaults, stopped, set up, started again.
                    fresh.prepare();
                    fresh.settle (0.3);
                    fresh->releaseResources();
                }
                c.setUp (fresh);
                fresh.set ("quality", (float) quality);
                fresh.prepare();
                auto output = input;
                fresh.run (output);

                float worst = 0.0f;
                int worstAt = 0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                        if (const auto error = std::abs (output.getSample (ch, i) - expected.getSample (ch, i)); error > worst)
                        {
                            worst = error;
                            worstAt = i;
                        }
                EXPECT_LT (worst, 1.0e-5f) << "at sample " << worstAt;
            }

    // At zero latency the impulse itself comes out at the trim's gain.
    for (float trimDb : { 0.0f, -12.0f, 6.0f })
    {
        DrivenProcessor p;
        p.clearBands();
        p.set ("output", trimDb);
        p.prepare();
        auto output = input;
        p.run (output);
        EXPECT_NEAR (output.getSample (0, 0), std::pow (10.0f, trimDb / 20.0f), 1.0e-5f) << trimDb;
    }

    // Started bypassed and switched in later, the output crossfades over 12 ms
    // (576 samples) to the signal at the trim's gain, not to a trim rising from silence.
    DrivenProcessor p;
    p.clearBands();
    p.set ("output", -12.0f);
    p.set ("bypass", 1.0f);
    p.prepare();
    p.settle (0.1);
    p.set ("bypass", 0.0f);
    const auto tone = makeSine (2, 2048, 1000.0, p.rate, 0.25f);
    auto output = tone;
    p.run (output);
    const auto trim = std::pow (10.0f, -12.0f / 20.0f);
    for (int i : { 100, 300, 500, 1000, 2000 })
    {
        const auto processed = juce::jmin (1.0f, (float) (i + 1) / 576.0f);
        EXPECT_NEAR (output.getSample (0, i), tone.getSample (0, i) * (1.0f + (trim - 1.0f) * processed), 1.0e-5f) << i;
    }
}

TEST (AudioPath, QualitySwitchWhileRunningTakesEffectAtTheNextChunk)
{
    DrivenProcessor p;
    p.clearBands();
    p.prepare();
    p.settle();
    EXPECT_DOUBLE_EQ (p->getInternalSampleRate(), 48000.0);

    p.set ("quality", 2.0f);
    auto block = makeSine (2, 512, 1000.0, p.rate, 0.5f);
    p.run (block);
    EXPECT_DOUBLE_EQ (p->getInternalSampleRate(), 192000.0);

    // The host hears of the new latency on the message thread.
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return p->getLatencySamples() == p->getOversamplingLatency (4); }));

    p.set ("quality", 1.0f);
    p.run (block);
    EXPECT_DOUBLE_EQ (p->getInternalSampleRate(), 96000.0);
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return p->getLatencySamples() == p->getOversamplingLatency (2); }));

    p.set ("quality", 0.0f);
    p.run (block);
    EXPECT_DOUBLE_EQ (p->getInternalSampleRate(), 48000.0);
    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return p->getLatencySamples() == 0; }));
}

TEST (AudioPath, HostBlocksLongerThanTheBuffersAreSplitSeamlessly)
{
    DrivenProcessor p;
    p.clearBands();
    p.set ("quality", 2.0f);
    p.prepare (48000.0, 512);
    p.settle();
    const auto latency = p->getLatencySamples();

    // One 100000-sample block: chunks of 65536 and 34464 with no seam.
    p.blockSize = 100000;
    const auto input = makeSine (2, 200000, 700.0, p.rate, 0.5f);
    auto output = input;
    p.run (output);

    EXPECT_LT (maxDelayedError (output, input, latency, 2048, 200000), 2.0e-3f);
}

TEST (AudioPath, MetersAndTapsFollowTheOutput)
{
    DrivenProcessor p;
    p.clearBands();
    p.prepare();
    p.settle();

    // Drain what the warm-up left in the taps.
    std::vector<float> left (32768), right (32768);
    p->preAnalyserFifo.pull (left.data(), right.data(), 32768);
    p->postAnalyserFifo.pull (left.data(), right.data(), 32768);

    p.set ("output", -6.0f);
    p.settle();   // let the trim ramp finish
    p->preAnalyserFifo.pull (left.data(), right.data(), 32768);
    p->postAnalyserFifo.pull (left.data(), right.data(), 32768);

    auto block = makeSine (2, 480, 1000.0, p.rate, 0.5f);   // whole periods
    block.applyGain (1, 0, 480, 0.5f);                       // a quieter right channel
    const auto input = block;
    p.run (block);

    // Largest channel: a 0.5 sine trimmed by 6 dB.
    EXPECT_NEAR (p->outputPeakDb.load(), decibels (0.5f) - 6.0f, 0.05f);
    EXPECT_NEAR (p->outputRmsDb.load(), decibels (0.5f / std::sqrt (2.0f)) - 6.0f, 0.05f);

    ASSERT_EQ (p->preAnalyserFifo.pull (left.data(), right.data(), 32768), 480);
    for (int i = 0; i < 480; i += 17)
    {
        EXPECT_EQ (left[(size_t) i], input.getSample (0, i));
        EXPECT_EQ (right[(size_t) i], input.getSample (1, i));
    }

    ASSERT_EQ (p->postAnalyserFifo.pull (left.data(), right.data(), 32768), 480);
    for (int i = 0; i < 480; i += 17)
    {
        EXPECT_EQ (left[(size_t) i], block.getSample (0, i));
        EXPECT_EQ (right[(size_t) i], block.getSample (1, i));
    }

    // Samples far too loud for a single-precision square still meter their level.
    juce::AudioBuffer<float> enormous (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (enormous.getWritePointer (c), c == 0 ? 1.0e25f : -1.0e25f, 512);
    p.run (enormous);
    EXPECT_NEAR (p->outputPeakDb.load(), 500.0f - 6.0f, 0.05f);
    EXPECT_NEAR (p->outputRmsDb.load(), 500.0f - 6.0f, 0.05f);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    p.run (silence);
    EXPECT_EQ (p->outputPeakDb.load(), -100.0f);
    EXPECT_EQ (p->outputRmsDb.load(), -100.0f);
}

TEST (AudioPath, MonoBusesFeedBothTapChannelsAndOneMeter)
{
    DrivenProcessor p;
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p->setBusesLayout (layout));

    p.clearBands();
    p.set ("quality", 1.0f);
    p.prepare();
    p.settle();

    std::vector<float> left (32768), right (32768);
    p->postAnalyserFifo.pull (left.data(), right.data(), 32768);

    auto block = makeSine (1, 512, 1000.0, p.rate, 0.25f);
    p.run (block);
    ASSERT_EQ (p->postAnalyserFifo.pull (left.data(), right.data(), 32768), 512);
    EXPECT_TRUE (std::equal (left.begin(), left.begin() + 512, right.begin()));
    EXPECT_NEAR (p->outputPeakDb.load(), decibels (0.25f), 0.1f);
}

TEST (AudioPath, EmptyOrUnpreparedAudioTouchesNothing)
{
    DrivenProcessor p;
    juce::MidiBuffer midi;

    // Before preparation: nothing reaches the taps or the meters.
    auto early = makeSine (2, 256, 1000.0, 48000.0, 0.5f);
    const auto original = early;
    p->processBlock (early, midi);
    EXPECT_EQ (p->preAnalyserFifo.writeIndex.load(), 0);
    EXPECT_EQ (p->outputPeakDb.load(), -100.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (early.getSample (0, i), original.getSample (0, i));

    p.prepare();
    juce::AudioBuffer<float> empty (2, 0);
    p->processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels;
    p->processChunk (noChannels, nullptr);
    EXPECT_EQ (p->preAnalyserFifo.writeIndex.load(), 0);
    EXPECT_EQ (p->postAnalyserFifo.writeIndex.load(), 0);
    EXPECT_EQ (p->outputPeakDb.load(), -100.0f);
}

TEST (AudioPath, ListenFilterIsolatesTheListenedBandsRegionAndFadesBack)
{
    // Default bands: 0 low shelf at 30 Hz, 2 bell at 500 Hz, 5 high shelf at 12 kHz, all at 0 dB.
    struct Case { int band; double probeHz; };
    const Case cases[] { { 0, 5000.0 }, { 2, 10000.0 }, { 5, 200.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        DrivenProcessor p;
        p.prepare();
        p.settle();

        // 60 chunks: the fade is full after 34 and the frequency has glided in.
        p->listenBand.store (c.band);
        auto listened = makeSine (2, 60 * 512, c.probeHz, p.rate, 0.5f);
        p.run (listened);
        EXPECT_LT (decibels (rmsOf (listened, 0, 59 * 512, 512) / (0.5f / std::sqrt (2.0f))), -24.0f);

        // Off again: after 34 chunks the filter is out and the signal is back.
        p->listenBand.store (-1);
        auto released = makeSine (2, 40 * 512, c.probeHz, p.rate, 0.5f);
        const auto input = released;
        p.run (released);
        EXPECT_LT (maxDelayedError (released, input, 0, 39 * 512, 40 * 512), 1.0e-3f);
    }

    // A listened band that is not in use does nothing.
    DrivenProcessor p;
    p.prepare();
    p.settle();
    p->listenBand.store (12);
    auto block = makeSine (2, 20 * 512, 10000.0, p.rate, 0.5f);
    const auto input = block;
    p.run (block);
    EXPECT_LT (maxDelayedError (block, input, 0, 0, block.getNumSamples()), 1.0e-3f);
}

// A listened band low against the host rate (20 Hz at 384 kHz): the listen filter's
// band-pass, centred there, passes a tone at 20 Hz at full level and stays finite.
TEST (AudioPath, ListenFilterHoldsALowBandAtTheHighestHostRate)
{
    DrivenProcessor p;
    p.clearBands();
    p.setBand (0, "active", 1.0f);
    p.setBand (0, "type", (float) filterBell);
    p.setBand (0, "freq", 20.0f);
    p.setBand (0, "q", 2.0f);
    p.prepare (384000.0, 512);
    p.settle();
    p->listenBand.store (0);

    // Fade in and glide (60 chunks), then the band-pass rings in: four periods measured.
    const int period = 384000 / 20;
    auto tone = makeSine (2, 300 * 512, 20.0, p.rate, 0.5f);
    p.run (tone);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (tone.getSample (0, i))) << i;
    EXPECT_NEAR (decibels (rmsOf (tone, 0, tone.getNumSamples() - 4 * period, 4 * period) / (0.5f / std::sqrt (2.0f))), 0.0f, 0.1f);
}

TEST (AudioPath, AutoGainCompensatesTheBandsThroughItsRamp)
{
    DrivenProcessor p;
    p.clearBands();
    p.setBand (0, "active", 1.0f);
    p.setBand (0, "type", (float) filterBell);
    p.setBand (0, "freq", 1000.0f);
    p.setBand (0, "q", 0.707f);
    p.setBand (0, "gain", 6.0f);
    p.prepare();
    p.settle();

    const auto levelAt1k = [&p]
    {
        auto audio = makeSine (2, 24000, 1000.0, p.rate, 0.1f);
        p.run (audio);
        return decibels (rmsOf (audio, 0, 12000, 12000) / (0.1f / std::sqrt (2.0f)));
    };

    EXPECT_NEAR (levelAt1k(), 6.0f, 0.1f);

    // A +6 dB bell at Q 0.707 covers about a fifth of the audible range: -1.144 dB.
    p.set ("autoGain", 1.0f);
    EXPECT_NEAR (levelAt1k(), 6.0f - 1.144f, 0.1f);
    EXPECT_NEAR (p->engine.autoGainDb.load(), -1.144f, 0.01f);

    p.set ("autoGain", 0.0f);
    EXPECT_NEAR (levelAt1k(), 6.0f, 0.1f);
}

TEST (AudioPath, MonoSidechainDrivesExternalBandsAtEveryQualityAndNeverPassesNonFiniteSamples)
{
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE (quality);
        DrivenProcessor p;
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
        ASSERT_TRUE (p->setBusesLayout (layout));

        // Band 3 (bell at 500 Hz) cuts up to 12 dB when the sidechain is loud there.
        p.setBand (2, "dyn", 1.0f);
        p.setBand (2, "dynSource", 1.0f);
        p.setBand (2, "dynThresh", -50.0f);
        p.setBand (2, "dynRange", -12.0f);
        p.set ("quality", (float) quality);
        p.prepare();

        const auto mainLevelDb = [&p] (float sidechainAmplitude)
        {
            // A second each: the 120 ms release needs about half of it to recover.
            auto audio = makeSine (3, 48000, 500.0, p.rate, 0.1f);
            audio.applyGain (2, 0, 48000, sidechainAmplitude / 0.1f);
            p.run (audio);
            return decibels (rmsOf (audio, 1, 36000, 12000) / (0.1f / std::sqrt (2.0f)));
        };

        EXPECT_NEAR (mainLevelDb (0.0f), 0.0f, 0.2f);
        EXPECT_LT (mainLevelDb (0.5f), -6.0f);
        EXPECT_NEAR (mainLevelDb (0.0f), 0.0f, 0.2f);

        // NaN and infinite sidechain samples reach the detector as silence.
        auto audio = makeSine (3, 8192, 500.0, p.rate, 0.5f);
        for (int i = 0; i < 8192; i += 3)
            audio.setSample (2, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                               : std::numeric_limits<float>::infinity());
        p.run (audio);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8192; ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << c << " " << i;
    }
}

// Far above a listened low shelf the listen filter passes almost nothing, so
// each chunk's level shows the fade: 0.03 more per chunk, full after 34, and
// back out at the same pace.
TEST (AudioPath, ListenFadeMovesByThreeHundredthsPerChunk)
{
    DrivenProcessor p;   // band 1: a 0 dB low shelf, flat in the processed path
    p.prepare (48000.0, 512);
    p.settle();

    const auto chunkLevels = [&p] (int chunks)
    {
        auto audio = makeSine (2, chunks * 512, 12000.0, p.rate, 0.5f);
        p.run (audio);
        std::vector<float> levels;
        for (int k = 0; k < chunks; ++k)
            levels.push_back (rmsOf (audio, 0, k * 512, 512) / (0.5f / std::sqrt (2.0f)));
        return levels;
    };

    p->listenBand.store (0);
    const auto in = chunkLevels (40);
    for (int k = 0; k < 40; ++k)
        EXPECT_NEAR (in[(size_t) k], juce::jmax (0.0f, 1.0f - 0.03f * (float) (k + 1)), 3.0e-3f) << "chunk " << k + 1;

    p->listenBand.store (-1);
    const auto out = chunkLevels (40);
    for (int k = 0; k < 40; ++k)
        EXPECT_NEAR (out[(size_t) k], juce::jmin (1.0f, 0.03f * (float) (k + 1)), 3.0e-3f) << "chunk " << k + 1;
}

// A single NaN or infinite main-input sample is heard as a silent sample: the
// output matches, sample for sample, a run whose input held 0 there, at every
// quality (so the 4x oversampler's compensated delay keeps no trace of it and
// the latency stays where it was), processed, ramping and fully bypassed.
TEST (AudioPath, NonFiniteMainInputSamplesAreHeardAsSilence)
{
    struct Case { int quality; float bad; bool bypassed; };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    std::vector<Case> cases;
    for (int quality : { 0, 1, 2 })
        for (float bad : { nan, inf, -inf })
            for (bool bypassed : { false, true })
                cases.push_back ({ quality, bad, bypassed });

    constexpr int blockSize = 512, blocks = 24;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("quality ") + juce::String (c.quality) + ", sample " + juce::String (c.bad)
                      + (c.bypassed ? ", bypassed" : ""));

        const auto render = [&] (bool withBadSample)
        {
            DrivenProcessor p;   // the default bands: bells and shelves at work
            p.set ("quality", (float) c.quality);
            p.prepare (48000.0, blockSize);
            p.setBand (1, "dyn", 1.0f);
            auto audio = makeSine (2, blockSize * blocks, 1000.0, p.rate, 0.5f);

            // The bad sample arrives late in block 4, so its delayed copy falls
            // into block 5; bypass is switched on in block 2 (fully bypassed by
            // block 4) and off again in block 6, so the ramp back runs over it.
            audio.setSample (0, 4 * blockSize + 500, withBadSample ? c.bad : 0.0f);
            audio.setSample (1, 4 * blockSize + 500, withBadSample ? c.bad : 0.0f);
            p.run (audio, [&] (int start)
            {
                if (c.bypassed && start == 2 * blockSize) p.set ("bypass", 1.0f);
                if (c.bypassed && start == 6 * blockSize) p.set ("bypass", 0.0f);
            });
            return audio;
        };

        const auto withBad = render (true);
        const auto withZero = render (false);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < withBad.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (withBad.getSample (ch, i))) << "channel " << ch << ", sample " << i;
                ASSERT_EQ (withBad.getSample (ch, i), withZero.getSample (ch, i)) << "channel " << ch << ", sample " << i;
            }
    }
}
