#pragma once

// The analyser behind the EQ graph: the spectrum of what plays, as traces.
//
// The view reads the processor's two analyser FIFOs: the post tap (the output,
// after the EQ) and the pre tap (the input).  Every 16 ms it drains both into
// sliding windows of fftSize frames, runs one complex FFT per drawn tap with the
// left channel as the real and the right channel as the imaginary part, keeps
// the louder channel per bin, converts to dB with the display tilt, maps the
// bins onto 279 points a 24th of an octave apart from 10 Hz, smooths them with
// rise and fall ballistics and keeps a peak trace that falls 0.3 dB per tick.
//
// One tap is the main trace (filled, with glow, line and peak trace); with
// "show both" the other is drawn as a thin line.  A tap that is not drawn is
// drained but neither analysed nor moved; when it is drawn again its trace
// and peak trace start from the analysis of its newest samples.  The view
// takes no mouse input and is not opaque.
//
// Thread: message thread only.  The view is the single reader of both FIFOs
// (the audio thread is the single writer); a drain takes whatever the writer
// has published and never waits.  After the resolution is applied a tick
// allocates nothing.  Once the view has painted, a tick that moved the traces
// also builds their shapes and hands them to the raster thread (see
// CurveRaster::rasteriseAhead), so that the paint only blends them.

#include "core/AnalyserFifo.h"
#include "graph/FftTraceTables.h"
#include "toolkit/DirtyStrips.h"
#include "toolkit/CurveRaster.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zentrel::ui
{
    // One bin k of two real channels transformed together as left + i * right,
    // with x = Z[k] and y = Z[N - k]:  2 L[k] = x + conj (y) and
    // 2i R[k] = x - conj (y).  Returns |2 L[k]|^2 and |2 R[k]|^2.
    struct StereoBinPowers
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    inline StereoBinPowers stereoBinPowers (juce::dsp::Complex<float> x, juce::dsp::Complex<float> y) noexcept
    {
        const auto leftRe = x.real() + y.real();
        const auto leftIm = x.imag() - y.imag();
        const auto rightRe = x.real() - y.real();
        const auto rightIm = x.imag() + y.imag();
        return { leftRe * leftRe + leftIm * leftIm, rightRe * rightRe + rightIm * rightIm };
    }

    class SpectrumAnalyzer : public juce::Component,
                             public juce::Timer
    {
    public:
        static constexpr int numPoints = 279;                        // 10 Hz * 2^(i / 24), i = 0..278
        static constexpr int drainCapacity = AnalyserFifo::kCapacity; // one whole FIFO per drain
        static constexpr int silentAfterEmptyPolls = 24;              // about 0.4 s without samples
        static constexpr int maxEmptyPolls = 1000000;
        static constexpr int timerIntervalMs = 16;
        static constexpr float topOfScaleDb = 6.0f;
        static constexpr float lowestDb = -140.0f;                    // a bin's level never reads lower
        static constexpr float peakFallPerTickDb = 0.3f;
        static constexpr float settleDb = 0.01f;                      // closer than this snaps; moves below it do not repaint

        // The analysis state of one tap.
        struct TapState
        {
            AnalyserFifo* source = nullptr;          // kept over resets; null makes the tap idle
            std::vector<float> windowLeft;           // the newest fftSize frames, oldest first
            std::vector<float> windowRight;
            std::vector<float> magnitudesDb;         // fftSize / 2 bins, tilt included; bin 0 at the floor
            std::vector<float> pointsDb;             // this tick's target per display point
            std::vector<unsigned char> pointFilled;  // 1 where a bin fell on the point this tick
            std::vector<float> smoothedDb;           // the trace, moved by every tick's ballistics
            std::vector<float> peakDb;               // the peak trace, never below the trace
            std::vector<float> shownDb;              // the trace as the view draws it (see commitTraces)
            std::vector<float> shownPeakDb;          // the peak trace as the view draws it
            bool hasData = false;                    // samples have arrived since the last reset
            int emptyPolls = 0;                      // consecutive ticks without samples, saturating
            bool analysisStale = false;              // the windows, tilt or rate changed since the last analysis
            bool behind = false;                     // ticks passed while it was not drawn: its traces are old
            int framesSinceSound = 0;                // trailing frames of digital silence, up to fftSize
        };

        // The FIFOs belong to the processor, which outlives the view; either may
        // be null.  `rate` is the rate of the samples in the FIFOs (the host
        // rate); 48000 is used when it is not above 0.
        SpectrumAnalyzer (AnalyserFifo* postFifo, AnalyserFifo* preFifo, double rate);
        ~SpectrumAnalyzer() override;

        //======================================================================
        // Display options.  Each clamps its argument to the table's range and
        // does nothing when that equals the stored value.
        void setRange (int index);         // 0..2: 60, 90 or 120 dB below +6 dB; repaints
        void setTilt (int index);          // 0..3: 0, 3, 4.5, 6 dB/oct; applies from the next analysis
        void setSpeed (int index);         // 0..2: Slow, Medium, Fast; no repaint
        void setResolution (int index);    // 0..2: 4096, 8192, 16384 points; rebuilds the transform, resets both taps
        void setOpacity (float newOpacity);// 0..1; non-finite values are ignored
        void setMainTapIsPre (bool isPre); // the pre tap is the filled main trace
        void setShowBoth (bool shouldShowBoth);
        void setFrozen (bool shouldFreeze);// the FIFOs keep draining; the traces stay still

        // While the view cannot be seen (its window unmapped or minimised) the
        // editor pauses it: the FIFOs keep draining, so the windows hold the
        // newest samples, but nothing is analysed and nothing repainted.  The
        // first tick after resuming analyses those samples.
        void setPaused (bool shouldPause);
        bool isPaused() const noexcept            { return paused; }

        int getRangeIndex() const noexcept        { return rangeIndex; }
        int getTiltIndex() const noexcept         { return tiltIndex; }
        int getSpeedIndex() const noexcept        { return speedIndex; }
        int getResolutionIndex() const noexcept   { return resolutionIndex; }
        float getOpacity() const noexcept         { return opacity; }
        bool isMainTapPre() const noexcept        { return mainTapIsPre; }
        bool isShowingBoth() const noexcept       { return showBoth; }
        bool isFrozen() const noexcept            { return frozen; }
        float getTopDb() const noexcept           { return topDb; }
        float getFloorDb() const noexcept         { return floorDb; }
        int getFftSize() const noexcept           { return fftSize; }

        // Paints that drew traces no earlier paint had drawn: the frames the
        // analyser actually showed (for benchmarks and tests).
        int getTraceFramesPainted() const noexcept { return traceFramesPainted; }

        const TapState& getPostTap() const noexcept { return postTap; }
        const TapState& getPreTap() const noexcept  { return preTap; }
        const std::vector<double>& getDisplayFrequencies() const noexcept { return displayFrequencies; }
        const std::vector<float>& getDisplayX() const noexcept { return displayX; }

        // The vertical position of a level: the floor on the bottom edge, the
        // top 2 px below the top edge, levels outside clamped to them.
        float dbToY (float db) const noexcept;

        //======================================================================
        void paint (juce::Graphics&) override;
        void resized() override;

        // One analysis tick: drains both FIFOs, analyses, moves the traces and,
        // when they moved, repaints the strips of the view where the drawn
        // traces changed (not the whole view).  Runs every 16 ms; public so
        // that a caller can step the view.
        void timerCallback() override;

        // The rectangles the last tick asked to repaint (for tests); the whole
        // view when it asked for everything.
        const loom3::ui::DirtyStrips& getLastRepaint() const noexcept { return dirty; }

        // The rate of the samples in the FIFOs.  The editor writes the host
        // rate here when it changes; it takes effect at the next analysis
        // (no reset).  Values that are not above 0 analyse as 48000.
        double sampleRate = 48000.0;

    private:
        void applyResolution();
        void resetTap (TapState&);
        void drainFifo (TapState&);
        void analyseTap (TapState&);
        void analyseIfStale (TapState&);
        bool updateTrace (TapState&);
        void fillTargets (TapState&);
        bool isSilent (const TapState&) const noexcept;   // no samples for silentAfterEmptyPolls ticks
        bool isDrawn (const TapState&) const noexcept;
        // A tap that fell behind while it was not drawn: analysed now, its
        // traces set to the result (no ballistics from the old ones).
        void catchUp (TapState&);
        void catchUpDrawnTaps();

        // Makes the traces as they are now the ones the view draws; when
        // `repaintChanges`, repaints the strips where a drawn trace moved.
        void commitTraces (bool repaintChanges);
        // Marks where the drawn trace `shown` differs from `now`; true when it does.
        bool markTraceChanges (const std::vector<float>& shown, const std::vector<float>& now);

        enum class TraceStyle { main, secondary };

        void paintTrace (juce::Graphics&, TraceStyle, float alpha);
        void buildTracePoints (std::vector<juce::Point<float>>&, const std::vector<float>& values, float pixelScale);
        void refreshShapes (float pixelScale);
        void shapeTracesAhead();

        void updateFloor();
        void computeDisplayFrequencies();
        void refreshBinTables();
        double analysisRate() const noexcept;

        int fftOrder = 13;
        int fftSize = 8192;
        int halfSize = 4096;
        std::unique_ptr<juce::dsp::FFT> fft;
        std::unique_ptr<juce::dsp::WindowingFunction<float>> windowing;
        std::vector<float> drainLeft, drainRight;
        std::vector<juce::dsp::Complex<float>> fftInput, fftOutput;
        std::vector<float> window;
        std::vector<double> displayFrequencies;
        std::vector<float> displayX;
        TapState postTap, preTap;
        bool mainTapIsPre = false;
        bool showBoth = false;
        bool frozen = false;
        bool paused = false;
        float opacity = 1.0f;
        int rangeIndex = 1, tiltIndex = 2, speedIndex = 1, resolutionIndex = 1;
        float topDb = topOfScaleDb, floorDb = -84.0f;
        std::uint32_t traceRevision = 1;   // moves whenever the drawn traces are replaced
        std::uint32_t paintedRevision = 0; // the trace revision the last paint drew
        int traceFramesPainted = 0;

        // The strips the last commit asked to repaint.
        loom3::ui::DirtyStrips dirty;

        // The traces as drawn (polylines through their splines), and the
        // shapes made from them: the main trace's fill, glow and line, its
        // peak trace and the other tap's line.  They are rebuilt only when
        // what they depend on changed, and each keeps its rasterisation for
        // the fills that follow (the other rectangles of the same repaint,
        // the repaints caused by the views on top).
        struct TraceKey
        {
            std::uint32_t traceRevision = 0;
            int width = 0, height = 0;
            float topDb = 0.0f, floorDb = 0.0f, pixelScale = 0.0f;
            bool mainTapIsPre = false, showBoth = false;

            bool operator== (const TraceKey&) const noexcept;
        };

        TraceKey builtTraces;                // traceRevision 0: nothing built yet
        std::vector<juce::Point<float>> tracePoints, peakPoints, secondaryPoints;
        std::vector<loom3::ui::CurveRaster::Cubic> traceSegments;
        loom3::ui::CurveRaster fillShape, glowShape, lineShape, peakShape, secondaryShape;

        // Per-bin tables for the current size, rate and tilt: the display
        // point each bin lands on (-1 when skipped) and the tilt it gets.
        // Valid bins form the range [firstBin, lastBin]; lastBin < firstBin
        // when there are none.
        std::vector<int> binPoint;
        std::vector<float> binTiltDb;
        int firstBin = 1, lastBin = 0;
        double binTablesRate = 0.0;
        int binTablesSize = 0, binTablesTilt = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
    };
}
