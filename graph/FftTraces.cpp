#include "graph/FftTraces.h"

#include "toolkit/JuceCompat.h"
#include "toolkit/CurveRaster.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zentrel::ui
{
    namespace
    {
        constexpr double lowestDisplayHz = 10.0;
        constexpr double highestDisplayHz = 30000.0;
        constexpr double tiltPivotHz = 1000.0;
        constexpr float highestDb = 200.0f;   // guards the traces against an overflowing input

        template <typename Value, std::size_t size>
        Value tableEntry (const std::array<Value, size>& table, int index) noexcept
        {
            return table[(std::size_t) juce::jlimit (0, (int) size - 1, index)];
        }
    }

    //==========================================================================
    SpectrumAnalyzer::SpectrumAnalyzer (AnalyserFifo* postFifo, AnalyserFifo* preFifo, double rate)
        : sampleRate (rate > 0.0 ? rate : 48000.0),
          drainLeft ((std::size_t) drainCapacity, 0.0f),
          drainRight ((std::size_t) drainCapacity, 0.0f)
    {
        postTap.source = postFifo;
        preTap.source = preFifo;

        computeDisplayFrequencies();
        updateFloor();
        applyResolution();

        setInterceptsMouseClicks (false, false);
        setOpaque (false);
        startTimer (timerIntervalMs);
    }

    SpectrumAnalyzer::~SpectrumAnalyzer()
    {
        stopTimer();
    }

    //==========================================================================
    void SpectrumAnalyzer::setRange (int index)
    {
        index = juce::jlimit (0, (int) analyzerRangesDb.size() - 1, index);

        if (index == rangeIndex)
            return;

        const auto oldFloor = floorDb;
        rangeIndex = index;
        updateFloor();

        // A trace resting on the old floor shows that nothing is there; it
        // rests on the new floor, rather than drawing a line across the view
        // at a level that now means something (the ballistics would take it
        // down, but not while frozen).  Measured levels keep their values.
        for (auto* tap : { &postTap, &preTap })
            for (auto* values : { &tap->smoothedDb, &tap->peakDb, &tap->pointsDb })
                for (auto& value : *values)
                    if (loom3::compat::exactlyEqual (value, oldFloor))
                        value = floorDb;

        commitTraces (false);
        repaint();
    }

    void SpectrumAnalyzer::setTilt (int index)
    {
        index = juce::jlimit (0, (int) analyzerTiltsDbPerOctave.size() - 1, index);

        if (index == tiltIndex)
            return;

        tiltIndex = index;
        repaint();
    }

    void SpectrumAnalyzer::setSpeed (int index)
    {
        speedIndex = juce::jlimit (0, (int) analyzerRiseCoefficients.size() - 1, index);
    }

    void SpectrumAnalyzer::setResolution (int index)
    {
        index = juce::jlimit (0, (int) analyzerFftOrders.size() - 1, index);

        if (index == resolutionIndex)
            return;

        const auto wasRunning = isTimerRunning();
        stopTimer();
        resolutionIndex = index;
        applyResolution();

        if (wasRunning)
            startTimer (timerIntervalMs);

        repaint();
    }

    void SpectrumAnalyzer::setOpacity (float newOpacity)
    {
        if (! std::isfinite (newOpacity))
            return;

        newOpacity = juce::jlimit (0.0f, 1.0f, newOpacity);

        if (loom3::compat::approximatelyEqual (newOpacity, opacity))
            return;

        opacity = newOpacity;
        repaint();
    }

    void SpectrumAnalyzer::setMainTapIsPre (bool isPre)
    {
        if (isPre == mainTapIsPre)
            return;

        mainTapIsPre = isPre;
        catchUpDrawnTaps();
        repaint();
    }

    void SpectrumAnalyzer::setShowBoth (bool shouldShowBoth)
    {
        if (shouldShowBoth == showBoth)
            return;

        showBoth = shouldShowBoth;
        catchUpDrawnTaps();
        repaint();
    }

    void SpectrumAnalyzer::setFrozen (bool shouldFreeze)
    {
        if (shouldFreeze == frozen)
            return;

        // Both taps hold the moment of freezing, also the one not drawn.
        if (shouldFreeze)
            for (auto* tap : { &postTap, &preTap })
                catchUp (*tap);

        frozen = shouldFreeze;
        repaint();
    }

    void SpectrumAnalyzer::setPaused (bool shouldPause)
    {
        if (shouldPause == paused)
            return;

        paused = shouldPause;

        if (paused)
            return;

        // The windows hold the newest samples: analyse them at the next tick.
        for (auto* tap : { &postTap, &preTap })
            tap->analysisStale = tap->hasData;

        repaint();
    }

    //==========================================================================
    void SpectrumAnalyzer::updateFloor()
    {
        topDb = topOfScaleDb;
        floorDb = topOfScaleDb - tableEntry (analyzerRangesDb, rangeIndex);
    }

    void SpectrumAnalyzer::computeDisplayFrequencies()
    {
        displayFrequencies.resize ((std::size_t) numPoints);

        for (int i = 0; i < numPoints; ++i)
            displayFrequencies[(std::size_t) i] = lowestDisplayHz * std::pow (2.0, i / 24.0);
    }

    double SpectrumAnalyzer::analysisRate() const noexcept
    {
        return sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    }

    void SpectrumAnalyzer::applyResolution()
    {
        fftOrder = tableEntry (analyzerFftOrders, resolutionIndex);
        fftSize = 1 << fftOrder;
        halfSize = fftSize / 2;

        fft = std::make_unique<juce::dsp::FFT> (fftOrder);
        windowing = std::make_unique<juce::dsp::WindowingFunction<float>> ((std::size_t) fftSize,
                                                                           juce::dsp::WindowingFunction<float>::hann,
                                                                           false);
        window.assign ((std::size_t) fftSize, 1.0f);
        windowing->multiplyWithWindowingTable (window.data(), (std::size_t) fftSize);

        fftInput.assign ((std::size_t) fftSize, {});
        fftOutput.assign ((std::size_t) fftSize, {});

        binPoint.assign ((std::size_t) halfSize, -1);
        binTiltDb.assign ((std::size_t) halfSize, 0.0f);
        binTablesSize = 0;
        refreshBinTables();

        resetTap (postTap);
        resetTap (preTap);
    }

    void SpectrumAnalyzer::resetTap (TapState& tap)
    {
        tap.windowLeft.assign ((std::size_t) fftSize, 0.0f);
        tap.windowRight.assign ((std::size_t) fftSize, 0.0f);
        tap.magnitudesDb.assign ((std::size_t) halfSize, floorDb);
        tap.pointsDb.assign ((std::size_t) numPoints, floorDb);
        tap.pointFilled.assign ((std::size_t) numPoints, 0);
        tap.smoothedDb.assign ((std::size_t) numPoints, floorDb);
        tap.peakDb.assign ((std::size_t) numPoints, floorDb);
        tap.shownDb.assign ((std::size_t) numPoints, floorDb);
        tap.shownPeakDb.assign ((std::size_t) numPoints, floorDb);
        tap.hasData = false;
        tap.emptyPolls = 0;
        tap.analysisStale = false;
        tap.behind = false;
        tap.framesSinceSound = fftSize;   // the windows hold zeros
        ++traceRevision;
    }

    // The per-bin tables depend on the size, the rate and the tilt; they are
    // rebuilt in place (no allocation) when one of them changed, and the taps'
    // magnitudes are then analysed again.
    void SpectrumAnalyzer::refreshBinTables()
    {
        const auto rate = analysisRate();

        if (binTablesSize == fftSize && binTablesTilt == tiltIndex
            && loom3::compat::exactlyEqual (binTablesRate, rate))
            return;

        const auto tilt = (double) tableEntry (analyzerTiltsDbPerOctave, tiltIndex);
        const auto binWidth = rate / fftSize;
        const auto nyquist = rate * 0.5;

        firstBin = halfSize;
        lastBin = 0;

        for (int k = 1; k < halfSize; ++k)
        {
            const auto f = k * binWidth;
            binTiltDb[(std::size_t) k] = (float) (std::log2 (f / tiltPivotHz) * tilt);

            if (f < lowestDisplayHz || f > highestDisplayHz || f >= nyquist)
            {
                binPoint[(std::size_t) k] = -1;
                continue;
            }

            binPoint[(std::size_t) k] = juce::jlimit (0, numPoints - 1, (int) std::round (24.0 * std::log2 (f / lowestDisplayHz)));
            firstBin = std::min (firstBin, k);
            lastBin = std::max (lastBin, k);
        }

        binTablesSize = fftSize;
        binTablesTilt = tiltIndex;
        binTablesRate = rate;

        for (auto* tap : { &postTap, &preTap })
            tap->analysisStale = tap->hasData;
    }

    //==========================================================================
    void SpectrumAnalyzer::resized()
    {
        displayX.resize ((std::size_t) numPoints);

        const auto width = (double) std::max (getWidth(), 1);
        const auto span = std::log10 (highestDisplayHz) - std::log10 (lowestDisplayHz);

        for (int i = 0; i < numPoints; ++i)
            displayX[(std::size_t) i] = (float) ((std::log10 (displayFrequencies[(std::size_t) i]) - std::log10 (lowestDisplayHz))
                                                 / span * width);

        dirty.setSize (getWidth(), getHeight());
    }

    float SpectrumAnalyzer::dbToY (float db) const noexcept
    {
        const auto height = (float) getHeight();
        const auto t = juce::jlimit (0.0f, 1.0f, (db - floorDb) / (topDb - floorDb));
        return height + (2.0f - height) * t;
    }

    //==========================================================================
    void SpectrumAnalyzer::timerCallback()
    {
        dirty.clear();
        drainFifo (postTap);
        drainFifo (preTap);

        if (frozen || paused)
            return;

        refreshBinTables();

        // A drawn tap is analysed and its traces moved; a tap not drawn only
        // falls behind.
        auto moved = false;

        for (auto* tap : { &postTap, &preTap })
        {
            if (! isDrawn (*tap))
            {
                tap->behind = true;
                continue;
            }

            analyseIfStale (*tap);
            moved = updateTrace (*tap) || moved;
        }

        if (moved)
            commitTraces (true);
    }

    // The view draws the shown traces, never the ones the ticks keep moving:
    // a repaint for any other reason (the graph on top, the band panel) then
    // draws exactly what the rest of the view shows, and the strips repainted
    // here are all that differs between the old and the new picture.
    void SpectrumAnalyzer::commitTraces (bool repaintChanges)
    {
        dirty.clear();

        const auto showNewTraces = [this]
        {
            for (auto* tap : { &postTap, &preTap })
            {
                std::copy (tap->smoothedDb.begin(), tap->smoothedDb.end(), tap->shownDb.begin());
                std::copy (tap->peakDb.begin(), tap->peakDb.end(), tap->shownPeakDb.begin());
            }
        };

        if (! repaintChanges)
        {
            // The caller repaints the whole view.
            showNewTraces();
            ++traceRevision;
            return;
        }

        // Only the traces the view draws count: the main tap's trace and peak
        // trace, and the other tap's trace when both are shown.
        const auto& mainTap = mainTapIsPre ? preTap : postTap;
        const auto& otherTap = mainTapIsPre ? postTap : preTap;
        auto drawnChanged = markTraceChanges (mainTap.shownDb, mainTap.smoothedDb);
        drawnChanged = markTraceChanges (mainTap.shownPeakDb, mainTap.peakDb) || drawnChanged;

        if (showBoth)
            drawnChanged = markTraceChanges (otherTap.shownDb, otherTap.smoothedDb) || drawnChanged;

        showNewTraces();

        if (! drawnChanged)
            return;

        ++traceRevision;

        if (opacity > 0.0f)
        {
            dirty.repaint (*this);
            shapeTracesAhead();
        }
    }

    // The shapes of the new traces are made now, at the pixel scale of the
    // last paint, and rasterised on the raster thread while this one waits
    // for the repaint, which then only blends them (it rebuilds them itself
    // when anything else changed).
    void SpectrumAnalyzer::shapeTracesAhead()
    {
        if (builtTraces.pixelScale <= 0.0f)
            return;

        refreshShapes (builtTraces.pixelScale);

        for (auto* shape : { &fillShape, &glowShape, &lineShape, &peakShape, &secondaryShape })
            shape->rasteriseAhead();
    }

    // Segment i of a trace runs from point i to point i + 1 and takes its
    // shape from points i - 1 to i + 2; it never leaves the span of its two
    // ends (buildTracePoints).  Where a segment changed, the old and the new
    // segment are repainted with room for the widest stroke (the glow) and
    // its antialiasing; the fill under a trace changes only between the old
    // and the new trace.
    bool SpectrumAnalyzer::markTraceChanges (const std::vector<float>& shown, const std::vector<float>& now)
    {
        constexpr float pad = 4.0f;
        std::array<bool, (size_t) numPoints> changed {};
        auto any = false;

        for (size_t j = 0; j < (size_t) numPoints; ++j)
        {
            changed[j] = ! loom3::compat::exactlyEqual (shown[j], now[j]);
            any = any || changed[j];
        }

        if (! any || displayX.size() != (size_t) numPoints)
            return any;

        for (int i = 0; i < numPoints - 1; ++i)
        {
            const auto from = (size_t) juce::jmax (0, i - 1);
            const auto to = (size_t) juce::jmin (numPoints - 1, i + 2);

            if (std::none_of (changed.begin() + (std::ptrdiff_t) from, changed.begin() + (std::ptrdiff_t) to + 1, [] (bool c) { return c; }))
                continue;

            const auto y0 = dbToY (shown[(size_t) i]), y1 = dbToY (shown[(size_t) i + 1]);
            const auto n0 = dbToY (now[(size_t) i]), n1 = dbToY (now[(size_t) i + 1]);
            dirty.mark (displayX[(size_t) i] - pad, displayX[(size_t) i + 1] + pad,
                        juce::jmin (y0, y1, juce::jmin (n0, n1)) - pad,
                        juce::jmax (y0, y1, juce::jmax (n0, n1)) + pad);
        }

        return true;
    }

    void SpectrumAnalyzer::drainFifo (TapState& tap)
    {
        if (tap.source == nullptr)
            return;

        // The FIFO's own reader takes every published frame (it never holds
        // more than one FIFO's worth) and publishes the read index with an
        // atomic exchange.
        const auto n = tap.source->pull (drainLeft.data(), drainRight.data(), drainCapacity);

        if (n <= 0)
        {
            if (tap.emptyPolls < maxEmptyPolls)
                ++tap.emptyPolls;

            return;
        }

        tap.emptyPolls = 0;
        tap.hasData = true;
        tap.analysisStale = true;

        auto slide = [this, n] (std::vector<float>& windowSamples, const std::vector<float>& drained)
        {
            auto* dest = windowSamples.data();

            if (n >= fftSize)
            {
                std::memcpy (dest, drained.data() + (n - fftSize), sizeof (float) * (std::size_t) fftSize);
                return;
            }

            std::memmove (dest, dest + n, sizeof (float) * (std::size_t) (fftSize - n));
            std::memcpy (dest + (fftSize - n), drained.data(), sizeof (float) * (std::size_t) n);
        };

        slide (tap.windowLeft, drainLeft);
        slide (tap.windowRight, drainRight);

        // Anything but exact zeros (also a NaN) counts as sound.
        const auto isZero = [] (float v) { return loom3::compat::exactlyEqual (v, 0.0f); };
        const auto quiet = std::all_of (drainLeft.begin(), drainLeft.begin() + n, isZero)
                        && std::all_of (drainRight.begin(), drainRight.begin() + n, isZero);
        tap.framesSinceSound = quiet ? juce::jmin (tap.framesSinceSound + n, fftSize) : 0;
    }

    void SpectrumAnalyzer::analyseTap (TapState& tap)
    {
        // Windows of digital silence: every bin reads the lowest level, which
        // needs no transform.
        if (tap.framesSinceSound >= fftSize)
        {
            for (int k = 1; k < halfSize; ++k)
                tap.magnitudesDb[(std::size_t) k] = binTiltDb[(std::size_t) k] + lowestDb;

            tap.magnitudesDb[0] = floorDb;
            tap.analysisStale = false;
            return;
        }

        auto* input = fftInput.data();
        const auto* w = window.data();
        const auto* left = tap.windowLeft.data();
        const auto* right = tap.windowRight.data();

        for (int i = 0; i < fftSize; ++i)
            input[i] = { w[i] * left[i], w[i] * right[i] };

        fft->perform (input, fftOutput.data(), false);

        // m = max (|L|, |R|) * 2 / fftSize with |L| = sqrt (power) / 2, so
        // 20 log10 (m) = 10 log10 (power) - 20 log10 (fftSize).
        const auto* spectrum = fftOutput.data();
        const auto sizeDb = 20.0f * std::log10 ((float) fftSize);
        auto* magnitudes = tap.magnitudesDb.data();
        const auto* tilt = binTiltDb.data();

        for (int k = 1; k < halfSize; ++k)
        {
            const auto powers = stereoBinPowers (spectrum[k], spectrum[fftSize - k]);
            const auto power = std::max (powers.left, powers.right);
            auto db = power > 0.0f ? 10.0f * std::log10 (power) - sizeDb : lowestDb;

            if (! (db >= lowestDb))          // also a NaN from a broken input
                db = lowestDb;
            else if (db > highestDb)
                db = highestDb;

            magnitudes[k] = tilt[k] + db;
        }

        magnitudes[0] = floorDb;
        tap.analysisStale = false;
    }

    bool SpectrumAnalyzer::isDrawn (const TapState& tap) const noexcept
    {
        return showBoth || &tap == (mainTapIsPre ? &preTap : &postTap);
    }

    void SpectrumAnalyzer::catchUp (TapState& tap)
    {
        if (! tap.behind)
            return;

        tap.behind = false;
        refreshBinTables();
        analyseIfStale (tap);
        fillTargets (tap);

        for (auto* trace : { &tap.smoothedDb, &tap.peakDb, &tap.shownDb, &tap.shownPeakDb })
            std::copy (tap.pointsDb.begin(), tap.pointsDb.end(), trace->begin());

        ++traceRevision;
    }

    void SpectrumAnalyzer::catchUpDrawnTaps()
    {
        for (auto* tap : { &postTap, &preTap })
            if (isDrawn (*tap))
                catchUp (*tap);
    }

    bool SpectrumAnalyzer::isSilent (const TapState& tap) const noexcept
    {
        return tap.emptyPolls > silentAfterEmptyPolls;
    }

    // Only when the windows, the rate or the tilt changed since the last
    // analysis; and not while the tap is silent, when its magnitudes are not
    // used.
    void SpectrumAnalyzer::analyseIfStale (TapState& tap)
    {
        if (tap.hasData && tap.analysisStale && ! isSilent (tap))
            analyseTap (tap);
    }

    bool SpectrumAnalyzer::updateTrace (TapState& tap)
    {
        fillTargets (tap);

        const auto* points = tap.pointsDb.data();
        const auto rise = tableEntry (analyzerRiseCoefficients, speedIndex);
        const auto fall = tableEntry (analyzerFallCoefficients, speedIndex);
        auto* smoothed = tap.smoothedDb.data();
        auto* peaks = tap.peakDb.data();
        auto moved = false;

        for (int j = 0; j < numPoints; ++j)
        {
            const auto target = points[j];
            const auto before = smoothed[j];
            auto after = before + (target - before) * (target > before ? rise : fall);

            if (std::abs (target - after) < settleDb)
                after = target;

            const auto peak = std::max (after, peaks[j] - peakFallPerTickDb);

            moved = moved || std::abs (after - before) > settleDb || std::abs (peak - peaks[j]) > settleDb;
            smoothed[j] = after;
            peaks[j] = peak;
        }

        // A change too small to repaint for is not drawn either (the shown
        // traces stay); it adds up until a tick moves the trace far enough.
        return moved;
    }

    // This tick's target per display point; the floor everywhere while the
    // tap is silent or has had no samples.
    void SpectrumAnalyzer::fillTargets (TapState& tap)
    {
        const auto silent = isSilent (tap);
        auto* points = tap.pointsDb.data();
        auto* filled = tap.pointFilled.data();

        std::fill (tap.pointsDb.begin(), tap.pointsDb.end(), floorDb);
        std::fill (tap.pointFilled.begin(), tap.pointFilled.end(), (unsigned char) 0);

        if (! silent && tap.hasData && firstBin <= lastBin)
        {
            // Several bins on one point: the loudest wins.
            const auto* magnitudes = tap.magnitudesDb.data();
            const auto* pointOfBin = binPoint.data();

            for (int k = firstBin; k <= lastBin; ++k)
            {
                const auto p = pointOfBin[k];
                points[p] = std::max (points[p], magnitudes[k]);
                filled[p] = 1;
            }

            // Points between two filled ones (low down, where bins are sparser
            // than points) lie on the straight line between them; points
            // outside the filled span keep the floor.
            int previous = -1;

            for (int j = 0; j < numPoints; ++j)
            {
                if (filled[j] == 0)
                    continue;

                if (previous >= 0 && j - previous > 1)
                {
                    const auto from = points[previous];
                    const auto step = (points[j] - from) / (float) (j - previous);

                    for (int i = previous + 1; i < j; ++i)
                        points[i] = from + step * (float) (i - previous);
                }

                previous = j;
            }
        }
    }

    //==========================================================================
    void SpectrumAnalyzer::paint (juce::Graphics& g)
    {
        if (getWidth() <= 1 || getHeight() <= 0 || (int) displayX.size() != numPoints || opacity <= 0.0f)
            return;

        if (paintedRevision != traceRevision)
        {
            paintedRevision = traceRevision;
            ++traceFramesPainted;
        }

        refreshShapes (g.getInternalContext().getPhysicalPixelScaleFactor());

        if (showBoth)
            paintTrace (g, TraceStyle::secondary, opacity);

        paintTrace (g, TraceStyle::main, mainTapIsPre ? opacity * 0.75f : opacity);
    }

    bool SpectrumAnalyzer::TraceKey::operator== (const TraceKey& other) const noexcept
    {
        return traceRevision == other.traceRevision && width == other.width && height == other.height
            && loom3::compat::exactlyEqual (topDb, other.topDb) && loom3::compat::exactlyEqual (floorDb, other.floorDb)
            && loom3::compat::exactlyEqual (pixelScale, other.pixelScale)
            && mainTapIsPre == other.mainTapIsPre && showBoth == other.showBoth;
    }

    // The main tap's trace, its fill down to the bottom edge and its peak
    // trace, the other tap's trace when both are shown, all from the shown
    // traces.  Every stroke has round joints and ends.  They are rebuilt only
    // when what they depend on changed: the repaints of the other rectangles
    // of the same frame, and those caused by the views on top, reuse them and
    // their rasterisations.
    void SpectrumAnalyzer::refreshShapes (float pixelScale)
    {
        const TraceKey key { traceRevision, getWidth(), getHeight(), topDb, floorDb, pixelScale, mainTapIsPre, showBoth };

        if (key == builtTraces)
            return;

        const auto& mainTap = mainTapIsPre ? preTap : postTap;
        const auto& otherTap = mainTapIsPre ? postTap : preTap;

        buildTracePoints (tracePoints, mainTap.shownDb, pixelScale);
        buildTracePoints (peakPoints, mainTap.shownPeakDb, pixelScale);
        fillShape.setArea (tracePoints, (float) getHeight());
        glowShape.setStroke (tracePoints, 3.6f, true);
        lineShape.setStroke (tracePoints, 1.3f, true);
        peakShape.setStroke (peakPoints, 1.0f, true);
        secondaryShape.clear();

        if (showBoth)
        {
            buildTracePoints (secondaryPoints, otherTap.shownDb, pixelScale);
            secondaryShape.setStroke (secondaryPoints, 1.0f, true);
        }

        builtTraces = key;
    }

    void SpectrumAnalyzer::paintTrace (juce::Graphics& g, TraceStyle style, float alpha)
    {
        if (style == TraceStyle::secondary)
        {
            g.setColour (analyzerPreLine.withAlpha (alpha * 0.34f));
            secondaryShape.fill (g);
            return;
        }

        const auto height = (float) getHeight();
        juce::ColourGradient fill (analyzerFillFloor.withAlpha (alpha * 0.06f), 0.0f, height,
                                   theme::spectrumBlue.withAlpha (alpha * 0.32f), 0.0f, 2.0f, false);
        fill.addColour (0.4, analyzerFillMid.withAlpha (alpha * 0.14f));
        fill.addColour (0.74, analyzerFillMid.brighter (0.22f).withAlpha (alpha * 0.22f));
        g.setGradientFill (fill);
        fillShape.fill (g);

        g.setColour (analyzerGlow.withAlpha (alpha * 0.07f));
        glowShape.fill (g);
        g.setColour ((mainTapIsPre ? analyzerPreLine : analyzerPostLine).withAlpha (alpha * 0.52f));
        lineShape.fill (g);
        g.setColour (theme::spectrumPale.withAlpha (alpha * 0.22f));
        peakShape.fill (g);
    }

    // A Catmull-Rom spline through the 279 points, as cubic segments, drawn
    // as the polyline that follows it within a fraction of a pixel.  Each
    // segment's control points are kept within the levels of the two points
    // it joins, so the drawn trace never rises above (or dips below) what was
    // measured: next to a lone spike a plain spline overshoots by several dB.
    // Where the control points already lie within them the spline is
    // unchanged.
    void SpectrumAnalyzer::buildTracePoints (std::vector<juce::Point<float>>& points, const std::vector<float>& values,
                                             float pixelScale)
    {
        points.clear();

        if ((int) values.size() < numPoints || (int) displayX.size() < numPoints)
            return;

        auto point = [this, &values] (int i)
        {
            return juce::Point<float> { displayX[(std::size_t) i], dbToY (values[(std::size_t) i]) };
        };

        auto before = point (0);
        auto current = before;
        auto next = point (1);
        const auto start = current;
        traceSegments.clear();

        for (int i = 0; i < numPoints - 1; ++i)
        {
            const auto after = point (std::min (i + 2, numPoints - 1));
            auto control1 = current + (next - before) / 6.0f;
            auto control2 = next - (after - current) / 6.0f;
            const auto lowest = juce::jmin (current.y, next.y);
            const auto highest = juce::jmax (current.y, next.y);
            control1.y = juce::jlimit (lowest, highest, control1.y);
            control2.y = juce::jlimit (lowest, highest, control2.y);
            traceSegments.push_back ({ control1, control2, next });
            before = current;
            current = next;
            next = after;
        }

        loom3::ui::CurveRaster::flatten (start, traceSegments, pixelScale, points);
    }
}
