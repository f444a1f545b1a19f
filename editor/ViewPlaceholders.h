#pragma once

// Stand-ins for the editor's four child views while they are being written.
// Each block below has the real view's name, constructor and the members the
// editor uses, and nothing more: it draws a plain surface and records what the
// editor hands it (the editor's tests read those records).
//
// Landing a real view: delete its block here, include its header in
// editor/PluginEditor.h, and keep the names the editor calls.  When the last
// block is gone, delete this file.

#include "core/AnalyserFifo.h"
#include "core/PluginProcessor.h"
#include "editor/UiParameterTable.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace zentrel::ui
{
    //==========================================================================
    // ---- Toolbar (placeholder; the real one: editor/Toolbar.h) --------------
    class Toolbar : public juce::Component
    {
    public:
        Toolbar (ZentrelAudioProcessor&, juce::AudioProcessorValueTreeState&, const UiParameterTable&) {}

        std::function<void()> onStateReplaced;
        std::function<void()> onDisplaySettingsChanged;
        std::function<void (juce::PopupMenu&)> onBuildOptionsMenu;

        void setScale (float s)
        {
            s = juce::jmax (s, 0.05f);
            if (! loom3::compat::approximatelyEqual (s, scale))
            {
                scale = s;
                repaint();
            }
        }

        float getScale() const noexcept { return scale; }

        void refreshPresetLabel() { ++presetLabelRefreshes; }
        void refreshSlotSelector() { ++slotSelectorRefreshes; }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (theme::popupBackground);
            g.setColour (theme::outline.withAlpha ((juce::uint8) 128));
            g.fillRect (0, getHeight() - 1, getWidth(), 1);
        }

        float scale = 1.0f;
        int presetLabelRefreshes = 0;
        int slotSelectorRefreshes = 0;
    };
    // ---- end Toolbar ---------------------------------------------------------

    //==========================================================================
    // ---- SpectrumAnalyzer (placeholder; the real one: graph/SpectrumAnalyzer.h)
    class SpectrumAnalyzer : public juce::Component
    {
    public:
        struct TapState
        {
            AnalyserFifo* source = nullptr;
        };

        SpectrumAnalyzer (AnalyserFifo* postFifo, AnalyserFifo* preFifo, double rate)
            : sampleRate (rate > 0.0 ? rate : 48000.0)
        {
            postTap.source = postFifo;
            preTap.source = preFifo;
            setInterceptsMouseClicks (false, false);
        }

        void setRange (int index)                { rangeIndex = juce::jlimit (0, 2, index); }
        void setTilt (int index)                 { tiltIndex = juce::jlimit (0, 3, index); }
        void setSpeed (int index)                { speedIndex = juce::jlimit (0, 2, index); }
        void setResolution (int index)           { resolutionIndex = juce::jlimit (0, 2, index); }
        void setOpacity (float newOpacity)       { opacity = juce::jlimit (0.0f, 1.0f, newOpacity); }
        void setMainTapIsPre (bool isPre)        { mainTapIsPre = isPre; }
        void setShowBoth (bool shouldShowBoth)   { showBoth = shouldShowBoth; }
        void setFrozen (bool shouldFreeze)       { frozen = shouldFreeze; }

        int getRangeIndex() const noexcept        { return rangeIndex; }
        int getTiltIndex() const noexcept         { return tiltIndex; }
        int getSpeedIndex() const noexcept        { return speedIndex; }
        int getResolutionIndex() const noexcept   { return resolutionIndex; }
        float getOpacity() const noexcept         { return opacity; }
        bool isMainTapPre() const noexcept        { return mainTapIsPre; }
        bool isShowingBoth() const noexcept       { return showBoth; }
        bool isFrozen() const noexcept            { return frozen; }

        const TapState& getPostTap() const noexcept { return postTap; }
        const TapState& getPreTap() const noexcept  { return preTap; }

        // The rate of the samples in the FIFOs; the editor keeps it equal to
        // the host rate.
        double sampleRate;

    private:
        TapState postTap, preTap;
        int rangeIndex = 1, tiltIndex = 2, speedIndex = 1, resolutionIndex = 1;
        bool showBoth = false, frozen = false, mainTapIsPre = false;
        float opacity = 1.0f;
    };
    // ---- end SpectrumAnalyzer ------------------------------------------------

    //==========================================================================
    // ---- EqCurve (placeholder; the real one: graph/EqCurve.h) ---------------
    class EqCurve : public juce::Component
    {
    public:
        EqCurve (juce::AudioProcessorValueTreeState&, const UiParameterTable& table, juce::UndoManager&, double rate)
            : parameterTable (table), sampleRate (rate > 0.0 ? rate : 48000.0)
        {
        }

        std::function<void (int band)> onBandSelected;
        std::function<void (int band)> onBandRemoved;
        std::function<float (int band)> dynamicGainForBand;

        void setCurveOpacity (float a) { curveOpacity = juce::jlimit (0.0f, 1.0f, a); }
        float getCurveOpacity() const noexcept { return curveOpacity; }

        void setDisplayRange (float rangeDb)
        {
            rangeDb = juce::jlimit (1.0f, 60.0f, rangeDb);
            if (! loom3::compat::approximatelyEqual (rangeDb, displayRangeDb))
            {
                displayRangeDb = rangeDb;
                repaint();
            }
        }

        void setSampleRate (double rate)
        {
            if (rate > 0.0 && ! loom3::compat::exactlyEqual (rate, sampleRate))
            {
                sampleRate = rate;
                repaint();
            }
        }

        void setSelectedBand (int band)
        {
            band = juce::jlimit (-1, 23, band);
            if (band != selectedBand)
            {
                selectedBand = band;
                repaint();
            }
        }

        void cancelInteraction() { ++cancelledInteractions; }

        float getDisplayRange() const noexcept { return displayRangeDb; }
        int getSelectedBand() const noexcept { return selectedBand; }
        double getSampleRate() const noexcept { return sampleRate; }

        // The band's node: its frequency on a log axis 10 Hz..30 kHz, its gain
        // on ±range.
        juce::Point<float> getNodePosition (int band) const
        {
            const auto freq = readUiValue (parameterTable.band (band, bandFreq), 1000.0f);
            const auto gain = readUiValue (parameterTable.band (band, bandGain));
            const auto w = (float) getWidth(), h = (float) getHeight();
            const auto x = std::log (juce::jmax (freq, 10.0f) / 10.0f) / std::log (3000.0f) * w;
            const auto y = (0.5f - gain / displayRangeDb * 0.5f) * h;
            return { juce::jlimit (0.0f, juce::jmax (0.0f, w), x), juce::jlimit (0.0f, juce::jmax (0.0f, h), y) };
        }

        const UiParameterTable& parameterTable;
        double sampleRate;
        float displayRangeDb = 18.0f;
        float curveOpacity = 1.0f;
        int selectedBand = -1;
        int cancelledInteractions = 0;
    };
    // ---- end EqCurve ---------------------------------------------------------

    //==========================================================================
    // ---- ControlBar (placeholder; the real one: editor/ControlBar.h) --------
    class ControlBar : public juce::Component,
                       private juce::Timer
    {
    public:
        ControlBar (juce::AudioProcessorValueTreeState&, UiParameterTable&, juce::UndoManager*)
        {
            setSelectedBand (-1);
            startTimer (66);
        }

        ~ControlBar() override { stopTimer(); }

        std::function<void()> onLayoutChanged;
        std::function<void()> onCloseRequested;
        std::function<void()> onRelayoutRequest;
        std::function<void (juce::Point<int>)> onPlateMoved;
        std::function<void()> onPlateUnpinned;
        std::function<void (int)> onSoloChanged;
        std::function<int()> getSoloBand;

        void setSelectedBand (int newBand)
        {
            band = juce::jlimit (-1, 23, newBand);
            repaint();
            if (onLayoutChanged)
                onLayoutChanged();
        }

        int getSelectedBand() const noexcept { return band; }

        void setScale (float s)
        {
            s = juce::jmax (s, 0.05f);
            if (! loom3::compat::approximatelyEqual (s, scale))
            {
                scale = s;
                repaint();
            }
        }

        float getScale() const noexcept { return scale; }

        // The real panel also counts open edits and knob gestures.
        bool isInteracting() const { return plateDragging; }

        void cancelInteractions()
        {
            plateDragging = false;
            ++cancelledInteractions;
        }

        void paint (juce::Graphics& g) override
        {
            const auto r = getLocalBounds().toFloat().reduced (0.5f);
            g.setColour (theme::panelBackground);
            g.fillRoundedRectangle (r, 10.0f * scale);
            g.setColour (theme::outline);
            g.drawRoundedRectangle (r, 10.0f * scale, 1.0f);
            g.setColour (theme::textSecondary);
            g.setFont (12.0f * scale);
            g.drawText ("BAND " + juce::String (band + 1), getLocalBounds().removeFromTop (juce::roundToInt (28 * scale)),
                        juce::Justification::centred);
        }

        // Plate dragging as the real panel does it: the wanted top-left is the
        // plate's start plus the pointer's travel on screen.
        void mouseDown (const juce::MouseEvent& e) override
        {
            plateDragging = ! e.mods.isPopupMenu();
            dragStartMouse = e.getScreenPosition();
            dragStartPlate = getPosition();
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            if (plateDragging && onPlateMoved)
                onPlateMoved (dragStartPlate + (e.getScreenPosition() - dragStartMouse));
        }

        void mouseUp (const juce::MouseEvent&) override { plateDragging = false; }

        void mouseDoubleClick (const juce::MouseEvent&) override
        {
            plateDragging = false;
            if (onPlateUnpinned)
                onPlateUnpinned();
        }

        int band = -1;
        float scale = 1.0f;
        bool plateDragging = false;
        int cancelledInteractions = 0;
        juce::Point<int> dragStartMouse, dragStartPlate;

    private:
        void timerCallback() override
        {
            if (band >= 0 && onRelayoutRequest)
                onRelayoutRequest();
        }
    };
    // ---- end ControlBar ------------------------------------------------------
}
