// The band panel: its children, their bindings to the shown band, the tabs,
// the selectors' callbacks and the 66 ms refresh.  The geometry (layout,
// painting, hit test and plate dragging) is in ControlBarLayout.cpp.

#include "editor/ControlBar.h"

#include "graph/BandValueFeels.h"
#include "graph/EqCurve.h"
#include "graph/ValueText.h"
#include "toolkit/Fonts.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/KeyNames.h"
#include "toolkit/Theme.h"
#include "toolkit/Utf8Text.h"

#include <cmath>
#include <limits>

namespace zentrel::ui
{
    namespace
    {
        // The same period as the selectors' own poll.
        constexpr int refreshIntervalMs = 66;

        using loom3::ui::utf8;

        // A tooltip, its modifier names as the platform writes them.
        juce::String withKeyNames (const char* text)
        {
            // Converts the UTF-8 literal, then lets the key-name helper rewrite the modifier names
            // in it for the running platform.
            return loom3::ui::keys::withPlatformModifierNames (utf8 (text));
        }

        //======================================================================
        // Read-out texts.
        juce::String formatFrequencyDisplay (double v)
        {
            // Precision depends on the range: 12500 gives "12.5 kHz", 1250 gives "1.25 kHz", 440
            // gives "440 Hz" and 50 gives "50.0 Hz".
            if (v >= 1000.0)
                return juce::String (v / 1000.0, v >= 10000.0 ? 1 : 2) + " kHz";

            if (v >= 100.0)
                return juce::String (juce::roundToInt (v)) + " Hz";

            return juce::String (v, 1) + " Hz";
        }

        juce::String formatDecibelsDisplay (double v)
        {
            // Values within 0.05 of zero print as "0.0 dB", so −0.04 never shows as "-0.0 dB";
            // positive values get a "+", as in "+3.0 dB" for 3.0.
            if (std::abs (v) < 0.05)
                v = 0.0;

            return (v > 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
        }

        juce::String formatTwoDecimalsDisplay (double v)
        {
            return juce::String (v, 2);
        }

        juce::String formatSlopeDisplay (double v)
        {
            const auto& names = getSlopeNames();
            // The value is rounded to the nearest name index and clamped to the list, so 2.6 shows
            // the fourth name and anything past the end shows the last one.
            return names[juce::jlimit (0, names.size() - 1, juce::roundToInt (v))];
        }

        juce::String formatMillisecondsDisplay (double v)
        {
            // 150.4 gives "150 ms"; 12.3 gives "12.3 ms".
            if (v >= 100.0)
                return juce::String (juce::roundToInt (v)) + " ms";

            return juce::String (v, 1) + " ms";
        }

        //======================================================================
        loom3::ui::FeelSpec makeFeel (int mode, double step, double fineStep, double origin, double fineDrag,
                                      double detentStep, double detentWindow, double anchor, double anchorWindow,
                                      double defaultValue)
        {
            // Every feel made here resets to its defaultValue on double-click.
            loom3::ui::FeelSpec spec;
            spec.wheelMode = mode;
            spec.wheelStep = step;
            spec.wheelFineStep = fineStep;
            spec.wheelOrigin = origin;
            spec.fineDragFactor = fineDrag;
            spec.detentStep = detentStep;
            spec.detentWindow = detentWindow;
            spec.anchorValue = anchor;
            spec.anchorWindow = anchorWindow;
            spec.resetOnDoubleClick = true;
            spec.defaultValue = defaultValue;
            return spec;
        }

        using namespace loom3::ui::WheelMode;

        // Frequency, attack and release step by ratio, so a wheel step is a fixed proportion of
        // the value wherever it sits; slope steps linearly by whole units. Attack and release
        // differ only in their defaults, 10 and 120.
        const loom3::ui::FeelSpec frequencyFeel  = makeFeel (ratio, 1.0594630943592953, 1.0057929410678534, 440.0, 0.1, 0.0, 0.15, 0.0, 0.0, 1000.0);
        const loom3::ui::FeelSpec gainFeel       = bandValueFeels::decibels (0.0);
        const loom3::ui::FeelSpec qFeel          = bandValueFeels::q();
        const loom3::ui::FeelSpec slopeFeel      = makeFeel (linear, 1.0, 1.0, 0.0, 1.0, 0.0, 0.15, 0.0, 0.0, 0.0);
        const loom3::ui::FeelSpec thresholdFeel  = bandValueFeels::decibels (-24.0);
        const loom3::ui::FeelSpec rangeFeel      = bandValueFeels::decibels (0.0);
        const loom3::ui::FeelSpec attackFeel     = makeFeel (ratio, 1.1, 1.02, 1.0, 0.1, 0.0, 0.15, 0.0, 0.0, 10.0);
        const loom3::ui::FeelSpec releaseFeel    = makeFeel (ratio, 1.1, 1.02, 1.0, 0.1, 0.0, 0.15, 0.0, 0.0, 120.0);

        // Kept apart from the table below because the third column switches between these two
        // texts whenever the band moves between pass and other shapes.
        const char* const qTooltip =
            "Q \xe2\x80\x94 bandwidth; 0.1\xe2\x80\x93" "40, wheel over the node does the same. Drag to scrub, wheel = ratio steps, Shift = fine, Cmd-click resets, click to type";
        const char* const slopeTooltip =
            "SLOPE \xe2\x80\x94 HP/LP steepness; 12\xe2\x80\x93" "96 dB/oct. Drag to scrub, wheel steps, Cmd-click resets, click to type";

        // The refresh picks the first while DYN is on for a shape that is not a gain shape, the
        // second otherwise.
        const char* const dynStoredTooltip =
            "Dynamics settings are stored. This shape does not process dynamics; change to Bell or Shelf to use them. Click to turn the stored setting off.";
        const char* const dynTooltip =
            "DYN ON/OFF enables dynamic audio processing. EQ and DYNAMICS tabs only change the visible controls.";
    }

    //==========================================================================
    void ControlBar::PanelSwitch::mouseUp (const juce::MouseEvent& e)
    {
        // Marks the click as the user's while the base class handles the release, which fires
        // onClick, so onClick can tell it from the attachments' own toggles; the setter restores
        // the previous value on return.
        const juce::ScopedValueSetter<bool> user (userClickInProgress, true);
        juce::ToggleButton::mouseUp (e);
    }

    void ControlBar::PanelSwitch::handleCommandMessage (int commandId)
    {
        // triggerClick() (keyboard and accessibility presses) arrives here.
        const juce::ScopedValueSetter<bool> user (userClickInProgress, true);
        juce::ToggleButton::handleCommandMessage (commandId);
    }

    //==========================================================================
    ControlBar::ControlBar (juce::AudioProcessorValueTreeState& state, UiParameterTable& table, juce::UndoManager* undo)
        : parameters (state), parameterTable (table), undoManager (undo)
    {
        setOpaque (false);
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        setTooltip ("Drag the grip or unoccupied plate to position these controls. Double-click the grip to restore automatic placement above the frequency axis.");

        for (auto* b : std::initializer_list<juce::Button*> { &onButton, &soloButton, &dynButton, &eqTabButton, &dynTabButton, &closeButton })
            b->getProperties().set ("orlixPlate", true);

        header.setJustificationType (juce::Justification::centredLeft);
        header.setColour (juce::Label::textColourId, theme::textPrimary);
        // Presses over the header fall through to the panel itself.
        header.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (header);

        onButton.setButtonText ("ON");
        onButton.setClickingTogglesState (true);
        onButton.setTooltip (utf8 ("ON \xe2\x80\x94 enables this band; Alt-click its node does the same"));
        // The attachment has set the parameter (opening an unnamed transaction
        // of its own) by the time onClick runs, so the name goes on afterwards,
        // before the parameter state records the change.  Only a user's click
        // names a transaction; the attachment's own updates click too.
        onButton.onClick = [this]
        {
            if (onButton.isHandlingUserClick())
                openTransaction ("Toggle band");
        };

        soloButton.setButtonText ("SOLO");
        soloButton.setClickingTogglesState (true);
        soloButton.setTooltip (utf8 ("SOLO \xe2\x80\x94 listens to this band's region alone; the listen filter matches the band's shape"));
        // Reports this band when solo turns on and −1 when it turns off; nothing is sent while no
        // band is shown.
        soloButton.onClick = [this]
        {
            if (band >= 0 && onSoloChanged != nullptr)
                onSoloChanged (soloButton.getToggleState() ? band : -1);
        };

        dynButton.setButtonText ("DYN OFF");
        dynButton.setClickingTogglesState (true);
        dynButton.setTooltip (utf8 ("DYN ON/OFF \xe2\x80\x94 enables dynamic audio processing; its gain rides the level in its own frequency region"));
        // dynOn follows the button at once so the layout changes before the next refresh;
        // onLayoutChanged runs only if layout and repaint left the panel alive.
        dynButton.onClick = [this]
        {
            if (dynButton.isHandlingUserClick())
                openTransaction ("Toggle dynamic");

            juce::Component::SafePointer<ControlBar> self (this);
            dynOn = dynButton.getToggleState();
            layoutControls();
            repaint();

            if (self != nullptr && onLayoutChanged != nullptr)
                onLayoutChanged();
        };

        addAndMakeVisible (onButton);
        addAndMakeVisible (soloButton);
        addAndMakeVisible (dynButton);

        eqTabButton.setButtonText ("EQ");
        eqTabButton.setTooltip ("EQ controls: frequency, gain, width, shape and placement");
        eqTabButton.onClick = [this] { setTab (0); };
        dynTabButton.setButtonText ("DYNAMICS");
        dynTabButton.setTooltip ("Dynamics controls: threshold, range, attack and release. DYN enables processing separately.");
        dynTabButton.onClick = [this] { setTab (1); };
        closeButton.setButtonText ("x");
        closeButton.setTooltip ("Close selected-band controls");
        closeButton.onClick = [this]
        {
            if (onCloseRequested != nullptr)
                onCloseRequested();
        };
        addAndMakeVisible (eqTabButton);
        addAndMakeVisible (dynTabButton);
        addAndMakeVisible (closeButton);

        // Knob, read-out and caption of each column are wired here; formatting, parsing, feel and
        // tooltip come from the table below.
        configureKnobColumn (freqColumn, "FREQ", "Change frequency");
        configureKnobColumn (gainColumn, "GAIN", "Change gain");
        configureKnobColumn (qColumn, "Q", "Change Q");
        configureKnobColumn (thresholdColumn, "THR", "Change threshold");
        configureKnobColumn (rangeColumn, "RNG", "Change range");
        configureKnobColumn (attackColumn, "ATK", "Change attack");
        configureKnobColumn (releaseColumn, "REL", "Change release");

        struct ColumnSetup
        {
            KnobColumn& column;
            std::function<juce::String (double)> display, edit;
            std::function<double (const juce::String&, double)> parse;
            const loom3::ui::FeelSpec* feel;
            double pixelsPerUnit;
            const char* tooltip;
        };

        // Rows follow the order of columns(); only the decibel columns get a nonzero pixelsPerUnit
        // of 8, the others keep 0.
        const ColumnSetup setups[] {
            { freqColumn, formatFrequencyDisplay, formatFrequency, parseFrequency, &frequencyFeel, 0.0,
              "FREQ \xe2\x80\x94 band frequency; 10 Hz\xe2\x80\x93" "30 kHz. Drag to scrub, wheel = semitone steps, Shift = fine, Cmd-click resets, click to type (\"1k\", \"A4\")" },
            { gainColumn, formatDecibelsDisplay, formatOneDecimal, parseGain, &gainFeel, 8.0,
              "GAIN \xe2\x80\x94 band boost or cut; \xc2\xb1" "30 dB. Drag to scrub with whole-dB detents, wheel = 1 dB steps, Shift = fine, Cmd-click resets, click to type" },
            { qColumn, formatTwoDecimalsDisplay, formatTwoDecimals, parsePositive, nullptr, 0.0, qTooltip },
            { thresholdColumn, formatDecibelsDisplay, formatOneDecimal, parseGain, &thresholdFeel, 8.0,
              "THR \xe2\x80\x94 level where the band starts to move; \xe2\x88\x92" "72 to 0 dB. Drag to scrub with dB detents, wheel = 1 dB steps, Cmd-click resets, click to type" },
            { rangeColumn, formatDecibelsDisplay, formatOneDecimal, parseGain, &rangeFeel, 8.0,
              "RNG \xe2\x80\x94 how far the band moves; \xc2\xb1" "24 dB, negative ducks, positive lifts. Drag to scrub, wheel = 1 dB steps, Cmd-click resets" },
            { attackColumn, formatMillisecondsDisplay, formatOneDecimal, parseTime, &attackFeel, 0.0,
              "ATK \xe2\x80\x94 how fast the band reacts; 0.5\xe2\x80\x93" "200 ms. Drag to scrub, wheel steps, Cmd-click resets, click to type" },
            { releaseColumn, formatMillisecondsDisplay, formatOneDecimal, parseTime, &releaseFeel, 0.0,
              "REL \xe2\x80\x94 how fast the band recovers; 5\xe2\x80\x93" "2000 ms. Drag to scrub, wheel steps, Cmd-click resets, click to type" },
        };

        for (const auto& setup : setups)
        {
            setup.column.formatDisplay = setup.display;
            setup.column.formatForEdit = setup.edit;
            setup.column.parseText = setup.parse;

            // The third column keeps the neutral feel until a band decides
            // between Q and SLOPE.
            if (setup.feel != nullptr)
                setup.column.valueLabel.feel = *setup.feel;

            setup.column.valueLabel.pixelsPerUnit = setup.pixelsPerUnit;
            setup.column.valueLabel.setTooltip (withKeyNames (setup.tooltip));
        }

        // The name "Filter shape" is what makes the selector draw the filter-curve glyph; the
        // placement selector, named otherwise, draws the two circles.
        shapeSelector = std::make_unique<ShapeSelector> ("Filter shape", getFilterTypeNames());
        shapeSelector->setTooltip ("Filter shape. Bell, shelves, notch and pass filters. Pass filters replace Q with slope.");
        channelSelector = std::make_unique<ChannelSelector> ("Band placement", getChannelModeNames());
        channelSelector->setTooltip ("Placement. Process Stereo, Left, Right, Mid or Side.");

        // When the new shape crosses between pass and other shapes, the third column is
        // reconfigured at once rather than on the next refresh, then the panel lays out again.
        shapeSelector->onChoose = [this] (int index)
        {
            if (band < 0)
                return;

            openTransaction ("Change shape");
            setChoiceParameter ("type", index);

            if (isPassShape() != showsSlope)
                configureQOrSlopeKnob();

            layoutControls();
        };
        // While no band is shown (band −1) the getter reads band 0.
        shapeSelector->getSelectedIndex = [this] { return getBandType (parameterTable, juce::jmax (band, 0)); };

        channelSelector->onChoose = [this] (int index)
        {
            if (band < 0)
                return;

            openTransaction ("Change placement");
            setChoiceParameter ("channel", index);
        };
        channelSelector->getSelectedIndex = [this] { return getBandChannel (parameterTable, juce::jmax (band, 0)); };

        // Both selectors take the band's colour and report the shown band, which lets a popup drop
        // its result after the panel switched bands.
        for (auto* selector : std::initializer_list<CompactChoice*> { shapeSelector.get(), channelSelector.get() })
        {
            selector->getAccentColour = [this] { return bandColour(); };
            selector->getBandIndex = [this] { return band; };
            addAndMakeVisible (selector);
        }

        // The panel starts hidden with no band, then refreshes every 66 ms.
        setSelectedBand (-1);
        startTimer (refreshIntervalMs);
    }

    ControlBar::~ControlBar()
    {
        // The timer stops first so no refresh runs during teardown; column interactions end while
        // the attachments they write through still exist.
        stopTimer();
        juce::Component::SafePointer<ControlBar> self (this);

        for (auto* column : columns())
            if (! column->endInteractions (*this))
                return;

        onAttachment.reset();
        dynAttachment.reset();

        for (auto* column : columns())
            column->attachment.reset();
    }

    std::array<ControlBar::KnobColumn*, ControlBar::numColumns> ControlBar::columns() noexcept
    {
        // Fixed order: freq, gain, the Q-or-slope column, threshold, range, attack, release;
        // getColumn indexes into it.
        return { &freqColumn, &gainColumn, &qColumn, &thresholdColumn, &rangeColumn, &attackColumn, &releaseColumn };
    }

    std::array<const ControlBar::KnobColumn*, ControlBar::numColumns> ControlBar::columns() const noexcept
    {
        return { &freqColumn, &gainColumn, &qColumn, &thresholdColumn, &rangeColumn, &attackColumn, &releaseColumn };
    }

    ControlBar::KnobColumn& ControlBar::getColumn (int index)
    {
        // Out-of-range indices clamp: −2 gives the frequency column, 9 the release column.
        return *columns()[(size_t) juce::jlimit (0, numColumns - 1, index)];
    }

    //==========================================================================
    float ControlBar::readBand (BandParameterIndex index, float fallback) const noexcept
    {
        // The band clamps to 0..kNumBands−1, so with no band shown (−1) the values come from band
        // 0; fallback is passed on to readUiValue.
        return readUiValue (parameterTable.band (juce::jmin (juce::jmax (band, 0), kNumBands - 1), index), fallback);
    }

    bool ControlBar::isGainShape() const noexcept
    {
        // A missing table entry counts as a gain shape.
        const auto* value = parameterTable.band (juce::jmax (band, 0), bandType);

        if (value == nullptr)
            return true;

        // A raw value that is not finite reads as the first shape, as the graph reads it.
        const auto shape = value->load();
        return shape < 0.0f || truncateRawValue (shape) <= filterHighShelf;
    }

    bool ControlBar::isPassShape() const noexcept
    {
        // Reads the type with fallback 0, truncates it to a shape index and tests it against the
        // two pass shapes.
        const auto shape = truncateRawValue (readBand (bandType, 0.0f));
        return shape == filterHighPass || shape == filterLowPass;
    }

    int ControlBar::currentOrdinal() const noexcept
    {
        // The band's place among the active bands; the header shows it as BAND n+1.
        return countActiveBandsBefore (parameterTable, band);
    }

    juce::Colour ControlBar::bandColour() const
    {
        const auto n = (int) bandPalette.size();
        // Wraps the ordinal into the palette: with 8 colours, ordinal 9 takes colour 1; a negative
        // ordinal is held at 0 first.
        return bandPalette[(size_t) (((juce::jmax (ordinal, 0) % n) + n) % n)];
    }

    void ControlBar::openTransaction (const juce::String& name)
    {
        // The read-outs and switches still work without an undo history.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction (name);
    }

    void ControlBar::setChoiceParameter (const char* suffix, int index)
    {
        // The index is snapped to a legal value of the parameter's range and converted to 0..1;
        // the begin/end pair makes it one gesture for the host. An unknown id changes nothing.
        auto* parameter = parameters.getParameter (makeBandParameterId (band, suffix));

        if (parameter == nullptr)
            return;

        const auto& range = parameter->getNormalisableRange();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
        parameter->endChangeGesture();
    }

    //==========================================================================
    void ControlBar::configureKnobColumn (KnobColumn& column, const juce::String& caption, const juce::String& undoName)
    {
        auto& knob = column.knob;
        auto& label = column.valueLabel;

        knob.getProperties().set ("orlixCompact", true);
        // Transparent track, background and outline leave nothing of the slider's own colours
        // drawn; the knob moves by drag speed in velocity mode.
        knob.setColour (juce::Slider::trackColourId, juce::Colour (0x00000000));
        knob.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setVelocityBasedMode (true);
        knob.setVelocityModeParameters (0.85, 1, 0.05);

        // The return value needs Alt held and takes the feel's defaultValue as it stands at this
        // point.
        if (label.feel.resetOnDoubleClick)
            knob.setDoubleClickReturnValue (true, label.feel.defaultValue, juce::ModifierKeys::altModifier);

        knob.setNumDecimalPlacesToDisplay (1);
        knob.setName (caption);
        knob.setTitle (caption);
        knob.setWantsKeyboardFocus (true);
        knob.setFeel (label.feel);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Touching the knob closes any text edit on its read-out, and each value change rewrites
        // the read-out text.
        knob.onInteractionStart = [&label] { label.endEdit(); };
        knob.onValueChange = [&column] { column.refreshText(); };
        addAndMakeVisible (knob);

        label.setColour (juce::Label::textColourId, theme::textPrimary);
        label.setFont (loom3::ui::makeFont (14.0f, true));
        label.setJustificationType (juce::Justification::centred);
        label.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        label.setName (caption);
        label.setTitle (caption);
        label.knob = &knob;
        label.undoManager = undoManager;
        label.undoName = undoName;
        // A wheel gesture opens one named undo transaction at its start, so a burst of wheel steps
        // undoes as a single step.
        label.wheelCoalescer.setOnGestureStart ([&label]
        {
            if (label.undoManager != nullptr)
                label.undoManager->beginNewTransaction (label.undoName);
        });
        label.setEditable (false, false, false);
        label.setWantsKeyboardFocus (true);
        label.setColour (juce::Label::backgroundWhenEditingColourId, theme::popupBackground.brighter (0.14f));
        label.setColour (juce::Label::textWhenEditingColourId, theme::textPrimary);
        label.setColour (juce::Label::outlineWhenEditingColourId, theme::accentFill.withAlpha ((juce::uint8) 178));

        // The unchanged starting text is always accepted; other text is parsed with NaN as the
        // fallback and accepted only when a finite number comes back.
        label.validateDraft = [&column] (const juce::String& text)
        {
            if (text == column.editOriginText)
                return true;

            if (column.parseText != nullptr)
                return std::isfinite (column.parseText (text, std::numeric_limits<double>::quiet_NaN()));

            return false;
        };
        label.onClickWithoutDrag = [&label] { label.showEditor(); };
        label.onCommitText = [&column] (const juce::String& text) { column.applyTypedText (text); };
        // Wheel, drag and coalescer gestures end before the field is filled; each can run
        // callbacks that delete the read-out, so it is checked after each. The field holds at most
        // 32 characters and starts with the edit-formatted value, all selected; that text is
        // remembered for validateDraft.
        label.onEditorShow = [&column]
        {
            auto& readOut = column.valueLabel;
            juce::Component::SafePointer<ValueLabel> self (&readOut);

            column.knob.endWheelGesture();
            if (self == nullptr) return;
            column.knob.finishDrag();
            if (self == nullptr) return;
            readOut.wheelCoalescer.endGesture();
            if (self == nullptr) return;
            readOut.showValueError (false);

            if (auto* field = readOut.getCurrentTextEditor())
            {
                field->setInputRestrictions (32);
                const auto value = column.knob.getValue();
                const auto text = column.formatForEdit != nullptr ? column.formatForEdit (value) : juce::String (value, 2);
                column.editOriginText = text;
                field->setText (text, false);
                field->setJustification (juce::Justification::centred);
                field->selectAll();
            }
        };
        label.onEditorHide = [&column] { column.refreshText(); };
        addAndMakeVisible (label);

        column.caption.setText (caption, juce::dontSendNotification);
        column.caption.setColour (juce::Label::textColourId, theme::textMuted);
        column.caption.setFont (loom3::ui::makeFont (10.0f, false).withExtraKerningFactor (0.06f));
        column.caption.setJustificationType (juce::Justification::centred);
        column.caption.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (column.caption);
    }

    void ControlBar::attachKnob (KnobColumn& column, const char* suffix)
    {
        const auto id = makeBandParameterId (band, suffix);
        // The old attachment goes first, so the knob is never bound to two parameters; a missing
        // parameter leaves the column unbound and its read-out without a parameter.
        column.attachment.reset();

        if (auto* parameter = parameters.getParameter (id))
        {
            column.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, id, column.knob);
            column.valueLabel.parameter = parameter;

            // Knob and read-out reset alike: to the parameter's own default.
            column.valueLabel.feel.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        }
        else
        {
            column.valueLabel.parameter = nullptr;
        }

        // Knob and read-out share one feel and one tooltip whether or not a parameter was found.
        column.knob.setFeel (column.valueLabel.feel);
        column.knob.setTooltip (column.valueLabel.getTooltip());
        column.refreshText();
    }

    void ControlBar::configureQOrSlopeKnob()
    {
        juce::Component::SafePointer<ControlBar> self (this);

        // Interactions on the third column end before its formatters and feel are swapped; the
        // call stops if that deletes the panel.
        if (! qColumn.endInteractions (*this) || self == nullptr)
            return;

        qColumn.attachment.reset();

        if (band < 0)
            return;

        // Records which form this setup matches; the refresh and the shape selector compare
        // isPassShape() with it to know when to run this again.
        showsSlope = isPassShape();
        auto& label = qColumn.valueLabel;

        if (showsSlope)
        {
            qColumn.caption.setText ("SLOPE", juce::dontSendNotification);
            qColumn.formatDisplay = formatSlopeDisplay;
            qColumn.formatForEdit = formatSlope;
            qColumn.parseText = parseSlope;
            label.undoName = "Change slope";
            label.feel = slopeFeel;
            label.setTooltip (withKeyNames (slopeTooltip));
        }
        else
        {
            qColumn.caption.setText ("Q", juce::dontSendNotification);
            qColumn.formatDisplay = formatTwoDecimalsDisplay;
            qColumn.formatForEdit = formatTwoDecimals;
            qColumn.parseText = parsePositive;
            label.undoName = "Change Q";
            label.feel = qFeel;
            label.setTooltip (withKeyNames (qTooltip));
        }

        attachKnob (qColumn, showsSlope ? "slope" : "q");
    }

    //==========================================================================
    void ControlBar::setSelectedBand (int newBand)
    {
        juce::Component::SafePointer<ControlBar> self (this);

        // The outgoing band's tab is saved and the incoming band's restored, so a band left on
        // DYNAMICS opens there again. Values outside −1..kNumBands−1 clamp, −5 giving −1; no band
        // means tab 0.
        if (band >= 0)
            tabPerBand[(size_t) band] = tab;

        band = juce::jlimit (-1, kNumBands - 1, newBand);
        tab = band < 0 ? 0 : tabPerBand[(size_t) band];

        // Changing visibility can call into other code, so the panel is checked for deletion
        // afterwards.
        setVisible (band >= 0);

        if (self == nullptr)
            return;

        // Interactions end while the old attachments are still in place; then every attachment is
        // dropped before new ones are made.
        for (auto* column : columns())
            if (! column->endInteractions (*this) || self == nullptr)
                return;

        onAttachment.reset();
        dynAttachment.reset();

        for (auto* column : columns())
            column->attachment.reset();

        if (band < 0)
        {
            for (auto* column : columns())
            {
                column->valueLabel.parameter = nullptr;
                column->caption.setVisible (false);
                column->knob.setVisible (false);
                column->valueLabel.setVisible (false);
            }

            for (auto* c : std::initializer_list<juce::Component*> { &header, &onButton, &soloButton, &dynButton,
                                                                     shapeSelector.get(), channelSelector.get() })
                c->setVisible (false);
        }
        else
        {
            // Header text and DYN text come from the parameters before any attachment exists.
            ordinal = currentOrdinal();
            dynOn = readBand (bandDyn) > 0.5f;

            const juce::String dynText (dynOn ? "DYN ON" : "DYN OFF");

            if (dynButton.getButtonText() != dynText)
                dynButton.setButtonText (dynText);

            header.setText ("BAND " + juce::String (ordinal + 1), juce::dontSendNotification);

            // Making an attachment sets its button to the parameter, which can fire that button's
            // onClick, with relayout and onLayoutChanged; the panel is rechecked after each.
            onAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
                parameters, makeBandParameterId (band, "on"), onButton);

            if (self == nullptr)
                return;

            dynAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
                parameters, makeBandParameterId (band, "dyn"), dynButton);

            if (self == nullptr)
                return;

            attachKnob (freqColumn, "freq");
            attachKnob (gainColumn, "gain");
            configureQOrSlopeKnob();

            if (self == nullptr)
                return;

            attachKnob (thresholdColumn, "dynThresh");
            attachKnob (rangeColumn, "dynRange");
            attachKnob (attackColumn, "dynAttack");
            attachKnob (releaseColumn, "dynRelease");

            // Set without notification so onSoloChanged does not fire.
            soloButton.setToggleState (getSoloBand != nullptr && getSoloBand() == band, juce::dontSendNotification);

            // The dynamics columns are not made visible here.
            for (auto* c : std::initializer_list<juce::Component*> { &header, &onButton, &soloButton, &dynButton,
                                                                     &freqColumn.caption, &freqColumn.knob, &freqColumn.valueLabel,
                                                                     &gainColumn.caption, &gainColumn.knob, &gainColumn.valueLabel,
                                                                     &qColumn.caption, &qColumn.knob, &qColumn.valueLabel,
                                                                     shapeSelector.get(), channelSelector.get() })
                c->setVisible (true);

            layoutControls();
        }

        repaint();

        if (onLayoutChanged != nullptr)
            onLayoutChanged();
    }

    void ControlBar::setTab (int newTab)
    {
        // Any nonzero tab means DYNAMICS (1); asking for the shown tab changes nothing.
        newTab = newTab != 0 ? 1 : 0;

        if (newTab == tab)
            return;

        juce::Component::SafePointer<ControlBar> self (this);

        for (auto* column : columns())
        {
            // Edits and gestures end before the tab changes, each step rechecked because it can
            // run callbacks that delete the panel.
            column->valueLabel.endEdit();
            if (self == nullptr) return;
            column->knob.endWheelGesture();
            if (self == nullptr) return;
            column->knob.finishDrag();
            if (self == nullptr) return;
        }

        tab = (std::uint8_t) newTab;

        if (band >= 0)
            tabPerBand[(size_t) band] = tab;

        layoutControls();
        repaint();
    }

    //==========================================================================
    void ControlBar::timerCallback()
    {
        if (band < 0)
            return;

        juce::Component::SafePointer<ControlBar> self (this);

        // An unreadable on value falls back to 1, so the button reads ON.
        onButton.setButtonText (readBand (bandOn, 1.0f) > 0.5f ? "ON" : "OFF");

        const auto gainShape = isGainShape();
        const auto bandDynOn = readBand (bandDyn) > 0.5f;
        // Dynamics switched on for a shape that does not process them: the button is marked
        // inactive and reads DYN STORED.
        const auto storedInactive = bandDynOn && ! gainShape;

        // The property and repaint change only when that state flips, not on every tick.
        if ((bool) dynButton.getProperties().getWithDefault ("corvellInactiveToggle", false) != storedInactive)
        {
            dynButton.getProperties().set ("corvellInactiveToggle", storedInactive);
            dynButton.repaint();
        }

        dynButton.setButtonText (storedInactive ? "DYN STORED" : (bandDynOn ? "DYN ON" : "DYN OFF"));
        dynButton.setTooltip (storedInactive ? dynStoredTooltip : dynTooltip);

        // The relayout request can delete the panel or clear the band, so both are checked before
        // going on.
        if (onRelayoutRequest != nullptr)
        {
            onRelayoutRequest();

            if (self == nullptr || band < 0)
                return;
        }

        // Non-gain shapes disable the gain column.
        for (auto* c : std::initializer_list<juce::Component*> { &gainColumn.knob, &gainColumn.valueLabel, &gainColumn.caption })
            c->setEnabled (gainShape);

        // On the DYNAMICS tab the four dynamics columns work only when DYN is on and the shape is
        // a gain shape; on the EQ tab only the range knob is touched, shown under that same
        // condition.
        if (tab == 1)
        {
            for (auto* column : { &thresholdColumn, &rangeColumn, &attackColumn, &releaseColumn })
                for (auto* c : std::initializer_list<juce::Component*> { &column->knob, &column->valueLabel, &column->caption })
                    c->setEnabled (dynOn && gainShape);
        }
        else
        {
            rangeColumn.knob.setVisible (dynOn && gainShape);
            rangeColumn.knob.setEnabled (gainShape);
            rangeColumn.valueLabel.setEnabled (gainShape);
        }

        // Picks up a shape change made by any route, so the third column follows it between Q and
        // SLOPE.
        if (isPassShape() != showsSlope)
        {
            configureQOrSlopeKnob();

            if (self == nullptr)
                return;

            layoutControls();
        }

        // dynOn follows the parameter when it changed without the button's onClick running.
        if (bandDynOn != dynOn)
        {
            dynOn = bandDynOn;
            layoutControls();
            repaint();

            if (onLayoutChanged != nullptr)
                onLayoutChanged();

            if (self == nullptr || band < 0)
                return;
        }

        // Bands switching on or off ahead of this one renumber it; header and layout follow.
        const auto newOrdinal = currentOrdinal();

        if (newOrdinal != ordinal)
        {
            ordinal = newOrdinal;
            header.setText ("BAND " + juce::String (ordinal + 1), juce::dontSendNotification);
            layoutControls();
            repaint();
        }

        // A solo change made outside the panel is mirrored without firing onClick.
        if (getSoloBand != nullptr)
        {
            const auto soloed = getSoloBand() == band;

            if (soloButton.getToggleState() != soloed)
                soloButton.setToggleState (soloed, juce::dontSendNotification);
        }
    }

    //==========================================================================
    bool ControlBar::isInteracting() const
    {
        // The panel counts as busy while any column has a text editor open or a wheel gesture on
        // its knob or coalescer, or while a dragging mouse source is over a knob, a read-out or
        // anywhere in the panel.
        const auto& sources = juce::Desktop::getInstance().getMouseSources();

        const auto pressedOver = [&sources] (const juce::Component& target)
        {
            for (const auto& source : sources)
            {
                if (! source.isDragging())
                    continue;

                if (auto* under = source.getComponentUnderMouse())
                    if (under == &target || target.isParentOf (under))
                        return true;
            }

            return false;
        };

        for (const auto* column : columns())
        {
            if (column->valueLabel.getCurrentTextEditor() != nullptr
                || pressedOver (column->valueLabel) || pressedOver (column->knob)
                || column->knob.isWheelGestureOpen()
                || column->valueLabel.wheelCoalescer.isGestureOpen())
                return true;
        }

        return pressedOver (*this);
    }

    void ControlBar::cancelInteractions()
    {
        juce::Component::SafePointer<ControlBar> self (this);
        // The plate drag is dropped first; the columns then end theirs, stopping if the panel
        // goes.
        plateDragging = false;

        for (auto* column : columns())
            if (! column->endInteractions (*this) || self == nullptr)
                return;
    }

    void ControlBar::setScale (float newScale)
    {
        // Scales below 0.05 are raised to it, so 0 becomes 0.05; a scale about equal to the
        // current one does nothing, so repeated calls cause no relayout.
        const auto s = juce::jmax (newScale, 0.05f);

        if (loom3::compat::approximatelyEqual (s, scale))
            return;

        scale = s;

        for (auto* column : columns())
        {
            // Read-outs use 14 units and captions 10 units of the scaled font.
            column->valueLabel.setFont (loom3::ui::makeFont (14.0f * s, true));
            column->valueLabel.scale = s;
            column->caption.setFont (loom3::ui::makeFont (10.0f * s, false).withExtraKerningFactor (0.06f));
        }

        // The selectors apply this scale themselves when painting, so they only need a repaint.
        shapeSelector->scale = s;
        channelSelector->scale = s;
        shapeSelector->repaint();
        channelSelector->repaint();

        layoutControls();
        repaint();
    }
}
