// The 24-band engine: routing and bit-identity with the plain per-sample
// arithmetic, fades and glides per sub-block, placement and shape changes, the
// dynamic detectors, auto gain, proportional Q, the mono maker and recovery
// from non-finite input.

#include "core/DynamicEqEngine.h"
#include "tests/core/EqTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace eqtest;

namespace
{
    // Builds an active band that keeps the snapshot's default fields, with stereo placement and
    // slope 0 unless the caller passes others; the sections it gets are set by its type and slope.
    BandSnapshot makeBand (int type, float freq, float gain, float q, int channel = channelStereo, int slope = 0)
    {
        BandSnapshot b;
        b.active = true;
        b.type = type;
        b.freq = freq;
        b.gain = gain;
        b.q = q;
        b.channel = channel;
        b.slope = slope;
        return b;
    }

    // A bell with a static gain of 0 dB and Q 2, so whatever it does to the signal comes from the
    // detector; the range sign picks the direction, as the detector test shows: -6 cuts and +6
    // boosts.
    BandSnapshot makeDynamicBell (float freq, float threshold, float range)
    {
        auto b = makeBand (filterBell, freq, 0.0f, 2.0f);
        b.dyn = true;
        b.dynThresh = threshold;
        b.dynRange = range;
        return b;
    }

    // Each test gets its own engine, so no filter, detector or fade state carries over from
    // another test.
    class EngineTest : public testing::Test
    {
    protected:
        std::unique_ptr<DynamicEqEngine> engine = std::make_unique<DynamicEqEngine>();

        // Prepares the engine for the rate and channel count, then calls refreshAllBands; tests
        // call this again to start over from a clean state inside one test.
        void prepare (double rate, int channels = 2)
        {
            engine->prepare (rate, channels);
            engine->refreshAllBands();
        }

        // Returns a reference into the engine's targets, so a write here is what the next process
        // call picks up.
        BandSnapshot& target (int band) { return engine->targets[(size_t) band]; }

        // Runs a zeroed block with no sidechain, which moves fades, glides and smoothing forward
        // by exactly numSamples without feeding any signal to the filters.
        void runSilence (int numSamples, int channels = 2)
        {
            juce::AudioBuffer<float> b (channels, numSamples);
            b.clear();
            engine->process (b, nullptr);
        }

        // Fills the two channels with noise from seeds seed and seed + 1, so left and right differ
        // and mid/side bands have side content to work on.
        void runNoise (int numSamples, int seed = 1)
        {
            juce::AudioBuffer<float> b (2, numSamples);
            for (int c = 0; c < 2; ++c)
            {
                const auto n = noise (numSamples, seed + c);
                b.copyFrom (c, 0, n.data(), numSamples);
            }
            engine->process (b, nullptr);
        }
    };

    // The plain per-sample arithmetic of static bands, routed as the engine routes them:
    // left/right bands, then mid/side bands, in band order, each section flushed after
    // every 32-sample sub-block.
    void referenceProcess (juce::AudioBuffer<float>& buffer, const std::vector<BandSnapshot>& bandList, double rate)
    {
        // Only the first two channels count; on a one-channel buffer every stage targets channel
        // 0.
        const int channels = std::min (buffer.getNumChannels(), 2);
        struct Stage { int channel; bool midSide; std::vector<PlainSection> sections; };
        std::vector<Stage> stages;

        // Group 0 gathers the left/right/stereo bands and group 1 the mid/side bands, both in band
        // order, so the stage list has the same order the engine uses; on a mono buffer midSide is
        // always false and every band lands in group 0.
        for (int group = 0; group < 2; ++group)
            for (const auto& b : bandList)
            {
                const bool midSide = channels > 1 && (b.channel == channelMid || b.channel == channelSide);
                if (midSide != (group == 1))
                    continue;

                // On a mono buffer every band runs on channel 0 whatever its placement. A stereo
                // band gives two stages, one per channel, each with its own sections and state.
                const bool runs0 = channels < 2 || b.channel == channelStereo || b.channel == channelLeft || b.channel == channelMid;
                const bool runs1 = channels > 1 && (b.channel == channelStereo || b.channel == channelRight || b.channel == channelSide);

                for (int c = 0; c < 2; ++c)
                {
                    if (! (c == 0 ? runs0 : runs1))
                        continue;
                    Stage s { c, midSide, {} };
                    // The slope sets how many sections the band's type and slope need, and each
                    // section is designed with designBandSectionExact.
                    for (int k = 0; k < bandSectionCount (b.type, b.slope); ++k)
                        s.sections.push_back (plainFrom (designBandSectionExact (b.type, b.freq, b.gain, b.q, b.slope, k, rate)));
                    stages.push_back (s);
                }
            }

        // The mid/side encode and decode happen only when a mid/side stage exists, so a setup with
        // left/right bands only never goes through the 0.5 scaling and sum.
        const bool anyMidSide = std::any_of (stages.begin(), stages.end(), [] (const Stage& s) { return s.midSide; });

        // Walks the buffer in 32-sample sub-blocks with a short final one: 1000 samples are 31
        // full sub-blocks plus one of 8.
        for (int start = 0; start < buffer.getNumSamples(); start += 32)
        {
            const int n = std::min (32, buffer.getNumSamples() - start);
            float* ch[2] = { buffer.getWritePointer (0, start), channels > 1 ? buffer.getWritePointer (1, start) : nullptr };

            auto runStages = [&] (bool midSide)
            {
                for (auto& stage : stages)
                    if (stage.midSide == midSide)
                        for (auto& s : stage.sections)
                        {
                            for (int i = 0; i < n; ++i)
                                ch[stage.channel][i] = s.run (ch[stage.channel][i]);
                            // Each section is flushed after every sub-block, as the comment above
                            // says, because bit identity is checked against this exact order of
                            // operations.
                            s.flush();
                        }
            };

            runStages (false);

            if (anyMidSide)
            {
                for (int i = 0; i < n; ++i)
                {
                    // Mid is (l + r) / 2 and side is (l - r) / 2, and decoding with m + s and m -
                    // s gives back l and r. For example, l = 1 and r = 0.5 give m = 0.75 and s =
                    // 0.25, which decode to 1 and 0.5.
                    const float l = ch[0][i], r = ch[1][i];
                    ch[0][i] = (l + r) * 0.5f;
                    ch[1][i] = (l - r) * 0.5f;
                }
                runStages (true);
                for (int i = 0; i < n; ++i)
                {
                    const float m = ch[0][i], s = ch[1][i];
                    ch[0][i] = m + s;
                    ch[1][i] = m - s;
                }
            }
        }
    }

    // Each channel gets its own seed (seed + c), so the channels are independent noise.
    juce::AudioBuffer<float> noiseBuffer (int channels, int numSamples, int seed)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
        {
            const auto n = noise (numSamples, seed + c);
            b.copyFrom (c, 0, n.data(), numSamples);
        }
        return b;
    }

    // Runs the same noise in both channels through the engine; true when it comes out untouched.
    bool leavesCommonContentAlone (DynamicEqEngine& engine, int numSamples, int seed)
    {
        // With the same noise in both channels the side signal is exactly zero, so any change to
        // either channel, even in the last bit, makes this false.
        const auto common = noiseBuffer (1, numSamples, seed);
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.copyFrom (0, 0, common, 0, 0, numSamples);
        buffer.copyFrom (1, 0, common, 0, 0, numSamples);
        engine.process (buffer, nullptr);
        return bitIdentical (buffer.getReadPointer (0), common.getReadPointer (0), numSamples)
               && bitIdentical (buffer.getReadPointer (1), common.getReadPointer (0), numSamples);
    }

    // Compares sample counts and channels taken from a only, so b must have at least as many of
    // both.
    bool buffersIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (! bitIdentical (a.getReadPointer (c), b.getReadPointer (c), a.getNumSamples()))
                return false;
        return true;
    }
}

// Runs 24 static bands of several types, placements and slopes through the engine in uneven block
// sizes, on stereo and mono buffers, and requires the output to equal referenceProcess bit for
// bit, starting with the first sample.
TEST_F (EngineTest, StaticBandsMatchThePlainPerSampleArithmeticFromTheFirstSample)
{
    std::vector<BandSnapshot> stereoBells, mixed;
    for (int b = 0; b < kNumBands; ++b)
    {
        // Frequencies rise as 30 * 1.3^b, gains step from -7.5 to +7.5 dB in 2.5 dB steps, and Q
        // cycles upward from 0.5. For b = 10: 30 * 1.3^10 ≈ 413.6 Hz, gain (3 - 3) * 2.5 = 0 dB, Q
        // 0.5 + 0.3 = 0.8.
        stereoBells.push_back (makeBand (filterBell, 30.0f * std::pow (1.3f, (float) b), (float) (b % 7 - 3) * 2.5f, 0.5f + 0.3f * (float) (b % 9)));

        const int type = b % 6;
        // Types cycle through 0 to 5, and the frequency depends on the type: 40 + b for a
        // high-pass, 15000 - 100b for a low-pass, 50(b + 1) otherwise. Placement and slope both
        // follow b % 5.
        mixed.push_back (makeBand (type, type == filterHighPass ? 40.0f + (float) b : (type == filterLowPass ? 15000.0f - 100.0f * (float) b : 50.0f * (float) (b + 1)),
                                   (float) (b % 5 - 2) * 4.0f, 0.7f + 0.2f * (float) b, b % 5, b % 5));
    }

    struct Case { const char* name; const std::vector<BandSnapshot>* bands; int channels; double rate; };
    // The mono cases check that mixed placements, mid and side included, all collapse onto channel
    // 0 the way referenceProcess routes them.
    for (const auto& c : { Case { "stereo bells", &stereoBells, 2, 48000.0 }, Case { "mixed", &mixed, 2, 96000.0 },
                           Case { "mixed on a mono buffer", &mixed, 1, 48000.0 }, Case { "stereo bells mono", &stereoBells, 1, 192000.0 } })
    {
        SCOPED_TRACE (c.name);
        prepare (c.rate, c.channels);
        for (int b = 0; b < kNumBands; ++b)
            target (b) = (*c.bands)[(size_t) b];

        auto input = noiseBuffer (c.channels, 1000, 9);
        auto expected = input;
        referenceProcess (expected, *c.bands, c.rate);

        // Blocks of several sizes, including ones that end in a short sub-block.
        auto output = input;
        int start = 0;
        // The sizes add up to the 1000 input samples; 70, 1 and 497 are not multiples of 32, so
        // those calls end in a short sub-block.
        for (int size : { 70, 1, 32, 400, 497 })
        {
            // The view shares output's channel pointers, offset by start, so each call processes
            // the next part of output in place.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), c.channels, start, size);
            engine->process (view, nullptr);
            start += size;
        }

        EXPECT_TRUE (buffersIdentical (output, expected));
    }
}

TEST_F (EngineTest, SweepingStereoBandsMatchTheSameBandsOnOneChannel)
{
    // With the same signal in both channels, the stereo engine's detectors hear exactly the
    // one-channel engine's input, so both sweep the same coefficients: the slots run side by
    // side must give each channel the one-channel result, bit for bit.
    auto stereo = std::make_unique<DynamicEqEngine>();
    // A one-channel engine with the same bands acts as the reference for the stereo engine fed
    // identical channels.
    auto mono = std::make_unique<DynamicEqEngine>();
    stereo->prepare (96000.0, 2);
    mono->prepare (96000.0, 1);

    for (auto* e : { stereo.get(), mono.get() })
    {
        e->refreshAllBands();
        // Proportional Q and auto gain are on in both engines, so their per-sub-block updates are
        // part of the comparison too.
        e->propQEnabled = true;
        e->autoGainEnabled = true;
        for (int b = 0; b < kNumBands; ++b)
        {
            // Frequencies are 40 * 1.3^b, thresholds rise from -45 dB by 1 dB per band, and the
            // range alternates between a -9 dB cut and a +6 dB boost.
            auto band = makeDynamicBell (40.0f * std::pow (1.3f, (float) b), -45.0f + (float) b, b % 2 == 0 ? -9.0f : 6.0f);
            // Bands 3, 10 and 17 are high-passes; the others cycle through types 0 to 2 by b % 3.
            band.type = b % 7 == 3 ? filterHighPass : b % 3;
            band.slope = 2;
            band.gain = (float) (b % 5) - 2.0f;
            // Band 5 is switched off, which takes it through the off path in both engines.
            band.on = b != 5;
            band.dynAttack = 1.0f + (float) b;
            e->targets[(size_t) b] = band;
        }
    }

    juce::Random random (3);
    int movingGains = 0;
    for (int block = 0; block < 40; ++block)
    {
        // Block lengths run from 1 to 700 (nextInt(700) gives 0 to 699), and the fixed seed makes
        // the sequence repeat from run to run.
        const int n = 1 + random.nextInt (700);
        // Every fourth block is loud (0.9) and the rest are quiet (0.02), so the detectors go both
        // over and back under their thresholds.
        const float level = block % 4 == 0 ? 0.9f : 0.02f;
        auto input = noiseBuffer (1, n, block);
        input.applyGain (level);

        juce::AudioBuffer<float> both (2, n);
        both.copyFrom (0, 0, input, 0, 0, n);
        both.copyFrom (1, 0, input, 0, 0, n);
        stereo->process (both, nullptr);
        mono->process (input, nullptr);

        ASSERT_TRUE (bitIdentical (both.getReadPointer (0), input.getReadPointer (0), n)) << block;
        ASSERT_TRUE (bitIdentical (both.getReadPointer (1), input.getReadPointer (0), n)) << block;

        // Counts nonzero published dynamic gains over 40 blocks × 24 bands; requiring more than
        // 100 shows the detectors really swept, so the match above is not a trivial one.
        for (const auto& gain : stereo->bandDynamicGainDb)
            movingGains += gain.load() != 0.0f ? 1 : 0;
    }

    EXPECT_GT (movingGains, 100);
}

// Checks that a band switching on or off fades over 15 ms at each rate, that its end weight
// follows smoothstep of the fade, and that a faded-out band is bypassed on both slots.
TEST_F (EngineTest, BandsFadeInAndOutOver15MsAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        runSilence (32);

        target (3) = makeBand (filterHighPass, 200.0f, 0.0f, 1.0f);
        // At 48 kHz this is 720 samples; at 44.1 kHz, 661.5 truncated to 661.
        const int fadeSamples = (int) (rate * 0.015);

        // 64 samples short of the full fade, the fade is between 0.9 and 1; at 48 kHz that is
        // 656/720 ≈ 0.911.
        runSilence (fadeSamples - 64);
        const auto& state = engine->getBandState (3);
        EXPECT_LT (state.fade, 1.0f);
        EXPECT_GT (state.fade, 0.9f);
        EXPECT_FLOAT_EQ (state.weightEnd, smoothstep (state.fade));
        // 96 more samples take the total past the fade length (656 + 96 = 752 > 720), so the fade
        // and the weight clamp at exactly 1.
        runSilence (96);
        EXPECT_EQ (state.fade, 1.0f);
        EXPECT_EQ (state.weightEnd, 1.0f);

        target (3).active = false;
        runSilence (fadeSamples - 64);
        EXPECT_GT (state.fade, 0.0f);
        // While the fade-out is still running, the filter must stay in the signal path.
        EXPECT_FALSE (engine->getFilter (3, 0).bypassed);
        runSilence (96);
        EXPECT_EQ (state.fade, 0.0f);
        // The bypass flag is set only in the sub-block after the fade reaches 0, not in the one
        // that reaches it.
        runSilence (32); // the sub-block after the fade ends finds the band silent
        EXPECT_TRUE (engine->getFilter (3, 0).bypassed);
        EXPECT_TRUE (engine->getFilter (3, 1).bypassed);
    }
}

// Checks that one 70-sample call advances the frequency glide three times and the fade by the sum
// of its sub-block lengths.
TEST_F (EngineTest, SeventySamplesRunAsSubBlocksOf32_32And6)
{
    prepare (48000.0);
    target (0) = makeBand (filterBell, 1000.0f, 6.0f, 1.0f);
    runSilence (32);

    target (0).freq = 2000.0f;
    target (1) = makeBand (filterBell, 500.0f, 3.0f, 1.0f);
    runSilence (70);

    // Three smoothing steps of the full coefficient, a fade of 70 samples.
    float f = 1000.0f;
    // One call to smoothTowards per sub-block, each with the full coefficient whatever the
    // sub-block length, including the 6-sample one.
    for (int i = 0; i < 3; ++i)
        smoothTowards (engine->getSmoothingCoeff(), f, 2000.0f, 0.01f);
    EXPECT_EQ (engine->getBandState (0).frequency, f);

    float fade = 0.0f;
    // The fade rises by the sub-block length times the fade step, capped at 1: 70/720 ≈ 0.0972 at
    // 48 kHz.
    for (int n : { 32, 32, 6 })
        fade = std::min (fade + (float) n * engine->getFadeStep(), 1.0f);
    EXPECT_EQ (engine->getBandState (1).fade, fade);
    EXPECT_NEAR (fade, 70.0f / 720.0f, 1e-6f);
}

// A switched-off bell keeps its fade at 1 and glides its gain to 0 dB; a high-pass has no gain to
// bring to zero, so it fades out instead and ends bypassed.
TEST_F (EngineTest, SwitchedOffBellGlidesToZeroWhilePassBandFadesOut)
{
    prepare (48000.0);
    target (0) = makeBand (filterBell, 1000.0f, 9.0f, 1.0f);
    target (1) = makeBand (filterHighPass, 100.0f, 0.0f, 1.0f);
    runSilence (64);

    target (0).on = false;
    target (1).on = false;
    runSilence (32);
    EXPECT_EQ (engine->getBandState (0).fade, 1.0f);
    EXPECT_LT (engine->getBandState (0).gainDb, 9.0f);
    EXPECT_GT (engine->getBandState (0).gainDb, 0.0f);
    EXPECT_LT (engine->getBandState (1).fade, 1.0f);

    // One second later the bell has reached exactly 0 dB and is still not bypassed, while the
    // high-pass has faded to 0 and is bypassed.
    runSilence (48000);
    EXPECT_EQ (engine->getBandState (0).gainDb, 0.0f);
    EXPECT_FALSE (engine->getFilter (0, 0).bypassed);
    EXPECT_EQ (engine->getBandState (1).fade, 0.0f);
    EXPECT_TRUE (engine->getFilter (1, 0).bypassed);
}

// A placement change first fades the band out on its old placement, then switches and fades it in
// on the new one.
TEST_F (EngineTest, PlacementChangeFadesOutThenInOnTheNewPlacement)
{
    prepare (48000.0);
    target (5) = makeBand (filterBell, 300.0f, -12.0f, 1.0f);
    runSilence (64);

    target (5).channel = channelSide;
    // 320 samples into a 720-sample fade-out, the band still reports the old placement.
    runSilence (320);
    EXPECT_EQ (engine->getBandState (5).channel, channelStereo);
    EXPECT_LT (engine->getBandState (5).fade, 1.0f);

    // After 1040 samples the switch has happened and the fade-in has started.
    runSilence (720);
    EXPECT_EQ (engine->getBandState (5).channel, channelSide);
    EXPECT_GT (engine->getBandState (5).fade, 0.0f);
    runSilence (720);
    EXPECT_EQ (engine->getBandState (5).fade, 1.0f);
    // The side signal sits in the second slot after encoding, so only slot 1 runs.
    EXPECT_TRUE (engine->getFilter (5, 0).bypassed);
    EXPECT_FALSE (engine->getFilter (5, 1).bypassed);

    // On the side signal, a band leaves content common to both channels alone...
    EXPECT_TRUE (leavesCommonContentAlone (*engine, 2048, 4));

    // ...and cuts content of opposite sign.
    juce::AudioBuffer<float> side (2, 9600);
    fillSine (side, 0, 300.0, 48000.0, 0.5f);
    fillSine (side, 1, 300.0, 48000.0, -0.5f);
    engine->process (side, nullptr);
    // Opposite-sign sines are pure side content. The peak is read from the second half to skip the
    // start-up transient, and it must sit near the band's -12 dB at its centre frequency.
    EXPECT_NEAR (20.0f * std::log10 (peak (side, 0, 4800, 9600) / 0.5f), -12.0f, 0.2f);
}

// Changing a band's type crossfades between cascades through switchFade, which moves at the same
// 1/720-per-sample rate, while the band fade stays at 1.
TEST_F (EngineTest, ShapeChangeCrossfadesCascadesWithoutAFade)
{
    prepare (48000.0);
    target (2) = makeBand (filterBell, 1000.0f, 6.0f, 1.0f);
    runNoise (64);

    target (2).type = filterNotch;
    runNoise (32);
    const auto& filter = engine->getFilter (2, 0);
    EXPECT_EQ (engine->getBandState (2).fade, 1.0f);
    EXPECT_NEAR (filter.switchFade, 32.0f / 720.0f, 1e-6f);
    EXPECT_EQ (filter.designedType, filterNotch);

    // 32 + 656 = 688 samples is still short of 720, so the crossfade is unfinished; 64 more
    // complete it.
    runNoise (720 - 64);
    EXPECT_LT (filter.switchFade, 1.0f);
    runNoise (64);
    EXPECT_EQ (filter.switchFade, 1.0f);
    EXPECT_EQ (engine->getBandState (2).fade, 1.0f);
}

// Static, sloped and dynamic bands placed on the left, one of them gliding, must leave the right
// channel bit-identical to the input while changing the left.
TEST_F (EngineTest, LeftBandLeavesRightBitIdentical)
{
    prepare (48000.0);
    target (0) = makeBand (filterBell, 1000.0f, 12.0f, 1.0f, channelLeft);
    target (1) = makeBand (filterHighPass, 500.0f, 0.0f, 1.0f, channelLeft, 3);
    auto dyn = makeDynamicBell (3000.0f, -40.0f, -6.0f);
    dyn.channel = channelLeft;
    target (2) = dyn;

    auto input = noiseBuffer (2, 4000, 3);
    auto output = input;
    engine->process (output, nullptr);
    // The second call runs over the already-processed output, with band 0 gliding to -6 dB.
    target (0).gain = -6.0f; // a glide, still on the left only
    engine->process (output, nullptr);

    EXPECT_TRUE (bitIdentical (output.getReadPointer (1), input.getReadPointer (1), 4000));
    EXPECT_FALSE (bitIdentical (output.getReadPointer (0), input.getReadPointer (0), 4000));
}

// On a one-channel buffer, right and side bands run on slot 0, slot 1 stays bypassed, and the mono
// maker's fade stays at 0 even with monoOn set.
TEST_F (EngineTest, MonoBufferRunsEveryBandOnSlotZero)
{
    prepare (48000.0, 1);
    engine->monoOn = true;
    target (0) = makeBand (filterBell, 1000.0f, 12.0f, 1.0f, channelRight);
    target (1) = makeBand (filterBell, 3000.0f, -6.0f, 1.0f, channelSide);

    juce::AudioBuffer<float> buffer (1, 9600);
    fillSine (buffer, 0, 1000.0, 48000.0, 0.25f);
    engine->process (buffer, nullptr);

    for (int band : { 0, 1 })
    {
        EXPECT_FALSE (engine->getFilter (band, 0).bypassed);
        EXPECT_TRUE (engine->getFilter (band, 1).bypassed);
    }
    EXPECT_EQ (engine->getMonoFade(), 0.0f);
    // The two bands are in series, so their dB magnitudes at 1000 Hz add up: the full 12 dB of the
    // bell plus the little the 3000 Hz cut reaches down there.
    EXPECT_NEAR (20.0f * std::log10 (peak (buffer, 0, 4800, 9600) / 0.25f),
                 (float) bandMagnitudeDb (filterBell, 1000.0, 12.0f, 1.0f, 0, 1000.0, 48000.0)
                     + (float) bandMagnitudeDb (filterBell, 3000.0, -6.0f, 1.0f, 0, 1000.0, 48000.0), 0.1f);
}

// With a -24 dB threshold, the gain moves by half of how far the sine's level is over the
// threshold, clamped to the range. For example, -10 dB is 14 over, so half is -7, clamped to -6;
// -20 is 4 over, giving -2; -14 with a +6 range gives +5; -30 is under the threshold, giving 0.
TEST_F (EngineTest, DetectorMovesTheGainByHalfTheOvershootWithinTheRange)
{
    struct Case { float amplitudeDb, range, expected; };
    for (const auto& c : { Case { -10.0f, -6.0f, -6.0f }, Case { -20.0f, -6.0f, -2.0f }, Case { -14.0f, 6.0f, 5.0f },
                           Case { -30.0f, -6.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.amplitudeDb << " dB, range " << c.range);
        prepare (48000.0);
        target (0) = makeDynamicBell (1000.0f, -24.0f, c.range);
        // A long release keeps the envelope from sagging between the sine's peaks.
        target (0).dynRelease = 1000.0f; // a steady envelope on a sine

        juce::AudioBuffer<float> buffer (2, 48000);
        const float amplitude = juce::Decibels::decibelsToGain (c.amplitudeDb);
        fillSine (buffer, 0, 1000.0, 48000.0, amplitude);
        fillSine (buffer, 1, 1000.0, 48000.0, amplitude);
        engine->process (buffer, nullptr);

        EXPECT_NEAR (engine->getBandState (0).dynamicGainDb, c.expected, 0.15f);
        // The published atomic has to hold the very value of the band state, not an approximation
        // of it.
        EXPECT_EQ (engine->bandDynamicGainDb[0].load (std::memory_order_relaxed), engine->getBandState (0).dynamicGainDb);

        // The band's output follows: static gain 0 plus the dynamic change at the centre.
        EXPECT_NEAR (20.0f * std::log10 (peak (buffer, 0, 40000, 48000) / amplitude), c.expected, 0.2f);
    }
}

TEST_F (EngineTest, DetectorGainSmoothingPerSubBlock)
{
    prepare (48000.0);
    // With legacyDynamicTiming the detector gain moves by this shared smoothing coefficient per
    // sub-block; otherwise it moves by 1 - e^-1 ≈ 0.632 of the way.
    EXPECT_NEAR (engine->getSmoothingCoeff(), 0.032784f, 1e-6f);

    for (bool legacy : { false, true })
    {
        prepare (48000.0);
        engine->legacyDynamicTiming = legacy;
        auto band = makeDynamicBell (1000.0f, -60.0f, -6.0f);
        // An attack of 0 puts the envelope at the sine's level within the first sub-block, so the
        // gain move after 32 samples depends only on the gain smoothing.
        band.dynAttack = 0.0f; // the envelope is up within the first sub-block
        target (0) = band;

        juce::AudioBuffer<float> buffer (2, 32);
        fillSine (buffer, 0, 1000.0, 48000.0, 0.9f, 0);
        fillSine (buffer, 1, 1000.0, 48000.0, 0.9f, 0);
        engine->process (buffer, nullptr);

        // The target is the full range (-6): one sub-block moves 63 % or 3.3 % of the way.
        EXPECT_NEAR (engine->getBandState (0).dynamicGainDb, legacy ? -6.0f * 0.032784f : -6.0f * 0.63212055f, 1e-4f);
        EXPECT_EQ (engine->getFilter (0, 0).interpolationPending, false);
    }
}

// A band set to an external source reads only the sidechain, so it ignores the loud main input;
// without a sidechain it hears silence.
TEST_F (EngineTest, ExternalDetectorWithoutSidechainHearsSilence)
{
    prepare (48000.0);
    auto band = makeDynamicBell (1000.0f, -40.0f, -6.0f);
    band.externalSource = true;
    target (0) = band;

    // The sidechain has one channel while the main buffer has two; shortSidechain has 100 samples
    // against 4800-sample blocks.
    juce::AudioBuffer<float> loud (2, 4800), sidechain (1, 4800), shortSidechain (2, 100);
    fillSine (loud, 0, 1000.0, 48000.0, 0.5f);
    fillSine (loud, 1, 1000.0, 48000.0, 0.5f);
    fillSine (sidechain, 0, 1000.0, 48000.0, 0.5f);

    auto block = loud;
    engine->process (block, nullptr);
    EXPECT_EQ (engine->getBandState (0).dynamicGainDb, 0.0f);

    block = loud;
    engine->process (block, &sidechain);
    // A 0.5 sine is about -6 dB, far enough over -40 dB that half the overshoot passes the range
    // and the gain clamps at -6.
    EXPECT_NEAR (engine->getBandState (0).dynamicGainDb, -6.0f, 0.01f);

    // A silent sidechain shorter than the block: past its end the sub-blocks hear silence
    // too (nothing beyond its end is read), so the gain decays back.
    shortSidechain.clear();
    // Ten 4800-sample blocks give one second of silent detection for the gain to decay back.
    for (int i = 0; i < 10; ++i)
    {
        block = loud;
        engine->process (block, &shortSidechain);
    }
    EXPECT_NEAR (engine->getBandState (0).dynamicGainDb, 0.0f, 0.01f);
}

// Auto gain is the opposite sign of the band gain, scaled by a weight that depends on type,
// frequency and Q; notches, near-zero gains and a shelf at 5 Hz add nothing.
TEST_F (EngineTest, AutoGainWeighsBandsByTheRangeTheyCover)
{
    struct Case { BandSnapshot band; float expected; };
    const Case cases[] = {
        { makeBand (filterBell, 1000.0f, 6.0f, 0.707f), -1.1440f },
        { makeBand (filterLowShelf, 100.0f, 6.0f, 0.707f), -1.3979f },
        { makeBand (filterHighShelf, 10000.0f, 6.0f, 0.707f), -0.6021f },
        { makeBand (filterBell, 1000.0f, -4.0f, 0.01f), 4.0f * 0.8681f },
        { makeBand (filterBell, 1000.0f, 10.0f, 0.1f), -10.0f * 0.6695f },
        { makeBand (filterBell, 1000.0f, 0.005f, 1.0f), 0.0f },
        { makeBand (filterNotch, 1000.0f, 6.0f, 1.0f), 0.0f },
        { makeBand (filterLowShelf, 5.0f, 6.0f, 1.0f), 0.0f },
    };

    for (const auto& c : cases)
    {
        prepare (48000.0);
        engine->autoGainEnabled = true;
        target (7) = c.band;
        // refreshAllBands takes up the target without any audio, so computeAutoGain sees the band
        // at once.
        engine->refreshAllBands();
        EXPECT_NEAR (engine->computeAutoGain(), c.expected, 2e-4f) << c.band.type << " " << c.band.freq;
        // After refreshAllBands, the published value already equals the freshly computed one.
        EXPECT_EQ (engine->autoGainDb.load(), engine->computeAutoGain());
    }

    // Off gives 0; while running, the published value glides there per sub-block.
    target (7) = cases[0].band;
    engine->refreshAllBands();
    runSilence (32);
    // Switching off makes the computed value 0 at once, but the published value glides toward it
    // one sub-block at a time and reaches exactly 0 within a second.
    engine->autoGainEnabled = false;
    EXPECT_EQ (engine->computeAutoGain(), 0.0f);
    runSilence (32);
    EXPECT_LT (engine->autoGainDb.load(), 0.0f);
    runSilence (48000);
    EXPECT_EQ (engine->autoGainDb.load(), 0.0f);

    // After a preparation the first sub-block takes the bands as they stand and
    // their auto gain with them, at once.
    prepare (48000.0);
    engine->autoGainEnabled = true;
    target (7) = cases[0].band;
    // Right after preparation there is no glide: the first sub-block publishes the full auto gain.
    runSilence (32);
    EXPECT_NEAR (engine->autoGainDb.load(), -1.1440f, 2e-4f);
    EXPECT_EQ (engine->autoGainDb.load(), engine->computeAutoGain());
}

// Proportional Q widens a boosted bell (Q 2 becomes 2 × 1.3996 at 12 dB) but leaves the notch's Q
// alone; switching it off glides the amount back to 0.
TEST_F (EngineTest, ProportionalQWidensGainShapesOnly)
{
    prepare (48000.0);
    engine->propQEnabled = true;
    target (0) = makeBand (filterBell, 1000.0f, 12.0f, 2.0f);
    target (1) = makeBand (filterNotch, 1000.0f, 12.0f, 2.0f);
    runSilence (32);

    EXPECT_FLOAT_EQ (engine->getFilter (0, 0).designedQ, 2.0f * 1.3996f);
    EXPECT_EQ (engine->getFilter (1, 0).designedQ, 2.0f);

    engine->propQEnabled = false;
    runSilence (48000);
    EXPECT_EQ (engine->getPropQAmount(), 0.0f);
    EXPECT_EQ (engine->getFilter (0, 0).designedQ, 2.0f);
}

TEST_F (EngineTest, MonoMakerRemovesLowSideContentOnly)
{
    const double rate = 96000.0;
    prepare (rate);
    engine->monoOn = true;
    engine->monoFrequency = 120.0f;

    // Side-only bass goes, mid bass stays exactly, side content above the corner passes.
    juce::AudioBuffer<float> buffer (2, 96000);
    // Opposite-sign 40 Hz sines are side-only bass under the 120 Hz corner, so the second half has
    // to fall below 2 % of the input peak.
    fillSine (buffer, 0, 40.0, rate, 0.5f);
    fillSine (buffer, 1, 40.0, rate, -0.5f);
    engine->process (buffer, nullptr);
    EXPECT_LT (peak (buffer, 0, 48000, 96000), 0.5f * 0.02f);
    EXPECT_EQ (engine->getMonoDesignedFrequency(), 120.0f);

    // reset clears signal memory but keeps monoOn and the corner, so the next check runs with the
    // mono maker still active.
    engine->reset();
    EXPECT_TRUE (leavesCommonContentAlone (*engine, 4096, 2));

    // Side content at 2000 Hz is well above the corner and has to pass within 1 %.
    fillSine (buffer, 0, 2000.0, rate, 0.5f);
    fillSine (buffer, 1, 2000.0, rate, -0.5f);
    engine->process (buffer, nullptr);
    EXPECT_NEAR (peak (buffer, 0, 48000, 96000), 0.5f, 0.005f);

    // -3 dB at the corner: a fourth-order Butterworth high-pass on the side.
    const double corner = magnitude (engine->getMonoSideSection (0), 120.0, rate) * magnitude (engine->getMonoSideSection (1), 120.0, rate);
    EXPECT_NEAR (20.0 * std::log10 (corner), -3.0103, 0.01);

    // A frequency of 0 switches it off with a 15 ms fade.
    engine->monoFrequency = 0.0f;
    // At 96 kHz the 15 ms fade is 1440 samples, so 32 + 1440 samples take it down to exactly 0.
    runSilence (32);
    EXPECT_GT (engine->getMonoFade(), 0.0f);
    runSilence (1440);
    EXPECT_EQ (engine->getMonoFade(), 0.0f);
}

// A 30 kHz corner is out of reach at 44.1 kHz; the engine designs it at 19845 Hz (0.45 × 44100)
// instead, and the -3 dB point is checked there.
TEST_F (EngineTest, MonoMakerCornerIsLimitedBelowNyquist)
{
    prepare (44100.0);
    engine->monoOn = true;
    engine->monoFrequency = 30000.0f;
    juce::AudioBuffer<float> buffer (2, 64);
    fillSine (buffer, 0, 50.0, 44100.0, 0.5f);
    fillSine (buffer, 1, 50.0, 44100.0, -0.5f);
    engine->process (buffer, nullptr);

    const double corner = magnitude (engine->getMonoSideSection (0), 19845.0, 44100.0)
                          * magnitude (engine->getMonoSideSection (1), 19845.0, 44100.0);
    EXPECT_NEAR (20.0 * std::log10 (corner), -3.0103, 0.02);
}

TEST_F (EngineTest, NonFiniteInputRecoversWithinOneBlock)
{
    prepare (48000.0);
    engine->monoOn = true;
    engine->autoGainEnabled = true;
    engine->propQEnabled = true;
    for (int b = 0; b < kNumBands; ++b)
    {
        // Every type, placement and slope from the b % 6 and b % 5 cycles, with half the bands
        // dynamic, so non-finite values reach every path.
        auto band = makeBand (b % 6, 40.0f * (float) (b + 1), 6.0f, 1.0f, b % 5, b % 5);
        band.dyn = b % 2 == 0;
        band.dynThresh = -50.0f;
        band.dynRange = -9.0f;
        target (b) = band;
    }

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto poisoned = noiseBuffer (2, 512, 5);
        // One bad sample in each channel, with opposite signs, at different positions.
        poisoned.setSample (0, 100, bad);
        poisoned.setSample (1, 300, -bad);
        engine->process (poisoned, nullptr);

        auto clean = noiseBuffer (2, 512, 6);
        // The very next clean block must come out finite in every sample, and so must the
        // published gains.
        engine->process (clean, nullptr);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (clean.getSample (c, i))) << c << " " << i;

        EXPECT_TRUE (std::isfinite (engine->autoGainDb.load()));
        for (int b = 0; b < kNumBands; ++b)
            EXPECT_TRUE (std::isfinite (engine->bandDynamicGainDb[(size_t) b].load()));
    }
}

// After a burst of noise and three seconds of silence, every filter, detector and mono-maker state
// must be exactly zero, not merely tiny.
TEST_F (EngineTest, StatesDecayToExactlyZeroAfterSilence)
{
    prepare (48000.0);
    engine->monoOn = true;
    for (int b = 0; b < kNumBands; ++b)
    {
        auto band = makeBand (b % 6, 25.0f * (float) (b + 1), 9.0f, 3.0f, b % 5, 4);
        band.dyn = b % 3 == 0;
        band.dynThresh = -60.0f;
        band.dynRange = 6.0f;
        target (b) = band;
    }

    runNoise (4800);
    juce::AudioBuffer<float> silence (2, 48000);
    for (int second = 0; second < 3; ++second)
    {
        silence.clear();
        engine->process (silence, nullptr);
    }

    silence.clear();
    engine->process (silence, nullptr);
    // The fourth silent second must produce exactly zero output, not just a low level.
    EXPECT_EQ (silence.getMagnitude (0, 48000), 0.0f);

    for (int b = 0; b < kNumBands; ++b)
    {
        // Both slots of every band, including all cascades and all their sections.
        for (int slot = 0; slot < 2; ++slot)
            for (const auto& cascade : engine->getFilter (b, slot).cascades)
                for (const auto& s : cascade.sections)
                {
                    EXPECT_EQ (s.w1, 0.0f) << b;
                    EXPECT_EQ (s.w2, 0.0f) << b;
                }
        EXPECT_EQ (engine->getDetector (b).envelope, 0.0f);
        EXPECT_EQ (engine->getDetector (b).filter.w1, 0.0f);
    }
    EXPECT_EQ (engine->getMonoSideSection (0).w1, 0.0f);
    EXPECT_EQ (engine->getMonoSideSection (1).w2, 0.0f);
}

TEST_F (EngineTest, PrepareFollowsTheRateAndResetClearsOnlySignalMemory)
{
    prepare (48000.0);
    target (0) = makeDynamicBell (1000.0f, -40.0f, -6.0f);
    runNoise (256);
    EXPECT_NE (engine->getDetector (0).envelope, 0.0f);

    // reset clears signal memory only: envelope and filter state go to zero while the fade and the
    // designed coefficients stay.
    engine->reset();
    EXPECT_EQ (engine->getDetector (0).envelope, 0.0f);
    EXPECT_EQ (engine->getFilter (0, 0).active().sections[0].w1, 0.0f);
    EXPECT_EQ (engine->getBandState (0).fade, 1.0f);
    EXPECT_TRUE (engine->getFilter (0, 0).designed);

    // A new internal rate: the detector's default times run with coefficients for it.
    const auto band = target (0);
    prepare (192000.0);
    EXPECT_FALSE (target (0).active);
    target (0) = band;
    runNoise (64);
    // The attack coefficient is 1 - exp(-1 / (0.01 × rate)) at the new rate.
    EXPECT_NEAR (engine->getDetector (0).attackCoeff, 1.0 - std::exp (-1.0 / (0.01 * 192000.0)), 1e-8);
    EXPECT_EQ (engine->getFilter (0, 0).sampleRate, 192000.0);
    // 1/2880 is the 15 ms fade at 192 kHz.
    EXPECT_NEAR (engine->getFadeStep(), 1.0f / 2880.0f, 1e-9f);

    // A rate of zero, a negative rate or NaN falls back to 44100 Hz, and a request for 7 channels
    // leaves 2.
    for (double bad : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        engine->prepare (bad, 7);
        EXPECT_EQ (engine->getSampleRate(), 44100.0);
        EXPECT_EQ (engine->getNumChannels(), 2);
    }
}
