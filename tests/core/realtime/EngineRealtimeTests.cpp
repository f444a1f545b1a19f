// The engine's process() neither allocates nor locks, whatever its bands do.

#include "core/DynamicEqEngine.h"
#include "core/SectionChain.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace
{
    // Keeps the compiler from eliding an allocation whose result is otherwise unused.
    void escape (void* p)
    {
        asm volatile ("" : : "g"(p) : "memory");
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    }

    // Every kind of band and transition: dynamic bands on both sources, mid/side,
    // pass shapes, shape switches, fades and a mono maker.
    void setBusyBands (DynamicEqEngine& engine, int variant)
    {
        for (int band = 0; band < kNumBands; ++band)
        {
            auto& t = engine.targets[(size_t) band];
            t.active = (band + variant) % 7 != 0;
            t.on = (band + variant) % 5 != 0;
            t.type = (band + variant) % 6;
            t.freq = 40.0f * (float) (band + 1) + 10.0f * (float) variant;
            t.gain = (float) ((band % 5) - 2) * 3.0f + (float) variant;
            t.q = 0.5f + 0.2f * (float) band;
            t.slope = (band + variant) % 5;
            // The last variants keep to stereo, left and right without the mono maker, so
            // that the dynamic bands' sweeps run on from one sub-block into the next.
            t.channel = (band + variant) % (variant >= 7 ? 3 : 5);
            t.dyn = band % 2 == 0;
            t.dynThresh = -40.0f;
            t.dynRange = band % 4 == 0 ? -6.0f : 6.0f;
            t.externalSource = band % 3 == 0;
        }

        engine.propQEnabled = variant % 2 == 0;
        engine.autoGainEnabled = true;
        engine.monoOn = variant % 3 != 2 && variant < 7;
        engine.monoFrequency = 100.0f + 20.0f * (float) variant;
        engine.legacyDynamicTiming = variant == 3;
    }
}

TEST (EngineRealtime, GuardSeesAllocationsAndLocks)
{
    int allocations = 0, locks = 0;
    std::mutex m;

    {
        orlix::test::RealtimeGuard guard;
        auto p = std::make_unique<int> (3);
        escape (p.get());
        m.lock();
        m.unlock();
        void* raw = std::malloc (16);
        escape (raw);
        std::free (raw);
        allocations = guard.allocations();
        locks = guard.locks();
    }

    EXPECT_EQ (allocations, 3); // new, malloc, free (the unique_ptr is still alive)
    EXPECT_EQ (locks, 1);
}

namespace
{
    // Static bands of every shape and slope on runs of placements: they run together in
    // the section chains, and the odd band leaves them (shape change, new placement, fade).
    void setStaticBands (DynamicEqEngine& engine, int variant)
    {
        for (int band = 0; band < kNumBands; ++band)
        {
            auto& t = engine.targets[(size_t) band];
            t = BandSnapshot();
            t.active = band != variant;
            t.type = (band + (band == variant + 1 ? variant : 0)) % 6;
            t.slope = band % 5;
            t.channel = band < 12 ? channelStereo : (band / 2) % 5;
            t.freq = 30.0f * (float) (band + 1);
            t.gain = (float) (band % 7) - 3.0f;
        }

        engine.propQEnabled = false;
        engine.monoOn = variant % 2 == 0;
    }
}

namespace
{
    // Narrow bands boosted hard at 10 to 40 Hz, whose poles lie so near z = 1 that they
    // run in double precision, some dynamic; every variant moves some of them across
    // that boundary (to 400 Hz and back) or changes their shape.
    void setLowBands (DynamicEqEngine& engine, int variant)
    {
        for (int band = 0; band < kNumBands; ++band)
        {
            auto& t = engine.targets[(size_t) band];
            t = BandSnapshot();
            t.active = true;
            t.type = band % 4 == 3 ? (variant % 2 == 0 ? filterNotch : filterLowShelf) : band % 3;
            t.freq = (band + variant) % 5 == 0 ? 400.0f : 10.0f + (float) (band % 4) * 10.0f;
            t.gain = 24.0f;
            t.q = 40.0f;
            t.channel = band % 6 == 5 ? channelSide : channelStereo;
            t.dyn = band % 2 == 0;
            t.dynThresh = -60.0f;
            t.dynRange = -24.0f;
            t.dynAttack = 0.5f;
            t.dynRelease = 5.0f;
        }

        engine.propQEnabled = variant % 2 == 1;
        engine.monoOn = false;
    }
}

TEST (EngineRealtime, ProcessNeitherAllocatesNorLocks)
{
    // On both instruction paths of the section chains (the narrow one forced here).
    for (const bool wide : { true, false })
    {
        SCOPED_TRACE (wide ? "wide lanes" : "narrow lanes");
        allowWideSectionChains (wide);

        auto engine = std::make_unique<DynamicEqEngine>();
        engine->prepare (96000.0, 2);
        engine->refreshAllBands();

        juce::AudioBuffer<float> buffer (2, 1000);
        juce::AudioBuffer<float> sidechain (2, 1000);
        juce::AudioBuffer<float> shortSidechain (1, 10);
        juce::Random random (7);

        int allocations = 0, locks = 0;

        for (int block = 0; block < 120; ++block)
        {
            if (block < 60)
                setBusyBands (*engine, block / 6);
            else if (block < 90)
                setStaticBands (*engine, (block - 60) / 5);
            else
                setLowBands (*engine, (block - 90) / 5);

            fillNoise (buffer, random, block % 4 == 0 ? 1.0f : 0.05f);
            fillNoise (sidechain, random, 0.5f);

            if (block == 30)
                buffer.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());

            const auto* sc = block % 3 == 0 ? nullptr : (block % 3 == 1 ? &sidechain : &shortSidechain);
            const int numSamples = 1 + (block * 37) % 1000;
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), block % 5 == 0 ? 1 : 2, numSamples);

            {
                orlix::test::RealtimeGuard guard;
                engine->process (view, sc);
                if (block == 40)
                    engine->reset();
                allocations += guard.allocations();
                locks += guard.locks();
            }
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);

        // The last variants did run bands in double precision.
        bool anyPrecise = false;
        for (int band = 0; band < kNumBands; ++band)
            anyPrecise = anyPrecise || engine->getFilter (band, 0).active().precise;
        EXPECT_TRUE (anyPrecise);
    }

    allowWideSectionChains (true);
}
