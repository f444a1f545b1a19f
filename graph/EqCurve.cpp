/*
 * Reads band and global values from the parameter table's atomic pointers and turns them into what
 * the EQ graph draws, where it draws it and what it repaints. Band values pass through
 * readBandValue, which swaps a non-finite value for that parameter's default, and readBandState
 * bundles them into one comparable snapshot. The geometry helpers take a snapshot and a selection,
 * so positions can be worked out for the scene already shown or for the values as they are now.
 * The constructor caches parameter pointers and defaults and starts the 16 ms timer. Each tick
 * refreshes the snapshots and compares the resulting scene with the shown one to choose a strip
 * repaint or a whole repaint, and resized rebuilds the per-column frequency table the response
 * caches are sized from.
 */
#include "graph/EqCurve.h"

#include "graph/BandValueBubble.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/KeyNames.h"
#include "toolkit/Utf8Text.h"

#include <cmath>

namespace zentrel::ui
{
    namespace
    {
        // Axis limits shared by frequencyToX, xToFrequency and the column table built in resized.
        constexpr double minAxisHz = 10.0;
        constexpr double maxAxisHz = 30000.0;

        // Precomputed once, so the per-column mapping only scales and offsets; the span is about
        // 3.477 decades (log10 30000 minus 1).
        const double logMinAxisHz = std::log10 (minAxisHz);
        const double logAxisSpan = std::log10 (maxAxisHz) - std::log10 (minAxisHz);

        // Reads through readUiValue with 0.0f as its fallback.
        float loadValue (UiParameterTable::ValuePointer pointer) noexcept
        {
            return readUiValue (pointer, 0.0f);
        }

        // Truncates toward zero, then clamps: for a highest of 5, 7.9 gives 7 and then 5, and -0.3
        // gives 0.
        int clampedIndex (float value, int highest) noexcept
        {
            return juce::jlimit (0, highest, truncateRawValue (value));
        }

        // round (v * 20) / 20 with halves away from zero (std::round).
        float roundToTwentieth (float value) noexcept
        {
            // Works in double before narrowing, so 1.234 becomes 24.68, rounds to 25 and comes
            // back as 1.25.
            return (float) (std::round ((double) value * 20.0) / 20.0);
        }
    }

    //==========================================================================
    int truncateRawValue (float value) noexcept
    {
        // Converting NaN or infinity to int is undefined in C++, so those read as 0 before the
        // cast.
        if (! std::isfinite (value))
            return 0;

        // Clamping to ±1e6 keeps the cast inside int range; the cast itself truncates toward zero,
        // so -2.7 gives -2.
        return (int) juce::jlimit (-1.0e6f, 1.0e6f, value);
    }

    bool isBandActive (const UiParameterTable& table, int band) noexcept
    {
        // Flags are stored as floats, and anything above 0.5 counts as on.
        return loadValue (table.band (band, bandActive)) > 0.5f;
    }

    bool isBandDynamic (const UiParameterTable& table, int band) noexcept
    {
        return loadValue (table.band (band, bandDyn)) > 0.5f;
    }

    int getBandType (const UiParameterTable& table, int band) noexcept
    {
        // Shape index limited to 0..5, whatever raw value is stored.
        return clampedIndex (loadValue (table.band (band, bandType)), 5);
    }

    int getBandChannel (const UiParameterTable& table, int band) noexcept
    {
        // Placement index limited to 0..4.
        return clampedIndex (loadValue (table.band (band, bandChannel)), 4);
    }

    int countActiveBandsBefore (const UiParameterTable& table, int n) noexcept
    {
        int count = 0;

        // Capping n at kNumBands keeps the loop in range, and an n of zero or less counts nothing;
        // with bands 0 and 2 active, n = 3 gives 2.
        for (int band = 0; band < juce::jmin (n, kNumBands); ++band)
            if (isBandActive (table, band))
                ++count;

        return count;
    }

    int findFreeBandSlot (const UiParameterTable& table) noexcept
    {
        // Returns the lowest-numbered inactive band, so new bands fill gaps before higher slots.
        for (int band = 0; band < kNumBands; ++band)
            if (! isBandActive (table, band))
                return band;

        return -1;
    }

    //==========================================================================
    bool EqCurve::BandDisplayState::operator== (const BandDisplayState& other) const noexcept
    {
        using loom3::compat::exactlyEqual;

        // Floats are compared exactly, so any change in a value, however small, makes the states
        // differ and reaches refreshBandStates as a change.
        return active == other.active && on == other.on && type == other.type
            && exactlyEqual (freq, other.freq) && exactlyEqual (gain, other.gain)
            && exactlyEqual (q, other.q) && slope == other.slope && channel == other.channel
            && dynamic == other.dynamic && exactlyEqual (dynamicGain, other.dynamicGain);
    }

    //==========================================================================
    EqCurve::EqCurve (juce::AudioProcessorValueTreeState& state, const UiParameterTable& table,
                      juce::UndoManager& undo, double rate)
        : parameterState (state),
          parameterTable (table),
          undoManager (undo),
          sampleRate (rate > 0.0 ? rate : 48000.0)
    {
        // Not opaque, so whatever lies beneath the graph shows between the curves.
        setOpaque (false);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (true);

        setTooltip (loom3::ui::keys::withPlatformModifierNames (loom3::ui::utf8 (
            "EQ GRAPH \xe2\x80\x94 double-click empty adds a band (hold to drag it; Alt = dynamic), "
            "double-click a node types exact values; drag = freq/gain, Shift locks gain, "
            "Alt+Shift locks freq, Cmd = fine; wheel = Q, Cmd+wheel = gain, Alt+wheel = dyn range; "
            "Alt-click bypasses; right-click for options; ? = shortcuts")));

        // Builds each band's parameter ID from the band number and a suffix; a missing parameter
        // comes back as null.
        const auto findParameter = [this] (int band, const char* suffix)
        {
            return parameterState.getParameter (makeBandParameterId (band, suffix));
        };

        // Caches the four parameters that drags and the wheel set directly, and each column's
        // default in plain units (the normalised default run through convertFrom0to1); a column
        // with no parameter keeps a default of 0.
        for (int band = 0; band < kNumBands; ++band)
        {
            auto& set = bandParameters[(size_t) band];
            set.freq = findParameter (band, "freq");
            set.gain = findParameter (band, "gain");
            set.q = findParameter (band, "q");
            set.dynRange = findParameter (band, "dynRange");

            for (int column = 0; column < kNumBandParameters; ++column)
                if (auto* parameter = findParameter (band, bandParameterSuffixes[(size_t) column]))
                    parameterDefaults[(size_t) band][(size_t) column] =
                        parameter->convertFrom0to1 (parameter->getDefaultValue());
        }

        // Fallback readGlobalFlag uses when the bypass value is not finite.
        if (auto* parameter = parameterState.getParameter (ParameterIds::bypass))
            bypassDefault = parameter->convertFrom0to1 (parameter->getDefaultValue());

        if (auto* parameter = parameterState.getParameter (ParameterIds::propQ))
            propQDefault = parameter->convertFrom0to1 (parameter->getDefaultValue());

        // The coalescer may outlive the graph, so the callback checks the SafePointer first; each
        // wheel run then opens one undo transaction under pendingTransactionName.
        juce::Component::SafePointer<EqCurve> safeThis (this);
        wheelCoalescer.setOnGestureStart ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->undoManager.beginNewTransaction (safeThis->pendingTransactionName);
        });

        // Polls the table about 60 times a second.
        startTimer (16);
    }

    //==========================================================================
    void EqCurve::setCurveOpacity (float opacity)
    {
        // Opacity is clamped to 0..1, and a value approximately equal to the current one skips the
        // repaint.
        const auto a = juce::jlimit (0.0f, 1.0f, opacity);

        if (loom3::compat::approximatelyEqual (a, curveOpacity))
            return;

        curveOpacity = a;
        repaint();
    }

    void EqCurve::setDisplayRange (float rangeDb)
    {
        // The gain axis spans ±range, kept to 1..60 dB.
        const auto r = juce::jlimit (1.0f, 60.0f, rangeDb);

        if (loom3::compat::approximatelyEqual (r, displayRangeDb))
            return;

        displayRangeDb = r;
        repaint();
    }

    void EqCurve::setSampleRate (double newSampleRate)
    {
        // Written as a negated comparison so NaN is rejected along with zero and negative rates.
        if (! (newSampleRate > 0.0) || loom3::compat::exactlyEqual (newSampleRate, sampleRate))
            return;

        sampleRate = newSampleRate;
        repaint();
    }

    void EqCurve::setSelectedBand (int band)
    {
        // Any negative value means no selection (-1), and values past the last band clamp to
        // kNumBands - 1.
        const auto b = band < 0 ? -1 : juce::jmin (band, kNumBands - 1);

        if (b == selectedBand)
            return;

        selectedBand = b;
        repaint();
    }

    //==========================================================================
    float EqCurve::readBandValue (int band, BandParameterIndex index) const noexcept
    {
        // Out-of-range bands are clamped rather than rejected, so a caller never indexes outside
        // the tables.
        band = juce::jlimit (0, kNumBands - 1, band);
        const auto* pointer = parameterTable.band (band, index);

        // A missing pointer reads as 0, not as the stored default.
        if (pointer == nullptr)
            return 0.0f;

        const auto value = pointer->load (std::memory_order_relaxed);
        // Only a non-finite value is replaced, by the default cached in the constructor for this
        // band and column.
        return std::isfinite (value) ? value : parameterDefaults[(size_t) band][(size_t) index];
    }

    EqCurve::BandDisplayState EqCurve::readBandState (int band) const
    {
        band = juce::jlimit (0, kNumBands - 1, band);

        BandDisplayState s;
        s.active = readBandValue (band, bandActive) > 0.5f;
        s.on = readBandValue (band, bandOn) > 0.5f;
        s.type = clampedIndex (readBandValue (band, bandType), 5);
        s.freq = (double) readBandValue (band, bandFreq);
        s.gain = readBandValue (band, bandGain);
        s.q = readBandValue (band, bandQ);
        s.slope = truncateRawValue (readBandValue (band, bandSlope));
        s.channel = clampedIndex (readBandValue (band, bandChannel), 4);
        s.dynamic = readBandValue (band, bandDyn) > 0.5f;
        // The dynamic gain stays 0 unless the band is dynamic and dynamicGainForBand is set.
        s.dynamicGain = 0.0f;

        if (s.dynamic && dynamicGainForBand)
        {
            const auto live = dynamicGainForBand (band);
            // Because states are compared exactly, rounding to 0.05 dB makes the live gain change
            // the state only in those steps; a non-finite gain reads as 0.
            s.dynamicGain = std::isfinite (live) ? roundToTwentieth (live) : 0.0f;
        }

        return s;
    }

    double EqCurve::axisFrequency (double hz) const noexcept
    {
        // Keeps the frequency between 10 Hz and 95 % of Nyquist; at 48 kHz the ceiling is 22800
        // Hz, and 5 Hz becomes 10.
        return juce::jmin (juce::jmax (hz, minAxisHz), 0.95 * sampleRate / 2.0);
    }

    double EqCurve::getBandFrequency (int band) const
    {
        return axisFrequency ((double) readBandValue (band, bandFreq));
    }

    float EqCurve::gainToY (float gainDb, juce::Rectangle<float> area) const noexcept
    {
        // 0 dB sits at mid-height and +range at the top; with an 18 dB range and a 200 px area at
        // y 0, +9 dB maps to 50.
        return (0.5f - gainDb / displayRangeDb * 0.5f) * area.getHeight() + area.getY();
    }

    float EqCurve::yToGain (float y, juce::Rectangle<float> area) const noexcept
    {
        // Inverse of gainToY: y 50 in that same area gives (0.5 - 0.25) * 2 * 18 = 9 dB.
        return (0.5f - (y - area.getY()) / area.getHeight()) * 2.0f * displayRangeDb;
    }

    float EqCurve::frequencyToX (double hz, juce::Rectangle<float> area) noexcept
    {
        // Logarithmic: 1 kHz lands at (3 - 1) / 3.477, about 57.5 % of the width.
        return (float) ((std::log10 (hz) - logMinAxisHz) / logAxisSpan * area.getWidth() + area.getX());
    }

    double EqCurve::xToFrequency (float x, juce::Rectangle<float> area) noexcept
    {
        return std::pow (10.0, (double) (x - area.getX()) / area.getWidth() * logAxisSpan + logMinAxisHz);
    }

    float EqCurve::getInterfaceScale() const noexcept
    {
        // A 1200 px wide graph gives 1.25; anything narrower than 960 px stays at 1.
        return juce::jlimit (1.0f, 1.75f, (float) getWidth() / 960.0f);
    }

    float EqCurve::getNodeRadius (int band) const noexcept
    {
        return nodeRadiusOf (band == selectedBand, getInterfaceScale());
    }

    //==========================================================================
    juce::Point<float> EqCurve::getNodeCentre (int band) const
    {
        // Uses the values as they are now, not the scene last shown.
        return nodeCentreFor (readBandState (band));
    }

    juce::Point<float> EqCurve::nodeCentreFor (const BandDisplayState& state) const
    {
        const auto bounds = getLocalBounds().toFloat();
        const auto frequency = axisFrequency (state.freq);
        // The dynamic gain moves only the height, so a dynamic node rides its live gain at its
        // stored frequency.
        return { frequencyToX (frequency, bounds),
                 gainToY (state.gain + (state.dynamic ? state.dynamicGain : 0.0f), bounds) };
    }

    juce::Point<float> EqCurve::getStaticNodeCentre (int band) const
    {
        const auto bounds = getLocalBounds().toFloat();
        // Stored gain with no dynamic part; only the frequency is clamped to the axis.
        return { frequencyToX (getBandFrequency (band), bounds),
                 gainToY (readBandValue (band, bandGain), bounds) };
    }

    juce::Point<float> EqCurve::getNodePosition (int band) const
    {
        return nodePositionFor (band, readBandState (band), selectedBand);
    }

    juce::Point<float> EqCurve::nodePositionFor (int band, const BandDisplayState& state, int selectedIndex) const
    {
        const auto c = nodeCentreFor (state);
        const auto s = getInterfaceScale();
        // The margin is the radius plus 3 px scaled: 8.5 px for an unselected node at scale 1, the
        // distance the node is kept from every edge.
        const auto m = nodeRadiusOf (band == selectedIndex, s) + 3.0f * s;
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();

        // The lower bound wins when the component is too small for the range.
        return { juce::jmax (m, juce::jmin (c.x, w - m)),
                 juce::jmax (m, juce::jmin (c.y, h - m)) };
    }

    juce::Rectangle<float> EqCurve::getNodeBadgeBounds (int band) const
    {
        return badgeBoundsFor (band, readBandState (band), selectedBand);
    }

    juce::Rectangle<float> EqCurve::badgeBoundsFor (int band, const BandDisplayState& state, int selectedIndex) const
    {
        // Only a dynamic band or one with a non-zero channel gets a badge; otherwise the result is
        // an empty rectangle.
        if (! state.dynamic && state.channel == 0)
            return {};

        const auto s = getInterfaceScale();
        const auto p = nodePositionFor (band, state, selectedIndex);
        const auto r = nodeRadiusOf (band == selectedIndex, s);
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();

        auto x = p.x - 12.0f * s;
        // The left-edge test comes first, so a graph narrower than the badge still puts it at x 2.
        x = x < 2.0f ? 2.0f : juce::jmin (x, w - 24.0f * s - 2.0f);

        auto y = p.y + r + 3.5f * s;

        // Moves the badge above the node when below it would pass h - s.
        if (y + 9.0f * s > h - s)
            y = p.y - r - 12.5f * s;

        return { x, y, 24.0f * s, 9.0f * s };
    }

    juce::Rectangle<float> EqCurve::getNodeLabelBounds (int band) const
    {
        return labelBoundsFor (band, readBandState (band), selectedBand);
    }

    juce::Rectangle<float> EqCurve::labelBoundsFor (int band, const BandDisplayState& state, int selectedIndex) const
    {
        const auto s = getInterfaceScale();
        const auto w = 96.0f * s;
        const auto p = nodePositionFor (band, state, selectedIndex);
        const auto b = badgeBoundsFor (band, state, selectedIndex);
        // Checks whether badgeBoundsFor flipped the badge above the node, so the label can clear
        // it.
        const auto badgeAbove = ! b.isEmpty() && b.getCentreY() < p.y;

        // The label sits 23.5 px (scaled) above the node, or 34.5 px when the badge is above too.
        auto y = p.y - ((badgeAbove ? 27.0f : 16.0f) + 7.5f) * s;

        if (y < 3.0f * s)
            y = p.y + ((b.isEmpty() ? 4.0f : 15.0f) + 7.5f) * s;

        auto x = p.x - w / 2.0f;
        // Centred on the node and held 2 px inside both sides, with the left edge taking priority.
        x = x < 2.0f ? 2.0f : juce::jmin (x, (float) getWidth() - w - 2.0f);

        return { x, y, w, 12.0f * s };
    }

    juce::Rectangle<float> EqCurve::nodeAreaFor (int band, const BandDisplayState& state, int selectedIndex) const
    {
        // The widest glow (a selected node's) with room for its antialiasing.
        const auto s = getInterfaceScale();
        const auto p = nodePositionFor (band, state, selectedIndex);
        // A square 34 px (scaled) across, centred on the node's position.
        auto area = juce::Rectangle<float> (34.0f * s, 34.0f * s).withCentre (p);
        area = area.getUnion (badgeBoundsFor (band, state, selectedIndex));

        if (band == selectedIndex)
            area = area.getUnion (labelBoundsFor (band, state, selectedIndex));

        // A 2 px margin added around the whole area.
        return area.expanded (2.0f);
    }

    int EqCurve::hitTestNode (juce::Point<float> p) const
    {
        const auto s = getInterfaceScale();
        // Picks up nodes within 16 px (scaled), compared as squared distances to avoid square
        // roots.
        auto r2 = (16.0f * s) * (16.0f * s);
        int best = -1;

        // The selected band is tried first with 1.6 times the squared radius, about 20.2 px at
        // scale 1; if it is caught, its distance becomes the one others must beat.
        if (selectedBand >= 0 && isBandActive (parameterTable, selectedBand))
        {
            const auto d2 = p.getDistanceSquaredFrom (getNodePosition (selectedBand));

            if (d2 <= 1.6f * r2)
            {
                best = selectedBand;
                r2 = d2;
            }
        }

        for (int band = 0; band < kNumBands; ++band)
        {
            if (! isBandActive (parameterTable, band))
                continue;

            const auto d2 = p.getDistanceSquaredFrom (getNodePosition (band));

            // The strict less-than means a tie keeps the earlier candidate, and the selected node
            // is not displaced by itself when the loop reaches it again; e.g. selected at 18 px,
            // another at 12 px: the other wins.
            if (d2 < r2)
            {
                best = band;
                r2 = d2;
            }
        }

        return best;
    }

    //==========================================================================
    bool EqCurve::readGlobalFlag (UiGlobalIndex index, float fallback) const noexcept
    {
        const auto* pointer = parameterTable.global (index);

        // A missing pointer reads as off, without using the fallback.
        if (pointer == nullptr)
            return false;

        const auto value = pointer->load (std::memory_order_relaxed);
        // A non-finite value is replaced by the fallback before the 0.5 threshold.
        return (std::isfinite (value) ? value : fallback) > 0.5f;
    }

    bool EqCurve::refreshBandStates()
    {
        // Stores each band's fresh snapshot and returns whether any band, bypass or the selection
        // changed; lastSelectionSeen starts at -2, so the first call always reports a change.
        bool changed = false;

        for (int band = 0; band < kNumBands; ++band)
        {
            const auto s = readBandState (band);

            if (s != bandStates[(size_t) band])
            {
                bandStates[(size_t) band] = s;
                changed = true;
            }
        }

        const auto bypass = readGlobalFlag (uiGlobalBypass, bypassDefault);

        if (bypass != lastBypassSeen)
        {
            lastBypassSeen = bypass;
            changed = true;
        }

        if (selectedBand != lastSelectionSeen)
        {
            lastSelectionSeen = selectedBand;
            changed = true;
        }

        return changed;
    }

    void EqCurve::timerCallback()
    {
        // Cleared at the start of every tick, so getLastRepaint shows only this tick's request.
        changes.clear();
        // States are followed even while paused or before anything is shown; the boolean result is
        // not used here, because the scenes are compared instead.
        refreshBandStates();

        if (! hasShownScene || paused)
            return;

        // What the timer saw against what the graph shows.
        const auto next = sceneOf (bandStates, lastBypassSeen);

        if (next == shown)
            return;

        // Band values alone: show them, and repaint the strips they changed.
        // Anything more (a band added, a shape, bypass, the selection): the
        // whole graph, which shows the newest values when it paints.
        if (next.differsBeyondBandValues (shown))
        {
            // Marks everything, so getLastRepaint reports the whole graph for this tick.
            changes.markAll();
            repaint();
            return;
        }

        // showScene makes next the shown scene and marks only the strips whose pixels changed, and
        // only those are repainted.
        showScene (next, &changes);
        changes.repaint (*this);

        // The shapes that moved are rasterised on the raster thread while
        // this one waits for the repaint.
        for (auto& shapes : bandShapes)
            for (auto* shape : { &shapes.fillShape, &shapes.lineShape, &shapes.staticShape })
                shape->rasteriseAhead();

        for (auto* shape : { &summedFillShape, &summedGlowShape, &summedHaloShape, &summedLineShape })
            shape->rasteriseAhead();
    }

    void EqCurve::setPaused (bool shouldPause)
    {
        // Repeating the current setting does nothing; resuming repaints the whole graph, since
        // ticks repainted nothing while paused.
        if (paused == shouldPause)
            return;

        paused = shouldPause;

        if (! paused)
            repaint();
    }

    void EqCurve::resized()
    {
        const auto w = (float) getWidth();

        // The table is rebuilt only when the width really changes; height changes keep it.
        if (! loom3::compat::exactlyEqual (w, lastWidth))
        {
            lastWidth = w;

            if (w > 1.0f)
            {
                // One entry per pixel column plus the right edge: a 960 px width gives 961
                // entries, from 10 Hz at column 0 to 30 kHz at column 960.
                const auto count = (size_t) std::ceil (w) + 1;
                frequencies.resize (count);

                for (size_t i = 0; i < count; ++i)
                    frequencies[i] = std::pow (10.0, (double) i / (double) w * logAxisSpan + logMinAxisHz);
            }
            else
            {
                // A width of 1 px or less leaves no columns, so the caches below shrink to empty.
                frequencies.clear();
            }

            // Each band's response caches are resized to one value per column, matching the table.
            for (auto& cache : liveResponses)
                cache.resize (frequencies.size());

            for (auto& cache : staticResponses)
                cache.resize (frequencies.size());

            // Invalidated because the columns it was built for have changed.
            columnTrig.invalidate();
        }

        // Runs on every resize: the summed curve follows the column count, the dirty strips follow
        // the current size, and any interaction is cancelled because node positions depend on the
        // size.
        summedDb.resize (frequencies.size());
        changes.setSize (getWidth(), getHeight());
        cancelInteraction();
    }
}
