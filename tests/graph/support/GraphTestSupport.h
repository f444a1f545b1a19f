#pragma once

// A real processor with its parameter state, the editor's table over it, and
// a recorder of the change gestures and parameter writes that a host would
// see, for tests of the graph's edits.

#include "core/PluginProcessor.h"
#include "graph/UiParameterTable.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace juce
{
    inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s << '"'; }
    inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }"; }
}

namespace orlix::test
{
    // What a host hears of parameter edits: gesture begins and ends per
    // parameter and the order in which parameters were written.
    struct GestureRecorder : juce::AudioProcessorListener
    {
        std::map<int, int> begins, ends;
        std::vector<int> writes;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { writes.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

        int openGestures() const
        {
            int open = 0;
            for (auto& [index, count] : begins)
                open += count - (ends.count (index) != 0 ? ends.at (index) : 0);
            return open;
        }

        // Every begin has its end, on the same parameter, and no end came alone.
        bool balanced() const { return begins == ends; }

        int beginsOf (juce::AudioProcessorParameter* p) const
        {
            return p != nullptr && begins.count (p->getParameterIndex()) != 0 ? begins.at (p->getParameterIndex()) : 0;
        }

        void clear() { begins.clear(); ends.clear(); writes.clear(); }
    };

    // The processor, its table and a gesture recorder, with helpers to set up
    // bands without leaving anything in the undo history.
    struct ProcessorFixture
    {
        ProcessorFixture()
        {
            processor.addListener (&recorder);
        }

        ~ProcessorFixture()
        {
            processor.removeListener (&recorder);
        }

        juce::RangedAudioParameter* parameter (int band, const char* suffix)
        {
            return processor.parameters.getParameter (makeBandParameterId (band, suffix));
        }

        float value (int band, const char* suffix)
        {
            return processor.parameters.getRawParameterValue (makeBandParameterId (band, suffix))->load();
        }

        void set (int band, const char* suffix, float v)
        {
            auto* p = parameter (band, suffix);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }

        // Writes a raw value past the parameter (what a stray NaN would do).
        void poke (int band, BandParameterIndex index, float v)
        {
            const_cast<std::atomic<float>*> (table.band (band, index))->store (v);
        }

        // Exactly the listed bands active; the history and the recorder cleared.
        void activate (std::initializer_list<int> bands)
        {
            for (int b = 0; b < kNumBands; ++b)
                set (b, "active", 0.0f);
            for (auto b : bands)
                set (b, "active", 1.0f);
            settle();
        }

        // The state tree and the undo history caught up, history and recorder cleared.
        void settle()
        {
            juce::ignoreUnused (processor.parameters.copyState());
            processor.undoManager.clearUndoHistory();
            recorder.clear();
        }

        // The undo history's transaction names, newest first, after a flush.
        juce::StringArray history()
        {
            juce::ignoreUnused (processor.parameters.copyState());
            return processor.undoManager.getUndoDescriptions();
        }

        ZentrelAudioProcessor processor;
        UiParameterTable table = buildUiParameterTable (processor.parameters);
        GestureRecorder recorder;
    };
}
