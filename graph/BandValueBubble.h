#pragma once

// The graph's exact-value editor for one band, opened over its node: a small
// card with three fields (FREQ, GAIN, and Q or, for the pass shapes, SLOPE).
// Enter applies the changed fields as one undoable edit "Edit band values";
// text that does not parse keeps the bubble open with its field marked;
// Escape closes without changes.  Message thread only.

#include "graph/UiParameterTable.h"
#include "toolkit/TypingFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zentrel::ui
{
    class BandValueBubble : public juce::Component,
                            public juce::SettableTooltipClient
    {
    public:
        static constexpr int bubbleWidth = 208;
        static constexpr int bubbleHeight = 136;

        // The description a rejected field carries while it shows the error.
        static const char* const invalidDraftDescription;

        struct Field
        {
            juce::Label caption;
            juce::TextEditor editor;
            std::function<double (const juce::String&, double)> parse;
            const char* parameterSuffix = nullptr;
            juce::String textAtOpen;
            bool invalid = false;
        };

        BandValueBubble (juce::AudioProcessorValueTreeState& parameters, const UiParameterTable& table,
                         juce::UndoManager* undoManager);
        ~BandValueBubble() override;

        // Fills the fields from the band's current values, places the card
        // next to `anchor` (the node's centre) inside `area` (both in the
        // parent's coordinates), shows it and focuses FREQ.
        void showForBand (int band, juce::Point<float> anchor, juce::Rectangle<float> area);

        // Hides the bubble when it is visible, handing the keyboard focus back
        // to the parent when the bubble had it.
        void dismiss();

        // Applies the fields whose text changed, as one transaction, and
        // closes.  When a changed field does not parse, nothing is applied,
        // the field is marked and the bubble stays open: false.  A band that
        // was removed or reshaped meanwhile gets nothing and the bubble closes.
        bool applyEdits();

        // The rate that sets the frequency ceiling (0.95 of Nyquist), as for
        // every other frequency edit.
        void setSampleRate (double rate);

        int getBand() const noexcept { return band; }
        Field& getField (int index) { return fields[(size_t) juce::jlimit (0, 2, index)]; }

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;

    private:
        juce::AudioProcessorValueTreeState& parameters;
        const UiParameterTable& table;
        juce::UndoManager* undoManager = nullptr;
        int band = -1;
        int typeAtOpen = 0;
        std::array<Field, 3> fields;
        double sampleRate = 48000.0;

        // Keeps the keyboard on the fields while the bubble is open.
        std::unique_ptr<loom3::ui::TypingFocus> typingFocus;

        void setFieldInvalid (Field& field, bool invalid);
        int focusedRow() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandValueBubble)
    };
}
