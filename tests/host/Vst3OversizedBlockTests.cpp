// A host that hands the plug-in longer blocks than it announced in
// setupProcessing(), as some do on offline renders. The plug-in is prepared for
// 64 samples and then called with blocks of 1, 64 and 256 samples (and a few
// lengths between); its output must be exactly what the same audio, the same
// parameter points and the same sidechain give when every block holds at most
// the announced 64 samples, cut where the client cuts the long blocks.

#include "tests/host/Vst3RawProcess.h"
#include "tests/host/HostParameterOrder.h"
#include "tests/host/Vst3TestHost.h"

#include <cmath>
#include <memory>
#include <random>

using orlix::test::RawProcess;
using orlix::test::ToleratePluginMessageThread;
using orlix::test::Vst3Host;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int announcedBlockSize = 64;
    constexpr int length = 12000;

    using namespace orlix::test::hostParameters;

    // One parameter point at an absolute sample position of the render.
    struct Point
    {
        int sample;
        int index;
        double value;
    };

    // The automation of the render, in time order: a scene set at the first sample, then
    // trim, band and quality moves, a bypass in and out, and several points of one
    // parameter inside one long block.
    std::vector<Point> automation (juce::AudioPluginInstance& p)
    {
        const auto value = [&p] (int index, const juce::String& text)
        {
            return (double) p.getParameters()[index]->getValueForText (text);
        };

        return {
            { 0, bandParameter (0, active), 1.0 },
            { 0, bandParameter (0, gain), value (bandParameter (0, gain), "6") },
            { 0, bandParameter (2, active), 1.0 },
            { 0, bandParameter (2, dyn), 1.0 },
            { 0, bandParameter (2, dynThresh), value (bandParameter (2, dynThresh), "-40") },
            { 0, bandParameter (2, dynRange), value (bandParameter (2, dynRange), "-12") },
            { 0, firstSourceSwitch + 2, 1.0 },
            { 0, qualityIndex, 0.5 },
            { 777, outputIndex, value (outputIndex, "-6") },
            { 1500, bandParameter (0, gain), value (bandParameter (0, gain), "-3") },
            { 2345, bypassIndex, 1.0 },
            { 3000, bypassIndex, 0.0 },
            { 4100, qualityIndex, 1.0 },
            { 5003, bandParameter (0, freq), value (bandParameter (0, freq), "2000") },
            { 7000, outputIndex, value (outputIndex, "3") },
            { 7010, outputIndex, value (outputIndex, "-9") },
            { 7100, outputIndex, value (outputIndex, "1") },
            { 9999, bandParameter (2, dynRange), value (bandParameter (2, dynRange), "6") },
        };
    }

    // The render's input: a tone with noise on the main bus, tone bursts on the sidechain.
    std::vector<std::vector<float>> renderInput()
    {
        std::vector<std::vector<float>> input (4, std::vector<float> ((size_t) length, 0.0f));
        std::minstd_rand random (11);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < length; ++i)
        {
            input[0][(size_t) i] = 0.3f * (float) std::sin (twoPi * 440.0 * i / sampleRate) + noise (random);
            input[1][(size_t) i] = 0.3f * (float) std::sin (twoPi * 660.0 * i / sampleRate) + noise (random);
            const auto burst = (i >= 2000 && i < 4000) || (i >= 7000 && i < 9500);
            input[2][(size_t) i] = input[3][(size_t) i] = burst ? 0.5f * (float) std::sin (twoPi * 500.0 * i / sampleRate) : 0.0f;
        }

        return input;
    }

    // The host's blocks: 1, the announced size and four times it, and lengths between.
    std::vector<int> hostBlocks()
    {
        const int pattern[] { 1, 64, 256, 1, 1, 256, 209, 64, 256, 100, 256 };
        std::vector<int> blocks;
        for (int start = 0, k = 0; start < length; ++k)
        {
            const auto size = juce::jmin (pattern[k % (int) std::size (pattern)], length - start);
            blocks.push_back (size);
            start += size;
        }
        return blocks;
    }

    // The same blocks cut where the client cuts them: at most the announced size each.
    std::vector<int> announcedSizeBlocks (const std::vector<int>& blocks)
    {
        std::vector<int> cut;
        for (auto size : blocks)
            for (int start = 0; start < size; start += announcedBlockSize)
                cut.push_back (juce::jmin (announcedBlockSize, size - start));
        return cut;
    }

    // Renders the input through a fresh instance, called with `blocks`; returns the two output channels.
    std::vector<std::vector<float>> render (juce::AudioPluginInstance& p, bool sidechainOn, const std::vector<int>& blocks)
    {
        const auto input = renderInput();
        const auto points = automation (p);
        auto raw = std::make_unique<RawProcess> (p, sidechainOn, 4 * announcedBlockSize, sampleRate);
        EXPECT_NE (raw->processor, nullptr);

        std::vector<std::vector<float>> output (2, std::vector<float> ((size_t) length, 0.0f));
        size_t next = 0;
        int start = 0;

        for (auto size : blocks)
        {
            for (size_t c = 0; c < 4; ++c)
                std::copy_n (input[c].begin() + start, size, raw->channels[c].begin());

            for (; next < points.size() && points[next].sample < start + size; ++next)
                raw->set (points[next].index, points[next].value, points[next].sample - start);

            EXPECT_EQ (raw->process (size), Steinberg::kResultTrue);

            for (size_t c = 0; c < 2; ++c)
                std::copy_n (raw->channels[c].begin(), size, output[c].begin() + start);
            start += size;
        }

        return output;
    }
}

TEST_F (Vst3Host, BlocksLongerThanAnnouncedAreProcessedInPiecesOfTheAnnouncedSize)
{
    ToleratePluginMessageThread tolerance;
    const auto blocks = hostBlocks();
    const auto cut = announcedSizeBlocks (blocks);
    ASSERT_GT (cut.size(), blocks.size());

    for (bool sidechainOn : { true, false })
    {
        SCOPED_TRACE (sidechainOn ? "sidechain on" : "sidechain off");

        const auto renderWith = [&] (const std::vector<int>& hostBlockSizes)
        {
            auto p = load (sampleRate, announcedBlockSize);
            EXPECT_NE (p, nullptr);
            auto layout = p->getBusesLayout();
            layout.inputBuses.getReference (1) = sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
            EXPECT_TRUE (p->setBusesLayout (layout));
            p->setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
            p->prepareToPlay (sampleRate, announcedBlockSize);
            auto output = render (*p, sidechainOn, hostBlockSizes);
            p->releaseResources();
            return output;
        };

        const auto expected = renderWith (cut);
        const auto output = renderWith (blocks);

        for (size_t c = 0; c < 2; ++c)
        {
            int mismatches = 0, firstMismatch = -1;
            float rms = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (output[c][(size_t) i])) << c << " " << i;
                if (output[c][(size_t) i] != expected[c][(size_t) i] && mismatches++ == 0)
                    firstMismatch = i;
                rms += output[c][(size_t) i] * output[c][(size_t) i];
            }
            EXPECT_EQ (mismatches, 0) << "channel " << c << ", first at sample " << firstMismatch;

            // Something was heard: the check compares audio, not silence.
            EXPECT_GT (std::sqrt (rms / length), 0.05f) << c;
        }
    }
}
