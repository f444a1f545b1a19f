// The analyser's analysis: draining the taps, the FFT and channel separation,
// levels and tilt, the mapping of bins onto display points, the ballistics of
// the traces, silence, freezing and the setters.  Each test steps the view's
// tick by hand with known signals in the FIFOs.

#include "graph/FftTraces.h"
#include "tests/graph/AnalyserTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using zentrel::ui::SpectrumAnalyzer;
using namespace orlix::test;

namespace
{
    // The analyser's default transform size, as ConstructionDefaultsAndRate confirms; the bin
    // sines below span exactly one window of it, so each lands on a single bin.
    constexpr int fftSize8192 = 8192;
    // With 24 points per octave from 10 Hz, 996.09 Hz maps to 24 × log2(99.609) ≈ 159.3, which
    // rounds to point 159.
    constexpr int point996Hz = 159;      // bin 170 at 48 kHz / 8192 points: 996.09 Hz

    // Each test gets fresh FIFOs and a fresh view, so no samples or trace state carry over from
    // another test.
    class AnalyserTest : public testing::Test
    {
    protected:
        AnalyserFifos fifos;
        // This must be declared after `fifos`: members are built in declaration order, so the FIFO
        // pointers exist before the view takes them.
        SpectrumAnalyzer analyser { fifos.post.get(), fifos.pre.get(), 48000.0 };

        AnalyserTest()
        {
            analyser.stopTimer();   // the tests step the ticks themselves
            // The 1200-pixel width is what the display-x checks below scale by.
            analyser.setSize (1200, 600);
        }

        const SpectrumAnalyzer::TapState& post() const { return analyser.getPostTap(); }

        // Runs one analysis step synchronously per call, so a test knows exactly how many ticks
        // have passed.
        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                analyser.timerCallback();
        }
    };

    // std::max_element returns the first of equal maxima, so a tie resolves to the lowest point.
    int loudestPoint (const std::vector<float>& points)
    {
        return (int) (std::max_element (points.begin(), points.end()) - points.begin());
    }
}

//==============================================================================
TEST_F (AnalyserTest, DisplayPointsAreTwentyFourPerOctaveFromTenHertz)
{
    // Point i sits at 10 × 2^(i/24) Hz, so point 24 is 20 Hz, point 240 is 10 × 2^10 = 10240 Hz
    // and point 278 is about 10 × 2^11.58 ≈ 30685 Hz.
    const auto& f = analyser.getDisplayFrequencies();
    ASSERT_EQ (f.size(), 279u);
    EXPECT_DOUBLE_EQ (f[0], 10.0);
    EXPECT_NEAR (f[24], 20.0, 1e-9);
    EXPECT_NEAR (f[240], 10240.0, 1e-6);
    EXPECT_NEAR (f[278], 30685.0, 1.0);

    // The graph's axis: 10 Hz at the left edge, 30 kHz at the right one.
    const auto& x = analyser.getDisplayX();
    ASSERT_EQ (x.size(), 279u);
    EXPECT_FLOAT_EQ (x[0], 0.0f);
    // x = log10(f / 10) / log10(3000) × width. For point 278 that is 3.4869 / 3.4771 ≈ 1.0028 of
    // the width, or about 1203.4 px, just past the right edge.
    EXPECT_NEAR (x[159], std::log10 (f[159] / 10.0) / std::log10 (3000.0) * 1200.0, 1e-3);
    EXPECT_GT (x[278], 1200.0f);
    EXPECT_LT (x[278], 1205.0f);
}

TEST_F (AnalyserTest, LowBinsLandOnSparsePointsAndThePointsBetweenAreInterpolated)
{
    // At 48 kHz and 8192 points bin 1 (5.9 Hz) is below the display, bin 2
    // (11.7 Hz) lands on point 5 and bin 3 (17.6 Hz) on point 20.
    pushFrames (*fifos.post, fftSize8192, whiteNoise (0.5f));
    tick();

    const auto& tap = post();
    const auto floor = analyser.getFloorDb();

    for (int p = 0; p < 5; ++p)
    {
        EXPECT_EQ (tap.pointFilled[(size_t) p], 0) << p;
        EXPECT_EQ (tap.pointsDb[(size_t) p], floor) << "points below the lowest bin keep the floor: " << p;
    }

    ASSERT_EQ (tap.pointFilled[5], 1);
    ASSERT_EQ (tap.pointFilled[20], 1);
    EXPECT_FLOAT_EQ (tap.pointsDb[5], tap.magnitudesDb[2]);
    EXPECT_FLOAT_EQ (tap.pointsDb[20], tap.magnitudesDb[3]);

    // Unfilled points between two filled ones are interpolated linearly in dB. For example, point
    // 12 lies 7/15 of the way from point 5's level to point 20's.
    for (int p = 6; p < 20; ++p)
    {
        EXPECT_EQ (tap.pointFilled[(size_t) p], 0) << p;
        const auto expected = tap.pointsDb[5] + (tap.pointsDb[20] - tap.pointsDb[5]) * (float) (p - 5) / 15.0f;
        EXPECT_NEAR (tap.pointsDb[(size_t) p], expected, 1e-4) << p;
    }

    // Higher up several bins share a point and the loudest one wins.
    // Bins 37 and 38 (216.8 and 222.7 Hz) both round to point 107.
    EXPECT_FLOAT_EQ (tap.pointsDb[107], std::max (tap.magnitudesDb[37], tap.magnitudesDb[38]));
}

TEST_F (AnalyserTest, ASineLandsOnThePointOfItsFrequency)
{
    // Bin 17 is 99.6 Hz and lands on point 24 × log2(9.96) ≈ 79.6, so 80. Bin 683 is 4001.95 Hz
    // and lands at ≈ 207.5, so 207. Bin 1707 is 10001.95 Hz and lands at ≈ 239.2, so 239.
    struct Row { int bin; int point; };

    for (const auto row : { Row { 17, 80 }, Row { 170, 159 }, Row { 683, 207 }, Row { 1707, 239 } })
    {
        // Each row gets its own FIFOs and view so the previous row's sine cannot remain in the
        // window. One tick is enough because pointsDb is the target, not the smoothed trace.
        AnalyserFifos sineFifos;
        SpectrumAnalyzer view (sineFifos.post.get(), sineFifos.pre.get(), 48000.0);
        pushFrames (*sineFifos.post, fftSize8192, binSine (row.bin, fftSize8192, 1.0f, 1.0f));
        view.timerCallback();

        EXPECT_EQ (loudestPoint (view.getPostTap().pointsDb), row.point) << "bin " << row.bin;
    }
}

//==============================================================================
TEST (StereoBinSeparation, ALeftOnlySineLeavesTheRightChannelEmpty)
{
    // Both channels in one complex transform: a full-scale sine on the left
    // only reads -6 dB (the Hann window's gain) on the left and nothing on the
    // right, in every bin.
    constexpr int order = 13, size = 1 << order, bin = 170;
    juce::dsp::FFT fft (order);
    // With normalisation off, the Hann table keeps its mean gain of 0.5, which is the −6.02 dB
    // that a full-scale sine reads.
    juce::dsp::WindowingFunction<float> hann ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> windowTable ((size_t) size, 1.0f);
    hann.multiplyWithWindowingTable (windowTable.data(), (size_t) size);

    std::vector<juce::dsp::Complex<float>> input ((size_t) size), output ((size_t) size);
    // The left channel goes in the real part and the right channel, silent here, in the imaginary
    // part of the same complex input.
    for (int i = 0; i < size; ++i)
        input[(size_t) i] = { windowTable[(size_t) i] * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / size), 0.0f };

    fft.perform (input.data(), output.data(), false);

    // Subtracting 20 × log10(size) removes the transform's gain of N. A zero power maps to −400 dB
    // instead of taking the log of zero.
    auto toDb = [] (float power) { return power > 0.0f ? 10.0f * std::log10 (power) - 20.0f * std::log10 ((float) size) : -400.0f; };
    // The powers of the two channels are recovered from a bin together with its mirror bin N − k.
    const auto atSine = zentrel::ui::stereoBinPowers (output[bin], output[size - bin]);
    EXPECT_NEAR (toDb (atSine.left), -6.02f, 0.05f);

    auto loudestRight = -400.0f;
    // The loop starts at 1 because bin 0's mirror index would be `size` itself, which is past the
    // end of the output.
    for (int k = 1; k < size / 2; ++k)
        loudestRight = std::max (loudestRight, toDb (zentrel::ui::stereoBinPowers (output[(size_t) k], output[(size_t) (size - k)]).right));

    // Below −100 dB, any right-channel reading is only floating-point leakage, not real separation
    // error.
    EXPECT_LT (loudestRight, -100.0f);
}

TEST_F (AnalyserTest, TheLouderChannelReadsItsLevelWhateverTheOtherChannelDoes)
{
    // Full scale reads about -6 dB: the Hann window's gain is not compensated.
    // The quadrature rows sum to a one-sided complex signal, which a transform
    // without channel separation would read 40 dB too low or not at all.
    struct Row { const char* name; float left, right; double rightPhase; float expectedDb; };
    // The expected level follows the louder channel. In "half and quarter", 0.5 reads −6.02 + 20 ×
    // log10(0.5) = −12.04 dB.
    const Row rows[] {
        { "left only",            1.0f,  0.0f,  0.0,                                   -6.02f },
        { "right only",           0.0f,  1.0f,  0.0,                                   -6.02f },
        { "quadrature",           1.0f,  1.0f,  juce::MathConstants<double>::halfPi,   -6.02f },
        { "quadrature, right low",1.0f,  0.1f, -juce::MathConstants<double>::halfPi,   -6.02f },
        { "opposite polarity",    0.1f,  1.0f,  juce::MathConstants<double>::pi,       -6.02f },
        { "half and quarter",     0.5f,  0.25f, 0.0,                                  -12.04f },
    };

    for (const auto& row : rows)
    {
        AnalyserFifos rowFifos;
        SpectrumAnalyzer view (rowFifos.post.get(), rowFifos.pre.get(), 48000.0);
        // With tilt 0, bin 170 reads the raw level. At the default tilt it would shift by 4.5 ×
        // (−0.00565) ≈ −0.025 dB.
        view.setTilt (0);
        pushFrames (*rowFifos.post, fftSize8192, binSine (170, fftSize8192, row.left, row.right, row.rightPhase));
        view.timerCallback();

        EXPECT_NEAR (view.getPostTap().magnitudesDb[170], row.expectedDb, 0.05f) << row.name;
        // Point 159 shows the same level as bin 170, so the mapping passes a lone bin's level
        // through unchanged.
        EXPECT_NEAR (view.getPostTap().pointsDb[point996Hz], row.expectedDb, 0.05f) << row.name;
    }
}

TEST_F (AnalyserTest, TiltAddsItsGainPerOctaveAroundOneKilohertz)
{
    // Bin 341 is 1998.05 Hz (0.99859 octaves above 1 kHz), bin 683 is
    // 4001.95 Hz (2.00070 octaves), bin 170 is 996.09 Hz (-0.00565 octaves).
    analyser.setTilt (0);
    pushFrames (*fifos.post, fftSize8192, whiteNoise (0.5f));
    tick();
    // This is a copy taken at tilt 0. Each row is measured against it, so only the tilt's added
    // gain remains.
    const auto flat = post().magnitudesDb;

    struct Row { int tilt; int bin; float addedDb; };
    // Tilt indices 1, 2 and 3 add 3, 4.5 and 6 dB per octave. For example, 6 × 2.0007 = 12.0042 dB
    // at bin 683, and 4.5 × (−0.00565) = −0.0254 dB at bin 170.
    const Row rows[] {
        { 1, 341, 2.9958f }, { 2, 341, 4.4937f }, { 3, 341, 5.9915f },
        { 3, 683, 12.0042f }, { 2, 170, -0.0254f }, { 0, 341, 0.0f },
    };

    for (const auto& row : rows)
    {
        // A tilt change applies from the next analysis, without new samples.
        analyser.setTilt (row.tilt);
        tick();
        EXPECT_NEAR (post().magnitudesDb[(size_t) row.bin] - flat[(size_t) row.bin], row.addedDb, 1e-3)
            << "tilt " << row.tilt << ", bin " << row.bin;
    }
}

//==============================================================================
TEST_F (AnalyserTest, TracesRiseAndFallAtTheCoefficientsOfEachSpeed)
{
    struct Row { int speed; float rise; float fall; };

    // Each speed has its own pair of one-pole coefficients: rise toward a higher target, fall
    // toward a lower one.
    for (const auto row : { Row { 0, 0.3f, 0.07f }, Row { 1, 0.5f, 0.16f }, Row { 2, 0.8f, 0.34f } })
    {
        AnalyserFifos rowFifos;
        SpectrumAnalyzer view (rowFifos.post.get(), rowFifos.pre.get(), 48000.0);
        view.setSpeed (row.speed);
        const auto& tap = view.getPostTap();
        const auto floor = view.getFloorDb();
        const auto p = (size_t) point996Hz;

        pushFrames (*rowFifos.post, fftSize8192, binSine (170, fftSize8192, 1.0f, 1.0f));
        view.timerCallback();
        const auto target = tap.pointsDb[p];
        // A fresh trace starts at the floor. At speed 1, with floor −84 and a target near −6, the
        // first step reaches −84 + 78 × 0.5 = −45.
        const auto first = floor + (target - floor) * row.rise;
        EXPECT_NEAR (tap.smoothedDb[p], first, 1e-3) << "first rise, speed " << row.speed;
        // While the trace rises, the peak trace sits exactly on it.
        EXPECT_FLOAT_EQ (tap.peakDb[p], tap.smoothedDb[p]);

        // The window is unchanged, so the target is too, and the second step covers half of the
        // remaining gap at speed 1.
        view.timerCallback();   // no new samples: the same target
        const auto second = first + (target - first) * row.rise;
        EXPECT_NEAR (tap.smoothedDb[p], second, 1e-3) << "second rise, speed " << row.speed;

        pushFrames (*rowFifos.post, fftSize8192, silence());
        view.timerCallback();   // zeros fill the window: the target drops to the floor
        EXPECT_EQ (tap.pointsDb[p], floor);
        // Falling uses the fall coefficient (0.16 at speed 1) instead of the rise coefficient.
        EXPECT_NEAR (tap.smoothedDb[p], second + (floor - second) * row.fall, 1e-3) << "fall, speed " << row.speed;
    }
}

TEST_F (AnalyserTest, TheTraceSettlesOnItsTargetExactly)
{
    pushFrames (*fifos.post, fftSize8192, binSine (170, fftSize8192, 1.0f, 1.0f));
    tick (20);   // Medium: 0.5 per tick leaves far less than 0.01 dB after 20 ticks

    // The check is exact equality, so the ballistics must land the trace on its target rather than
    // only approach it.
    EXPECT_EQ (post().smoothedDb, post().pointsDb);
}

TEST_F (AnalyserTest, ThePeakTraceFallsByItsStepAndNeverBelowTheTrace)
{
    analyser.setSpeed (2);
    pushFrames (*fifos.post, fftSize8192, whiteNoise (0.8f));
    tick (10);
    pushFrames (*fifos.post, fftSize8192, silence());

    auto previousPeak = post().peakDb;
    const auto p = (size_t) point996Hz;

    for (int t = 0; t < 40; ++t)
    {
        tick();

        for (size_t j = 0; j < 279; ++j)
        {
            ASSERT_GE (post().peakDb[j], post().smoothedDb[j]) << "tick " << t << ", point " << j;
            // The peak rule checked here: the peak is max(trace, previous peak − 0.3 dB) at every
            // point on every tick.
            ASSERT_FLOAT_EQ (post().peakDb[j], std::max (post().smoothedDb[j], previousPeak[j] - 0.3f))
                << "tick " << t << ", point " << j;
        }

        // During the first ten ticks, the loud point's peak is still above its falling trace, so
        // the 0.3 dB step alone decides its value.
        if (t < 10)
            EXPECT_NEAR (post().peakDb[p], previousPeak[p] - 0.3f, 1e-4) << "a loud point's peak falls 0.3 dB per tick";

        previousPeak = post().peakDb;
    }

    // In the end both lie on the floor.
    tick (400);
    for (size_t j = 0; j < 279; ++j)
    {
        EXPECT_EQ (post().smoothedDb[j], analyser.getFloorDb());
        EXPECT_EQ (post().peakDb[j], analyser.getFloorDb());
    }
}

//==============================================================================
TEST_F (AnalyserTest, ATapFallsSilentOnTheTwentyFifthEmptyTick)
{
    const auto p = (size_t) point996Hz;
    pushFrames (*fifos.post, fftSize8192, binSine (170, fftSize8192, 1.0f, 1.0f));
    tick();
    const auto target = post().pointsDb[p];

    // Each tick without new frames increments emptyPolls, and the target keeps the last window's
    // analysis meanwhile.
    for (int empty = 1; empty <= 24; ++empty)
    {
        tick();
        ASSERT_EQ (post().emptyPolls, empty);
        ASSERT_FLOAT_EQ (post().pointsDb[p], target) << "the last window still counts after " << empty << " empty ticks";
    }

    const auto before = post().smoothedDb[p];
    tick();
    EXPECT_EQ (post().emptyPolls, 25);
    // On the 25th empty tick, every target drops to the floor and every point is marked unfilled.
    EXPECT_EQ (post().pointsDb, std::vector<float> (279, analyser.getFloorDb()));
    EXPECT_EQ (post().pointFilled, std::vector<unsigned char> (279, 0));
    // The trace then falls from where it was, by the medium fall coefficient of 0.16.
    EXPECT_NEAR (post().smoothedDb[p], before + (analyser.getFloorDb() - before) * 0.16f, 1e-3);

    // New samples bring it back at once.
    pushFrames (*fifos.post, 768, binSine (170, fftSize8192, 1.0f, 1.0f, 0.0, fftSize8192));
    tick();
    EXPECT_EQ (post().emptyPolls, 0);
    EXPECT_NEAR (post().pointsDb[p], target, 0.05f);
}

TEST_F (AnalyserTest, FrozenTracesStayStillWhileTheFifosKeepDraining)
{
    pushFrames (*fifos.post, fftSize8192, binSine (170, fftSize8192, 1.0f, 1.0f));
    pushFrames (*fifos.pre, fftSize8192, binSine (683, fftSize8192, 1.0f, 1.0f));
    tick (3);
    const auto smoothed = post().smoothedDb;
    const auto peaks = post().peakDb;

    analyser.setFrozen (true);
    const auto preSmoothed = analyser.getPreTap().smoothedDb;

    for (int t = 0; t < 5; ++t)
    {
        // Each tick receives 3000 new frames of a 10 kHz sine, continuing on from the previous
        // tick's frames.
        pushFrames (*fifos.post, 3000, binSine (1707, fftSize8192, 1.0f, 1.0f, 0.0, 3000 * t));
        tick();
        EXPECT_EQ (fifos.post->getNumReady(), 0) << "the read index still advances";
        EXPECT_EQ (fifos.post->readIndex.load(), fifos.post->writeIndex.load());
    }

    tick (30);   // also no silence while frozen
    EXPECT_EQ (post().smoothedDb, smoothed);
    EXPECT_EQ (post().peakDb, peaks);
    EXPECT_EQ (analyser.getPreTap().smoothedDb, preSmoothed);

    // The windows kept sliding: unfrozen, the trace heads for the new sine.
    pushFrames (*fifos.post, fftSize8192, binSine (1707, fftSize8192, 1.0f, 1.0f));
    analyser.setFrozen (false);
    tick();
    EXPECT_EQ (loudestPoint (post().pointsDb), 239);
    EXPECT_NE (post().smoothedDb, smoothed);
}

// Only drawn taps cost an analysis.  The one not drawn keeps draining; once
// drawn (as the main trace, with "show both", or held by a freeze) it shows
// the analysis of its newest samples at once, not a glide from old traces.
TEST_F (AnalyserTest, ATapNotDrawnIsNotAnalysedAndCatchesUpWhenDrawn)
{
    const auto floor = analyser.getFloorDb();
    const auto& pre = analyser.getPreTap();
    // This mirrors the display mapping: 24 points per octave from 10 Hz. Bin 683 gives 207 and bin
    // 1707 gives 239.
    const auto pointOf = [] (int bin) { return juce::roundToInt (24.0 * std::log2 (bin * 48000.0 / fftSize8192 / 10.0)); };

    const auto feed = [this] (int postBin, int preBin)
    {
        pushFrames (*fifos.post, fftSize8192, binSine (postBin, fftSize8192, 1.0f, 1.0f));
        pushFrames (*fifos.pre, fftSize8192, binSine (preBin, fftSize8192, 1.0f, 1.0f));
    };

    const auto expectCaughtUpOn = [&] (int bin, const char* how)
    {
        SCOPED_TRACE (how);
        EXPECT_EQ (loudestPoint (pre.pointsDb), pointOf (bin));
        EXPECT_EQ (pre.smoothedDb, pre.pointsDb) << "no ballistics from the old trace";
        EXPECT_EQ (pre.peakDb, pre.pointsDb);
        EXPECT_EQ (pre.shownDb, pre.pointsDb) << "drawn at once, before the next tick";
    };

    feed (170, 683);
    tick (3);
    EXPECT_EQ (loudestPoint (post().pointsDb), point996Hz);
    EXPECT_TRUE (pre.hasData);
    // magnitudesDb holds half the transform size, 4096 bins, and stays at the floor while the pre
    // tap is not drawn.
    EXPECT_EQ (pre.magnitudesDb, std::vector<float> (4096, floor)) << "the pre tap was not analysed";
    EXPECT_EQ (pre.smoothedDb, std::vector<float> (279, floor));

    analyser.setShowBoth (true);
    expectCaughtUpOn (683, "show both");

    feed (170, 1707);
    tick();
    // Once drawn, a new target is approached through the rise coefficient, so after one tick the
    // trace is still below it.
    EXPECT_LT (pre.smoothedDb[(size_t) pointOf (1707)], pre.pointsDb[(size_t) pointOf (1707)])
        << "drawn, it moves by its ballistics again";

    analyser.setShowBoth (false);
    // With "show both" off, the pre tap is hidden again, and these two ticks leave it unanalysed.
    feed (170, 683);
    tick (2);
    analyser.setMainTapIsPre (true);
    expectCaughtUpOn (683, "pre tap as main");
    const auto postBefore = post().smoothedDb;

    // Frozen, both taps hold the moment of freezing, also the one not drawn.
    feed (1707, 170);
    tick();
    EXPECT_EQ (post().smoothedDb, postBefore) << "the post tap, not drawn, stays behind";
    // Freezing analyses the undrawn post tap's newest samples, the 10 kHz sine, and holds that
    // result. The later 4 kHz feed does not change it.
    analyser.setFrozen (true);
    feed (683, 683);
    tick (3);
    analyser.setMainTapIsPre (false);
    EXPECT_EQ (loudestPoint (post().shownDb), pointOf (1707));
    EXPECT_EQ (post().smoothedDb, post().pointsDb);
}

// Digital silence reads the lowest level in every bin, plus the tilt (4.5 dB
// an octave around 1 kHz), as a transform of it would.  The sound's tail is
// analysed until a whole window of zeros has followed it, and the first
// sample that is not zero is analysed again.
TEST_F (AnalyserTest, DigitalSilenceReadsTheLowestLevelOnceItFillsTheWindow)
{
    // The default tilt of 4.5 dB per octave around 1 kHz, added to lowestDb. Bin 170 gets about
    // −0.025 dB.
    const auto lowestWithTilt = [] (int bin) { return SpectrumAnalyzer::lowestDb + 4.5f * std::log2 (bin * 48000.0f / fftSize8192 / 1000.0f); };
    const auto atLowest = [&]
    {
        // Bins 1 to 4095 are checked here; bin 0 is checked separately against the floor.
        for (int k = 1; k < fftSize8192 / 2; ++k)
            if (std::abs (post().magnitudesDb[(size_t) k] - lowestWithTilt (k)) > 1.0e-3f)
                return false;

        return true;
    };

    pushFrames (*fifos.post, fftSize8192, binSine (170, fftSize8192, 1.0f, 1.0f));
    tick();
    // The last 512 samples of the sine are still in the 8192-sample window.
    pushFrames (*fifos.post, fftSize8192 - 512, silence());
    tick();
    EXPECT_EQ (loudestPoint (post().pointsDb), point996Hz) << "the tail of the sine is still in the window";
    EXPECT_GT (post().magnitudesDb[170], -100.0f);

    // These 512 zeros complete a full window of silence.
    pushFrames (*fifos.post, 512, silence());
    tick();
    EXPECT_TRUE (atLowest());
    EXPECT_EQ (post().magnitudesDb[0], analyser.getFloorDb());
    tick (3);   // no new samples
    EXPECT_TRUE (atLowest());

    // A single sample at 0.01 followed by 4095 zeros puts the click in the middle of the window.
    pushFrames (*fifos.post, 1, [] (int) { return std::pair { 1.0e-2f, 0.0f }; });
    pushFrames (*fifos.post, 4095, silence());   // the click mid-window
    tick();
    EXPECT_FALSE (atLowest()) << "a click after the silence is analysed";
}

TEST_F (AnalyserTest, PointsAboveNyquistOrThirtyKilohertzStayAtTheFloor)
{
    // The editor writes the host rate into the view; it applies at the next analysis.
    struct Row { double rate; int lastFilledPoint; };

    // At 44.1 kHz, the top bin, 4095, is 22044.6 Hz, which maps to point 266.55 and rounds to 267.
    // At 96 kHz the 30 kHz limit applies: point 277 is about 29.8 kHz and point 278 is about 30.7
    // kHz.
    for (const auto row : { Row { 44100.0, 267 }, Row { 48000.0, 269 }, Row { 96000.0, 277 } })
    {
        // sampleRate is a public member and is written directly here, the same way the editor
        // writes it.
        analyser.sampleRate = row.rate;
        pushFrames (*fifos.post, fftSize8192, whiteNoise (0.5f));
        tick();

        const auto& tap = post();
        ASSERT_EQ (tap.pointFilled[(size_t) row.lastFilledPoint], 1) << row.rate;

        for (int p = row.lastFilledPoint + 1; p < 279; ++p)
        {
            EXPECT_EQ (tap.pointFilled[(size_t) p], 0) << row.rate << " Hz, point " << p;
            EXPECT_EQ (tap.pointsDb[(size_t) p], analyser.getFloorDb()) << row.rate << " Hz, point " << p;
        }
    }
}

//==============================================================================
TEST_F (AnalyserTest, SettersClampToTheirTables)
{
    struct Row
    {
        const char* name;
        std::function<void (SpectrumAnalyzer&)> set;
        std::function<float (const SpectrumAnalyzer&)> read;
        float expected;
    };

    // Out-of-range indices clamp to the ends of each table. Range 0, 1 and 2 give floors of −54,
    // −84 and −114 dB. Resolution 0, 1 and 2 give sizes of 4096, 8192 and 16384. Opacity clamps to
    // [0, 1], and a NaN leaves the previous opacity in place.
    const Row rows[] {
        { "range 5",       [] (auto& a) { a.setRange (5); },        [] (auto& a) { return a.getFloorDb(); },            -114.0f },
        { "range -1",      [] (auto& a) { a.setRange (-1); },       [] (auto& a) { return a.getFloorDb(); },            -54.0f },
        { "range top",     [] (auto& a) { a.setRange (0); },        [] (auto& a) { return a.getTopDb(); },              6.0f },
        { "tilt -1",       [] (auto& a) { a.setTilt (-1); },        [] (auto& a) { return (float) a.getTiltIndex(); },  0.0f },
        { "tilt 9",        [] (auto& a) { a.setTilt (9); },         [] (auto& a) { return (float) a.getTiltIndex(); },  3.0f },
        { "speed 7",       [] (auto& a) { a.setSpeed (7); },        [] (auto& a) { return (float) a.getSpeedIndex(); }, 2.0f },
        { "speed -4",      [] (auto& a) { a.setSpeed (-4); },       [] (auto& a) { return (float) a.getSpeedIndex(); }, 0.0f },
        { "resolution 3",  [] (auto& a) { a.setResolution (3); },   [] (auto& a) { return (float) a.getFftSize(); },    16384.0f },
        { "resolution -2", [] (auto& a) { a.setResolution (-2); },  [] (auto& a) { return (float) a.getFftSize(); },    4096.0f },
        { "opacity 1.5",   [] (auto& a) { a.setOpacity (0.5f); a.setOpacity (1.5f); }, [] (auto& a) { return a.getOpacity(); }, 1.0f },
        { "opacity -0.2",  [] (auto& a) { a.setOpacity (-0.2f); },  [] (auto& a) { return a.getOpacity(); },            0.0f },
        { "opacity NaN",   [] (auto& a) { a.setOpacity (0.5f); a.setOpacity (std::nanf ("")); }, [] (auto& a) { return a.getOpacity(); }, 0.5f },
    };

    for (const auto& row : rows)
    {
        AnalyserFifos rowFifos;
        SpectrumAnalyzer view (rowFifos.post.get(), rowFifos.pre.get(), 48000.0);
        row.set (view);
        EXPECT_EQ (row.read (view), row.expected) << row.name;
    }
}

TEST_F (AnalyserTest, ConstructionDefaultsAndRate)
{
    EXPECT_EQ (analyser.getFftSize(), 8192);
    EXPECT_EQ (analyser.getRangeIndex(), 1);
    EXPECT_EQ (analyser.getTiltIndex(), 2);
    EXPECT_EQ (analyser.getSpeedIndex(), 1);
    EXPECT_EQ (analyser.getFloorDb(), -84.0f);
    EXPECT_FALSE (analyser.isMainTapPre());
    EXPECT_FALSE (analyser.isShowingBoth());
    EXPECT_FALSE (analyser.isFrozen());
    bool clicksHere = true, clicksOnChildren = true;
    analyser.getInterceptsMouseClicks (clicksHere, clicksOnChildren);
    EXPECT_FALSE (clicksHere);
    EXPECT_FALSE (clicksOnChildren);
    EXPECT_FALSE (analyser.isOpaque());

    // A rate of zero or below falls back to 48 kHz. The timer runs from construction, which is why
    // the fixture stops it.
    for (const auto rate : { 0.0, -44100.0 })
    {
        SpectrumAnalyzer view (fifos.post.get(), fifos.pre.get(), rate);
        EXPECT_EQ (view.sampleRate, 48000.0);
        EXPECT_TRUE (view.isTimerRunning());
    }
}

TEST_F (AnalyserTest, AResolutionChangeResetsBothTapsAndKeepsTheTimersState)
{
    pushFrames (*fifos.post, fftSize8192, whiteNoise (0.5f));
    pushFrames (*fifos.pre, fftSize8192, whiteNoise (0.5f));
    tick (3);
    const auto traceBefore = post().smoothedDb;

    // Setting the current index again resets nothing.
    analyser.setResolution (1);   // unchanged: nothing is reset
    EXPECT_EQ (post().smoothedDb, traceBefore);
    EXPECT_TRUE (post().hasData);

    analyser.setResolution (2);
    EXPECT_FALSE (analyser.isTimerRunning()) << "a stopped timer stays stopped";

    // A real change resizes and clears both taps: windows of the new size filled with zeros, half
    // as many magnitude bins, and every trace and peak back at the floor.
    for (const auto* tap : { &analyser.getPostTap(), &analyser.getPreTap() })
    {
        EXPECT_FALSE (tap->hasData);
        EXPECT_EQ (tap->windowLeft, std::vector<float> (16384, 0.0f));
        EXPECT_EQ (tap->windowRight.size(), 16384u);
        EXPECT_EQ (tap->magnitudesDb.size(), 8192u);
        EXPECT_EQ (tap->smoothedDb, std::vector<float> (279, -84.0f));
        EXPECT_EQ (tap->peakDb, std::vector<float> (279, -84.0f));
    }

    analyser.startTimer (16);
    analyser.setResolution (0);
    EXPECT_TRUE (analyser.isTimerRunning()) << "a running timer runs again";
    EXPECT_EQ (post().windowLeft.size(), 4096u);

    // The new size analyses: a sine at 4096 points lands where it should.
    pushFrames (*fifos.post, 4096, binSine (85, 4096, 1.0f, 1.0f));
    tick();
    EXPECT_EQ (loudestPoint (post().pointsDb), point996Hz);
}

TEST_F (AnalyserTest, ARangeChangeMovesOnlyTheScale)
{
    pushFrames (*fifos.post, fftSize8192, whiteNoise (0.5f));
    tick (3);
    const auto trace = post().smoothedDb;

    // Measured levels keep their values; points resting on the old floor
    // (nothing measured there) rest on the new one.
    analyser.setRange (2);
    int measured = 0, resting = 0;

    for (size_t j = 0; j < trace.size(); ++j)
    {
        // A value of exactly −84 means the point was resting on the old floor, with nothing
        // measured there.
        if (trace[j] == -84.0f)
        {
            ++resting;
            EXPECT_EQ (post().smoothedDb[j], -114.0f) << j;
        }
        else
        {
            ++measured;
            EXPECT_EQ (post().smoothedDb[j], trace[j]) << j;
        }
    }

    EXPECT_GT (measured, 200);
    EXPECT_GT (resting, 0);
    // Range 2 spans 6 dB at y = 2 down to −114 dB at y = 600. −54 dB is 60 of those 120 dB below
    // the top, so it sits halfway: 600 − 598 × 0.5 = 301.
    EXPECT_FLOAT_EQ (analyser.dbToY (-114.0f), 600.0f);
    EXPECT_FLOAT_EQ (analyser.dbToY (6.0f), 2.0f);
    EXPECT_FLOAT_EQ (analyser.dbToY (-54.0f), 600.0f - 598.0f * 0.5f);

    analyser.setRange (0);
    // Range 0's floor is −54 dB, so −84 dB clamps to the bottom edge, and 20 dB clamps to the top
    // at y = 2.
    EXPECT_FLOAT_EQ (analyser.dbToY (-84.0f), 600.0f) << "levels below the floor sit on the bottom edge";
    EXPECT_FLOAT_EQ (analyser.dbToY (20.0f), 2.0f);
}

//==============================================================================
TEST_F (AnalyserTest, DrainsAcrossTheFifosWrapAround)
{
    // 32000 frames of a ramp: more than a window, so the window becomes the
    // last 8192 of them.
    pushFrames (*fifos.post, 32000, [] (int i) { return std::pair { (float) i, (float) -i }; });
    tick();
    ASSERT_EQ (fifos.post->readIndex.load(), 32000);
    // The window keeps the newest 8192 of the 32000 frames, so its first sample is frame 23808.
    EXPECT_EQ (post().windowLeft.front(), 32000.0f - 8192.0f);
    EXPECT_EQ (post().windowLeft.back(), 31999.0f);
    EXPECT_EQ (post().windowRight.back(), -31999.0f);

    // 1000 more wrap past the end of the ring and arrive in order.
    pushFrames (*fifos.post, 1000, [] (int i) { return std::pair { 100000.0f + (float) i, -100000.0f - (float) i }; });
    tick();
    // Both indices wrap by the ring's capacity, so after 33000 frames in total the read index
    // equals 33000 − kCapacity.
    EXPECT_EQ (fifos.post->readIndex.load(), 32000 + 1000 - AnalyserFifo::kCapacity);
    EXPECT_EQ (fifos.post->writeIndex.load(), fifos.post->readIndex.load());

    const auto& left = post().windowLeft;
    const auto& right = post().windowRight;
    for (int i = 0; i < 1000; ++i)
    {
        // The 1000 new frames fill the last 1000 slots of the window, in the order they were
        // pushed.
        ASSERT_EQ (left[(size_t) (8192 - 1000 + i)], 100000.0f + (float) i) << i;
        ASSERT_EQ (right[(size_t) (8192 - 1000 + i)], -100000.0f - (float) i) << i;
    }

    // The older frames slid toward the start.
    EXPECT_EQ (left[8192 - 1001], 31999.0f);
    // The oldest frame left in the window is now frame 23808 + 1000 = 24808.
    EXPECT_EQ (left[0], 32000.0f - 8192.0f + 1000.0f);
}

TEST_F (AnalyserTest, ANullFifoLeavesItsTapIdle)
{
    // With no post FIFO, that tap receives no frames and stays at its initial state, while the pre
    // tap works normally.
    SpectrumAnalyzer view (nullptr, fifos.pre.get(), 48000.0);
    pushFrames (*fifos.pre, fftSize8192, binSine (170, fftSize8192, 1.0f, 1.0f));

    for (int t = 0; t < 40; ++t)
        view.timerCallback();

    EXPECT_FALSE (view.getPostTap().hasData);
    EXPECT_EQ (view.getPostTap().smoothedDb, std::vector<float> (279, -84.0f));
    EXPECT_TRUE (view.getPreTap().hasData);
}

TEST_F (AnalyserTest, BrokenSamplesDoNotPoisonTheTraces)
{
    // A single NaN at sample 100 must not reach the smoothed trace or the peak trace.
    pushFrames (*fifos.post, fftSize8192, [] (int i) { return std::pair { i == 100 ? std::nanf ("") : 0.1f, 0.1f }; });
    tick();

    for (size_t j = 0; j < 279; ++j)
    {
        ASSERT_TRUE (std::isfinite (post().smoothedDb[j])) << j;
        ASSERT_TRUE (std::isfinite (post().peakDb[j])) << j;
    }
}

//==============================================================================
TEST (AnalyserStress, RandomOptionChangesWhileAnotherThreadFeedsTheTaps)
{
    // The audio thread keeps pushing (sometimes silence, sometimes nothing)
    // while the view ticks, paints and has every option changed at random.
    AnalyserFifos fifos;
    // The view starts at 44.1 kHz, and the loop below switches it to 48 or 96 kHz at random.
    SpectrumAnalyzer view (fifos.post.get(), fifos.pre.get(), 44100.0);
    view.stopTimer();
    view.setSize (900, 400);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 300);
        juce::Random random (11);

        for (int n = 0; running.load(); ++n)
        {
            // The mode changes every 200 blocks, cycling through noise, zeros, and no pushes at
            // all.
            const auto mode = (n / 200) % 3;   // noise, silence, nothing
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; ++i)
                    block.setSample (c, i, mode == 0 ? random.nextFloat() * 2.0f - 1.0f : 0.0f);

            if (mode != 2)
            {
                fifos.post->push (block, 300, 2);
                // The pre FIFO gets a random frame count of 1 to 300 and alternates between one
                // and two channels.
                fifos.pre->push (block, 1 + random.nextInt (300), 1 + (n & 1));
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    juce::Random random (3);
    juce::Image canvas (juce::Image::ARGB, 900, 400, true);

    for (int step = 0; step < 1500; ++step)
    {
        switch (random.nextInt (12))
        {
            // Each random range includes values beyond the table on both sides, so the clamping is
            // exercised as well.
            case 0:  view.setResolution (random.nextInt ({ -1, 4 })); break;
            case 1:  view.setRange (random.nextInt ({ -1, 4 })); break;
            case 2:  view.setTilt (random.nextInt ({ -1, 5 })); break;
            case 3:  view.setSpeed (random.nextInt ({ -1, 4 })); break;
            case 4:  view.setFrozen (random.nextBool()); break;
            case 5:  view.setShowBoth (random.nextBool()); break;
            case 6:  view.setMainTapIsPre (random.nextBool()); break;
            // Opacity varies from −0.2 to 1.2, crossing both clamp limits.
            case 7:  view.setOpacity (random.nextFloat() * 1.4f - 0.2f); break;
            case 8:  view.sampleRate = random.nextBool() ? 48000.0 : 96000.0; break;
            case 9:  view.setSize (200 + random.nextInt (1000), 100 + random.nextInt (600)); break;
            default: break;
        }

        view.timerCallback();

        // A paint every tenth step also runs the drawing path while options change.
        if (step % 10 == 0)
        {
            juce::Graphics g (canvas);
            view.paint (g);
        }
    }

    // The audio thread is stopped and joined before the taps are read.
    running = false;
    audio.join();

    // Whatever happened during the run, every point must end finite, with its peak at or above its
    // trace, and no peak above 60 dB.
    for (const auto* tap : { &view.getPostTap(), &view.getPreTap() })
        for (size_t j = 0; j < 279; ++j)
        {
            ASSERT_TRUE (std::isfinite (tap->smoothedDb[j]));
            ASSERT_GE (tap->peakDb[j], tap->smoothedDb[j]);
            ASSERT_LE (tap->peakDb[j], 60.0f);
        }
}
