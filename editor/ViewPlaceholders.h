#pragma once

// Stand-ins for the editor's four child views while they are being written.
// Each block below has the real view's name, constructor and the members the
// editor uses, and nothing more: it draws a plain surface and records what the
// editor hands it (the editor's tests read those records).
//
// Landing a real view: delete its block here, include its header in
// editor/PluginEditor.h, and keep the names the editor calls.  When the last
// block is gone, delete this file.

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
