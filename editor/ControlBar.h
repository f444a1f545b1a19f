#pragma once

// The floating band panel: the plate that carries the controls of the one band
// selected in the EQ graph.  A header with the band's number, the ON, SOLO and
// DYN switches, the EQ and DYN tabs, a close button, seven knob columns (FREQ,
// GAIN, Q or SLOPE, THR, RNG, ATK, REL) and the shape and placement
// selectors.  Every edit goes through the band's parameters; the switches, the
// selectors and the read-outs open a named undo transaction first (a drag or
// wheel on a knob opens none).  A 66 ms timer brings the captions, switch
// states and cached flags back in line with the parameters, whoever changed
// them.  The editor owns the panel, chooses its band, places it and keeps its
// position; the panel asks for placement and reports dragging through its
// callbacks.  Message thread only.

#include "editor/CompactChoice.h"
#include "graph/UiParameterTable.h"
#include "toolkit/FeelSlider.h"
#include "toolkit/GestureCoalescer.h"
#include "toolkit/TypingFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zentrel::ui
{
    // Typed time to milliseconds: "250", "250ms", "0.25 s"; anything that is not
    // a finite number above 0 gives `fallback`.
    double parseTime (const juce::String& text, double fallback);

    class ControlBar : public juce::Component,
                       public juce::SettableTooltipClient,
                       public juce::Timer
    {
    public:
        //======================================================================
        // The rotary knob of a column: a FeelSlider whose drag can be finished
        // from outside (band change, text entry, editor hidden) and which, when
        // it carries the dynamic-range ring, answers hits only on that ring.
        class CoordinatedSlider : public loom3::ui::FeelSlider
        {
        public:
            CoordinatedSlider() = default;

            // Ends a running mouse drag as if the button were released at its
            // last position; the rest of that physical drag is then ignored.
            void finishDrag();

            bool isDragging() const noexcept { return dragging; }
            bool hasRememberedDragEvent() const noexcept { return lastDragEvent.has_value(); }

            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            bool hitTest (int x, int y) override;

        private:
            bool dragging = false;
            std::optional<juce::MouseEvent> lastDragEvent;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoordinatedSlider)
        };

        //======================================================================
        // The value read-out under a knob.  A vertical drag scrubs the value, the
        // wheel and the arrow keys step it (one gesture and one undo step per
        // run), a click with the reset modifier or a double-click restores the
        // parameter's default, and a plain click opens a text field for exact
        // entry once the double-click interval has passed without a second
        // click.  Typed text is validated before it is applied; rejected text
        // shows a red outline (Return) or, once the field closed, a "!" badge.
        class ValueLabel : public juce::Label,
                           private juce::Timer
        {
        public:
            ValueLabel();
            ~ValueLabel() override;

            CoordinatedSlider* knob = nullptr;
            juce::RangedAudioParameter* parameter = nullptr;
            juce::UndoManager* undoManager = nullptr;
            juce::String undoName;
            float scale = 1.0f;

            // A press ended without scrub and without reset (opens the field).
            std::function<void()> onClickWithoutDrag;
            // Whether typed text may be committed.
            std::function<bool (const juce::String&)> validateDraft;
            // Applies committed text (the field's own text).
            std::function<void (const juce::String&)> onCommitText;

            loom3::ui::FeelSpec feel;   // the neutral feel until the column sets its own
            // Scrub sensitivity in pixels per value unit; 0 or less scrubs over
            // the normalised range (300 pixels end to end).
            double pixelsPerUnit = 0.0;
            loom3::ui::GestureCoalescer wheelCoalescer;

            // Ends every interaction: closes the field discarding its text,
            // clears the error, ends the wheel gestures and an open scrub.
            void endEdit();

            // Shows or clears the rejected-text state (outline, badge and the
            // accessible descriptions).
            void showValueError (bool shouldShow);

            bool isShowingError() const noexcept       { return showingError; }
            bool isScrubGestureOpen() const noexcept   { return scrubGestureOpen; }
            bool isOpeningPending() const noexcept     { return isTimerRunning(); }

            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void mouseDoubleClick (const juce::MouseEvent&) override;
            void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
            void paint (juce::Graphics&) override;
            void paintOverChildren (juce::Graphics&) override;
            bool keyPressed (const juce::KeyPress&) override;
            void focusLost (FocusChangeType) override;

            void textEditorTextChanged (juce::TextEditor&) override;
            void textEditorReturnKeyPressed (juce::TextEditor&) override;
            void textEditorEscapeKeyPressed (juce::TextEditor&) override;
            void textEditorFocusLost (juce::TextEditor&) override;

            // The field is modal: a click anywhere else takes the focus-lost path.
            void inputAttemptWhenModal() override;

            // The open field keeps the keyboard while it is open (TypingFocus).
            void editorShown (juce::TextEditor*) override;
            void editorAboutToBeHidden (juce::TextEditor*) override;

        private:
            std::unique_ptr<loom3::ui::TypingFocus> typingFocus;
            bool showingError = false;
            bool scrubbing = false;
            bool scrubGestureOpen = false;
            bool hovered = false;
            bool pressArmed = false;   // the press under way is a left press on the enabled read-out, not a reset
            bool closingField = false;
            float lastScrubY = 0.0f;
            double scrubValue = 0.0;
            double scrubProportion = 0.0;
            loom3::ui::WheelAccumulator wheel;

            // The field's text is kept or dropped as its focus leaves it.
            void leaveField();
            // Closes the field and applies its own text.
            void commitField();
            // One undo step that sets the parameter to its default.
            void resetToDefault();
            void endScrubGesture();
            void timerCallback() override;   // opens the field after a lone click

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
        };

        //======================================================================
        // One control of the panel: caption, knob and read-out, bound to one
        // band parameter.  Its components are children of the panel.
        struct KnobColumn
        {
            juce::Label caption;
            ValueLabel valueLabel;
            CoordinatedSlider knob;
            std::function<juce::String (double)> formatDisplay;
            std::function<juce::String (double)> formatForEdit;
            std::function<double (const juce::String&, double)> parseText;
            juce::String editOriginText;
            std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

            // The read-out shows the knob's value (unless its field is open).
            void refreshText();
            // Applies typed text under the column's undo name.
            void applyTypedText (const juce::String& text);
            // Ends the read-out's edit and the knob's drag; false when `owner`
            // was deleted meanwhile.
            bool endInteractions (juce::Component& owner);

            ~KnobColumn();
        };

        class ShapeSelector : public CompactChoice
        {
        public:
            using CompactChoice::CompactChoice;
        };

        class ChannelSelector : public CompactChoice
        {
        public:
            using CompactChoice::CompactChoice;
        };

        // A plate switch that tells a click by the user (mouse, keyboard,
        // accessibility press) from a state change made by its parameter
        // attachment, which also arrives with a click notification.
        class PanelSwitch : public juce::ToggleButton
        {
        public:
            using juce::ToggleButton::ToggleButton;

            // True while a user's click is being handled (onClick included).
            bool isHandlingUserClick() const noexcept { return userClickInProgress; }

            void mouseUp (const juce::MouseEvent&) override;
            void handleCommandMessage (int commandId) override;

        private:
            bool userClickInProgress = false;
        };

        //======================================================================
        ControlBar (juce::AudioProcessorValueTreeState& state, UiParameterTable& table, juce::UndoManager* undo);
        ~ControlBar() override;

        std::function<void()> onLayoutChanged;
        std::function<void()> onCloseRequested;
        std::function<void()> onRelayoutRequest;
        std::function<void (juce::Point<int>)> onPlateMoved;
        std::function<void()> onPlateUnpinned;
        std::function<void (int)> onSoloChanged;
        std::function<int()> getSoloBand;

        // Shows band 0..23, or hides the panel for -1.
        void setSelectedBand (int newBand);
        int getSelectedBand() const noexcept { return band; }

        // 0 = EQ, 1 = DYN.
        void setTab (int newTab);
        int getTab() const noexcept { return tab; }

        void setScale (float newScale);
        float getScale() const noexcept { return scale; }

        // The plate's design size at `scale`.
        static int preferredWidth (float scale)  { return juce::roundToInt (416.0f * scale); }
        static int preferredHeight (float scale) { return juce::roundToInt (128.0f * scale); }

        // Design units to pixels at the panel's scale (ties to even).
        juce::Rectangle<int> scaled (double x, double y, double w, double h) const;

        // Whether the user is working on the panel (the editor then leaves the
        // plate where it is).
        bool isInteracting() const;
        // Ends every edit, drag and gesture (editor hidden).
        void cancelInteractions();

        bool isPlateDragging() const noexcept { return plateDragging; }
        bool showsSlopeColumn() const noexcept { return showsSlope; }

        // The columns in order FREQ, GAIN, Q/SLOPE, THR, RNG, ATK, REL.
        enum ColumnIndex { freqIndex = 0, gainIndex, qIndex, thresholdIndex, rangeIndex, attackIndex, releaseIndex, numColumns };
        KnobColumn& getColumn (int index);

        juce::Label& getHeader() noexcept                { return header; }
        juce::ToggleButton& getOnButton() noexcept        { return onButton; }
        juce::ToggleButton& getSoloButton() noexcept      { return soloButton; }
        juce::ToggleButton& getDynButton() noexcept       { return dynButton; }
        juce::TextButton& getEqTabButton() noexcept       { return eqTabButton; }
        juce::TextButton& getDynTabButton() noexcept      { return dynTabButton; }
        juce::TextButton& getCloseButton() noexcept       { return closeButton; }
        CompactChoice& getShapeSelector() noexcept        { return *shapeSelector; }
        CompactChoice& getChannelSelector() noexcept      { return *channelSelector; }

        //======================================================================
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

    private:
        juce::AudioProcessorValueTreeState& parameters;
        UiParameterTable& parameterTable;
        juce::UndoManager* undoManager;

        int band = -1;
        int ordinal = -1;
        bool showsSlope = false;
        bool dynOn = false;
        std::uint8_t tab = 0;
        bool plateDragging = false;
        juce::Point<int> dragStartMouse;
        juce::Point<int> dragStartPlate;
        std::array<std::uint8_t, 24> tabPerBand {};
        float scale = 1.0f;

        juce::Label header;
        PanelSwitch onButton, dynButton;
        juce::ToggleButton soloButton;
        KnobColumn freqColumn, gainColumn, qColumn, thresholdColumn, rangeColumn, attackColumn, releaseColumn;
        std::unique_ptr<ShapeSelector> shapeSelector;
        std::unique_ptr<ChannelSelector> channelSelector;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment, dynAttachment;
        juce::TextButton eqTabButton, dynTabButton, closeButton;

        std::array<KnobColumn*, numColumns> columns() noexcept;
        std::array<const KnobColumn*, numColumns> columns() const noexcept;

        void configureKnobColumn (KnobColumn& column, const juce::String& caption, const juce::String& undoName);
        void attachKnob (KnobColumn& column, const char* suffix);
        void configureQOrSlopeKnob();
        void layoutControls();
        void placeColumn (KnobColumn& column, double x, double width, double knobY, double knobSize, bool visible);

        // Band state read from the parameter table (row limited to 23).
        float readBand (BandParameterIndex index, float fallback = 0.0f) const noexcept;
        bool isGainShape() const noexcept;
        bool isPassShape() const noexcept;
        int currentOrdinal() const noexcept;
        juce::Colour bandColour() const;

        // Opens a named transaction when there is an undo manager.
        void openTransaction (const juce::String& name);
        // Sets a choice parameter of the shown band to `index` in one gesture.
        void setChoiceParameter (const char* suffix, int index);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBar)
    };
}
