// The dynamic band's detector: ballistics, filters per shape, level and gain
// target, the side-by-side detector runs, and the detector input per placement.

#include "core/BandDetector.h"
#include "core/ParameterLayout.h"
#include "tests/core/EqTestSupport.h"

#include <gtest/gtest.h>

using namespace eqtest;

TEST (DetectorBallistics, CoefficientsFollowTimesAndRate)
{
    DetectorBallistics d;
    d.prepare (48000.0);
    EXPECT_EQ (d.attackMs, 10.0f);
    EXPECT_EQ (d.releaseMs, 120.0f);
    EXPECT_NEAR (d.attackCoeff, 0.0020812f, 1e-7f);
    EXPECT_NEAR (d.releaseCoeff, 1.0 - std::exp (-1.0 / (0.12 * 48000.0)), 1e-8);

    d.update (0.0f, 5.0f);
    EXPECT_NEAR (d.attackCoeff, 1.0 - std::exp (-1.0 / (0.01 * 0.001 * 48000.0)), 1e-6); // 0 ms counts as 0.01 ms
    EXPECT_NEAR (d.releaseCoeff, 1.0 - std::exp (-1.0 / (5.0 * 0.001 * 48000.0)), 1e-7);

    // A new rate recomputes the default times even when they were in force before.
    d.update (10.0f, 120.0f);
    d.prepare (192000.0);
    EXPECT_NEAR (d.attackCoeff, 1.0 - std::exp (-1.0 / (0.01 * 192000.0)), 1e-8);
    EXPECT_FALSE (d.designed);
}

TEST (DetectorBallistics, FilterFollowsTheBandShape)
{
    const double rate = 48000.0;
    DetectorBallistics d;
    d.prepare (rate);

    d.designFor (filterLowShelf, 1000.0f, 3.0f);
    EXPECT_NEAR (magnitude (d.filter, 20.0, rate), 1.0, 1e-3);
    EXPECT_NEAR (20.0 * std::log10 (magnitude (d.filter, 1000.0, rate)), -3.01, 0.02);
    EXPECT_LT (magnitude (d.filter, 10000.0, rate), 0.02);

    d.designFor (filterHighShelf, 1000.0f, 3.0f);
    EXPECT_NEAR (magnitude (d.filter, 20000.0, rate), 1.0, 1e-2);
    EXPECT_NEAR (20.0 * std::log10 (magnitude (d.filter, 1000.0, rate)), -3.01, 0.02);
    EXPECT_LT (magnitude (d.filter, 100.0, rate), 0.02);

    // A bell listens through a band-pass whose Q is limited to 0.5..8.
    d.designFor (filterBell, 2000.0f, 40.0f);
    EXPECT_NEAR (magnitude (d.filter, 2000.0, rate), 1.0, 1e-3);
    const double width8 = magnitude (d.filter, 2000.0 * 1.1, rate);
    d.designFor (filterBell, 2000.0f, 8.0f);
    EXPECT_DOUBLE_EQ (magnitude (d.filter, 2000.0 * 1.1, rate), width8);

    // Redesigns only on change, and keeps the filter's memory.
    d.filter.w1 = 0.5f;
    d.designFor (filterBell, 2000.0f, 8.0f);
    d.designFor (filterBell, 2500.0f, 8.0f);
    EXPECT_EQ (d.filter.w1, 0.5f);
    EXPECT_EQ (d.designedFrequency, 2500.0);
}

TEST (DetectorBallistics, LevelOfTheEnvelope)
{
    DetectorBallistics d;
    d.prepare (48000.0);

    d.envelope = 0.0f;
    EXPECT_EQ (d.finishBlock(), -120.0f);

    d.envelope = 0.1f;
    EXPECT_NEAR (d.finishBlock(), -20.0f, 1e-4f);

    d.envelope = 1.0e-7f;
    EXPECT_EQ (d.finishBlock(), -120.0f);

    d.envelope = 1.0e-16f;
    EXPECT_EQ (d.finishBlock(), -120.0f);
    EXPECT_EQ (d.envelope, 0.0f);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        d.envelope = bad;
        d.filter.w1 = bad;
        EXPECT_EQ (d.finishBlock(), -120.0f);
        EXPECT_EQ (d.envelope, 0.0f);
        EXPECT_EQ (d.filter.w1, 0.0f);
    }
}

TEST (DetectorBallistics, GainTargetIsHalfTheOvershootWithinTheRange)
{
    struct Case { float level, threshold, range, expected; };
    for (const auto& c : { Case { -10, -24, -6, -6 }, Case { -20, -24, -6, -2 }, Case { -4, -24, 6, 6 },
                           Case { -10, -24, 0, 0 }, Case { -30, -24, -6, 0 }, Case { -24, -24, 6, 0 },
                           Case { -120, -72, 12, 0 }, Case { -20, -30, 24, 5 } })
        EXPECT_FLOAT_EQ (detectorGainTarget (c.level, c.threshold, c.range), c.expected)
            << c.level << " " << c.threshold << " " << c.range;
}

// Side-by-side runs of any count (one pass of up to three vectors, and more than one
// pass) on both instruction paths, with every detector on its own input and with runs
// of detectors that share one input, as bands on the same placement do.
TEST (DetectorBallistics, SideBySideRunsMatchSingleRuns)
{
    struct InputLayout { const char* name; int (*signalOf) (int detector); };
    const InputLayout layouts[] = {
        { "own inputs", [] (int i) { return i; } },
        { "one shared input", [] (int) { return 0; } },
        { "runs of shared inputs", [] (int i) { return i < 9 ? 0 : (i < 13 ? i : 1 + (i / 5) % 2); } },
    };

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);

        for (const auto& layout : layouts)
            for (int count = 1; count <= 30; ++count)
            {
                SCOPED_TRACE (testing::Message() << layout.name << ", " << count << " detector(s)");
                std::vector<DetectorBallistics> side ((size_t) count), single ((size_t) count);
                std::vector<std::vector<float>> signals;
                std::vector<const float*> inputs;
                std::vector<DetectorBallistics*> pointers;

                for (int i = 0; i < count; ++i)
                {
                    auto& d = side[(size_t) i];
                    d.prepare (48000.0);
                    d.update (0.5f + (float) i, 20.0f + 10.0f * (float) i);
                    d.designFor (i % 3, 200.0f * (float) (i + 1), 1.0f + (float) (i % 8));
                    d.filter.w1 = 0.01f * (float) i;
                    d.envelope = 0.02f * (float) i;
                    single[(size_t) i] = d;
                    signals.push_back (noise (32, 100 + i, 0.3f + 0.1f * (float) (i % 7)));
                }

                for (int i = 0; i < count; ++i)
                {
                    inputs.push_back (signals[(size_t) layout.signalOf (i)].data());
                    pointers.push_back (&side[(size_t) i]);
                    single[(size_t) i].process (inputs.back(), 29);
                }

                processDetectors (pointers.data(), inputs.data(), count, 29);

                for (int i = 0; i < count; ++i)
                {
                    ASSERT_EQ (side[(size_t) i].envelope, single[(size_t) i].envelope) << i;
                    ASSERT_EQ (side[(size_t) i].filter.w1, single[(size_t) i].filter.w1) << i;
                    ASSERT_EQ (side[(size_t) i].filter.w2, single[(size_t) i].filter.w2) << i;
                }
            }
    }
}

TEST (DetectorBallistics, EnvelopeFollowsAttackAndRelease)
{
    const double rate = 48000.0;
    DetectorBallistics d;
    d.prepare (rate);
    d.update (0.1f, 500.0f);
    d.designFor (filterBell, 1000.0f, 2.0f);

    juce::AudioBuffer<float> sine (1, 48000);
    fillSine (sine, 0, 1000.0, rate, 0.5f);
    d.process (sine.getReadPointer (0), 48000);
    EXPECT_NEAR (d.envelope, 0.5f, 0.02f); // a peak follower settles near the peak

    // Release: one time constant of silence leaves about 1/e.
    d.update (0.1f, 50.0f);
    const float start = d.envelope;
    std::vector<float> silence ((size_t) (rate * 0.05), 0.0f);
    d.process (silence.data(), (int) silence.size());
    EXPECT_NEAR (d.envelope / start, std::exp (-1.0f), 0.03f);
}

TEST (DetectorSignal, PlacementPicksTheMix)
{
    juce::AudioBuffer<float> stereo (2, 8);
    for (int i = 0; i < 8; ++i)
    {
        stereo.setSample (0, i, (float) i);
        stereo.setSample (1, i, 10.0f * (float) i);
    }

    float out[8];
    struct Case { int placement; float left, right; };
    for (const auto& c : { Case { channelLeft, 1, 0 }, Case { channelRight, 0, 1 }, Case { channelSide, 0.5f, -0.5f },
                           Case { channelStereo, 0.5f, 0.5f }, Case { channelMid, 0.5f, 0.5f } })
    {
        std::fill (out, out + 8, -1.0f);
        extractDetectorSignal (out, stereo, 2, 5, c.placement);
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (out[i], c.left * (float) (i + 2) + c.right * 10.0f * (float) (i + 2)) << c.placement;
        EXPECT_EQ (out[5], -1.0f);
    }

    juce::AudioBuffer<float> mono (1, 8);
    mono.copyFrom (0, 0, stereo, 1, 0, 8);
    for (int placement = 0; placement < 5; ++placement)
    {
        extractDetectorSignal (out, mono, 0, 8, placement);
        EXPECT_TRUE (bitIdentical (out, mono.getReadPointer (0), 8));
    }

    out[0] = 3.0f;
    extractDetectorSignal (out, stereo, 0, 0, channelLeft);
    EXPECT_EQ (out[0], 3.0f);

    float block[32];
    fillSubBlock (block, 0.0f);
    for (float x : block)
        EXPECT_EQ (x, 0.0f);
}

// A detector low against the rate (10 Hz at 384 kHz x 4) follows the level of its own
// band: the band-pass of a bell, the low-pass of a low shelf and the high-pass of a
// high shelf, all stable and at their design's gain.
TEST (DetectorBallistics, HoldsItsBandAtTheHighestInternalRate)
{
    const double rate = 1536000.0;
    struct Case { int type; double probeHz; float expectedLevel; };
    for (const auto& c : { Case { filterBell, 10.0, 0.5f }, Case { filterLowShelf, 5.0, 0.5f * 0.970143f },
                           Case { filterHighShelf, 1000.0, 0.5f }, Case { filterHighShelf, 5.0, 0.5f * 0.242536f } })
    {
        // (A second-order Butterworth low- or high-pass at 10 Hz lets through 0.970 of a
        // tone an octave below, and the high-pass 0.243 of it.)
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.probeHz << " Hz");
        DetectorBallistics d;
        d.prepare (rate);
        d.update (0.5f, 2000.0f);
        d.designFor (c.type, 10.0f, 2.0f);

        // Three seconds of the tone, in sub-blocks; the envelope's highest value in the
        // last second is the filtered tone's peak.
        juce::AudioBuffer<float> tone (1, 32);
        float highest = 0.0f;
        for (int start = 0; start < (int) (3.0 * rate); start += 32)
        {
            fillSine (tone, 0, c.probeHz, rate, 0.5f, start);
            d.process (tone.getReadPointer (0), 32);
            d.finishBlock();
            ASSERT_TRUE (std::isfinite (d.envelope));
            if (start >= (int) (2.0 * rate))
                highest = std::max (highest, d.envelope);
        }

        EXPECT_NEAR (juce::Decibels::gainToDecibels (highest), juce::Decibels::gainToDecibels (c.expectedLevel), 0.2f);
    }
}
