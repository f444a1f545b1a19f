#pragma once

// A real processor with the band panel bound to its parameter state and undo
// history.

#include "core/PluginProcessor.h"
#include "editor/ControlBar.h"
#include "graph/UiParameterTable.h"
#include "toolkit/ZentrelLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orlix::test
{
    // The processor, the editor's parameter table and a band panel on them.
    struct BandPanelRig
    {
        BandPanelRig()
        {
            panel = std::make_unique<zentrel::ui::ControlBar> (processor.parameters, table, &processor.undoManager);
            panel->setLookAndFeel (&lookAndFeel);
            panel->getSoloBand = [this] { return processor.listenBand.load(); };
            panel->onSoloChanged = [this] (int b) { processor.listenBand.exchange (b); };
            panel->setBounds (0, 0, 416, 128);
            processor.undoManager.clearUndoHistory();
        }

        ~BandPanelRig()
        {
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
        }

        juce::RangedAudioParameter* parameter (int band, const char* suffix)
        {
            return processor.parameters.getParameter (makeBandParameterId (band, suffix));
        }

        // Sets a band parameter in its own units, as automation would.
        void set (int band, const char* suffix, float value)
        {
            auto* p = parameter (band, suffix);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        float get (int band, const char* suffix)
        {
            return processor.parameters.getRawParameterValue (makeBandParameterId (band, suffix))->load();
        }

        // The parameter state records values into its tree (and the undo
        // history) on a timer; this writes them now.
        void flush() { processor.parameters.copyState(); }

        // Records what is pending, then forgets the undo history.
        void settle()
        {
            flush();
            processor.undoManager.clearUndoHistory();
        }

        // Names of the recorded undo steps, oldest first.
        juce::StringArray undoSteps()
        {
            flush();
            auto steps = processor.undoManager.getUndoDescriptions();
            std::reverse (steps.begin(), steps.end());
            return steps;
        }

        juce::String pendingTransactionName() const { return processor.undoManager.getCurrentTransactionName(); }

        ZentrelAudioProcessor processor;
        UiParameterTable table { buildUiParameterTable (processor.parameters) };
        zentrel::ui::ZentrelLookAndFeel lookAndFeel;
        std::unique_ptr<zentrel::ui::ControlBar> panel;
    };
}
