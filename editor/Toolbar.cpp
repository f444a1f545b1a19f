/*
 * Draws the strip across the top of the editor and wires its controls to the processor and its
 * parameter state. The output slider, the PRE·POST selector and the bypass chip are bound through
 * JUCE attachments. Every edit the user makes is bracketed by beginOwnUndoStep and
 * recordPendingValues, so it lands in its own undo transaction. The A·B selector and preset chip
 * follow the processor and are resynced by refreshFromState. A 33 ms timer smooths the processor's
 * output peak and RMS readings and repaints only the meter rectangle. Dialogs go through
 * openDialog, which keeps one per slot and drops answers from a dialog that has since been
 * replaced.
 */
#include "editor/Toolbar.h"

#include <utility>

#include "core/PluginProcessor.h"
#include "editor/EditorDialog.h"
#include "editor/ToolbarLogo.h"
#include "toolkit/Fonts.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/Theme.h"
#include "toolkit/Utf8Text.h"

#include <cmath>

namespace zentrel::ui
{
    namespace
    {
        // Each scaled length is rounded on its own, so at scale 1.5, R (26.0f * s) gives 39.
        int R (float value) { return juce::roundToInt (value); }

        // Used for the brand and OUT labels; setScale rebuilds both fonts with scaled heights.
        juce::Font kernedFont (float height, bool bold, float kerning)
        {
            auto font = loom3::ui::makeFont (height, bold);
            font.setExtraKerningFactor (kerning);
            return font;
        }

        // The half-pixel inset puts a 1-pixel outline on pixel centres. Sizes are clamped at zero,
        // so a component under one pixel yields an empty rectangle rather than a negative one.
        juce::Rectangle<float> chipBody (const juce::Component& c)
        {
            return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
        }
    }

    // Being a static std::function, it can be swapped once for every toolbar; by default it asks
    // the operating system to show the file.
    std::function<void (const juce::File&)> Toolbar::revealInFileBrowser = [] (const juce::File& file)
    {
        file.revealToUser();
    };

    //==========================================================================
    Toolbar::MenuChip::MenuChip() : juce::Button ("Settings")
    {
        setTooltip (loom3::ui::utf8 ("OPTIONS \xe2\x80\x94 quality, proportional Q, auto-gain, mono-maker, curve range, analyzer, tooltips"));
    }

    void Toolbar::MenuChip::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
    {
        const auto s = scale;
        const auto b = chipBody (*this);
        // The corner radius is half the height, capped at 8 scaled pixels. At scale 1 with a body
        // 25 high that gives min (12.5, 8) = 8; a body 10 high would become a pill of radius 5.
        loom3::glass::paintGlassSurface (g, b, juce::jmin (b.getHeight() / 2.0f, 8.0f * s), isHighlighted, isDown);

        g.setColour (isHighlighted ? theme::textSecondary : theme::textMuted);
        const auto radius = 1.4f * s;
        const auto cy = b.getHeight() / 2.0f + 0.5f;

        // Three dots, 6 scaled pixels apart, centred on the chip: i = -1, 0, 1 gives offsets of
        // -6s, 0 and +6s.
        for (int i = -1; i <= 1; ++i)
        {
            const auto cx = b.getWidth() / 2.0f + 0.5f + (float) i * 6.0f * s;
            g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        }
    }

    //==========================================================================
    Toolbar::BypassChip::BypassChip() : juce::Button ("BYPASS")
    {
        // The toggle flips before clicked() runs, so by then getToggleState is already the new
        // value that the attachment will push to the parameter.
        setClickingTogglesState (true);
    }

    void Toolbar::BypassChip::clicked()
    {
        // onUserToggle fires only while one of the three overrides below has the flag raised. When
        // the attachment sets the toggle state with a notification, it also ends up in clicked(),
        // but with the flag down.
        if (inUserGesture && onUserToggle)
            onUserToggle();
    }

    void Toolbar::BypassChip::mouseDown (const juce::MouseEvent& e)
    {
        // ScopedValueSetter restores the previous value when the handler returns, so the flag is
        // raised only while the base class may be calling clicked().
        const juce::ScopedValueSetter<bool> gesture (inUserGesture, true);
        juce::Button::mouseDown (e);
    }

    void Toolbar::BypassChip::mouseUp (const juce::MouseEvent& e)
    {
        const juce::ScopedValueSetter<bool> gesture (inUserGesture, true);
        juce::Button::mouseUp (e);
    }

    void Toolbar::BypassChip::handleCommandMessage (int commandId)
    {
        // Button::triggerClick, which key presses use, delivers its click through a posted command
        // message; wrapping this handler counts such clicks as the user's as well.
        const juce::ScopedValueSetter<bool> gesture (inUserGesture, true);
        juce::Button::handleCommandMessage (commandId);
    }

    void Toolbar::BypassChip::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
    {
        const auto s = scale;
        const auto b = chipBody (*this);
        const auto r = juce::jmin (b.getHeight() / 2.0f, 8.0f * s);
        const auto bypassed = getToggleState();

        loom3::glass::paintGlassSurface (g, b, r, isHighlighted, isDown);

        // A bypassed chip keeps a stronger accent outline (alpha 140); a chip that is only hovered
        // gets a fainter one (alpha 89).
        if (bypassed || isHighlighted)
        {
            g.setColour (theme::accentFill.withAlpha ((juce::uint8) (bypassed ? 140 : 89)));
            g.drawRoundedRectangle (b, r, 1.0f);
        }

        const auto dotRadius = 3.5f * s;
        // At scale 1 the dot centre is at 15.0 and its right edge at 18.5. The label box starts at
        // 25.5, so the text clears the dot.
        const auto cx = 11.0f * s + 0.5f + dotRadius;
        const auto cy = b.getHeight() / 2.0f + 0.5f;
        g.setColour (bypassed ? theme::accentFill : theme::textFaint);
        g.fillEllipse (cx - dotRadius, cy - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);

        g.setFont (loom3::ui::makeFont (10.0f * s, true));
        g.setColour (bypassed ? theme::textPrimary : theme::textMuted);
        g.drawText (getButtonText(),
                    juce::Rectangle<int> (R (25.0f * s + 0.5f), 0,
                                          R (juce::jmax (b.getWidth() - 25.0f * s, 0.0f)), R (b.getHeight())),
                    juce::Justification::centredLeft, false);
    }

    //==========================================================================
    Toolbar::Segmented::Segmented (const juce::String& leftLabel, const juce::String& rightLabel)
    {
        labels[0] = leftLabel;
        labels[1] = rightLabel;
    }

    int Toolbar::Segmented::segmentAt (juce::Point<int> p) const
    {
        // Points outside the component give -1. Callers treat that as no segment, which both
        // clears hover and ignores a release off the control.
        if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
            return -1;

        // The split is at the integer half width: for a width of 72, x 0–35 is segment 0 and x
        // 36–71 is segment 1.
        return p.x < getWidth() / 2 ? 0 : 1;
    }

    void Toolbar::Segmented::setSelectedIndex (int index, bool notify)
    {
        // Out-of-range indices are clamped, so 5 selects 1 and -1 selects 0.
        index = juce::jlimit (0, 1, index);

        // Returning early on the same index means onChange fires only on a real change. Callers
        // syncing from the processor or a parameter pass notify = false, so nothing is written
        // back.
        if (index == selectedIndex)
            return;

        selectedIndex = index;
        repaint();

        if (notify && onChange)
            onChange (index);
    }

    void Toolbar::Segmented::mouseMove (const juce::MouseEvent& e)
    {
        const auto segment = segmentAt (e.getPosition());

        // Repaints only when the pointer crosses between halves or leaves them, not on every move.
        if (segment != hoveredSegment)
        {
            hoveredSegment = segment;
            repaint();
        }
    }

    void Toolbar::Segmented::mouseExit (const juce::MouseEvent&)
    {
        if (hoveredSegment != -1)
        {
            hoveredSegment = -1;
            repaint();
        }
    }

    void Toolbar::Segmented::mouseUp (const juce::MouseEvent& e)
    {
        const auto segment = segmentAt (e.getPosition());

        // Selection happens at release, from the release point. Letting go outside the control, or
        // on the segment already chosen, changes nothing, so dragging off cancels the click.
        if (segment >= 0 && segment != selectedIndex)
            setSelectedIndex (segment, true);
    }

    void Toolbar::Segmented::paint (juce::Graphics& g)
    {
        const auto s = scale;
        const auto cw = (float) juce::jmax (getWidth() - 1, 0);
        const auto ch = (float) juce::jmax (getHeight() - 1, 0);
        const juce::Rectangle<float> body (0.5f, 0.5f, cw, ch);
        // With a width of 72, cw = 71 and mid = 36. half (0) spans 0.5 to 36 and half (1) spans 36
        // to 71.5, so both are 35.5 wide and meet at the divider.
        const auto mid = cw / 2.0f + 0.5f;
        const auto r = juce::jmin (ch / 2.0f, 8.0f * s);
        const auto bottom = ch + 0.5f;

        const auto half = [&] (int index)
        {
            return index == 0 ? juce::Rectangle<float> (0.5f, 0.5f, mid - 0.5f, ch)
                              : juce::Rectangle<float> (mid, 0.5f, cw + 0.5f - mid, ch);
        };

        juce::Path rounded;
        rounded.addRoundedRectangle (body, r);

        g.setColour (theme::controlBackground);
        g.fillPath (rounded);

        {
            // Clipping to the rounded outline keeps the square fills of each half inside the
            // corners. The saved state restores the full clip before the divider and outline are
            // drawn.
            juce::Graphics::ScopedSaveState clip (g);
            g.reduceClipRegion (rounded);

            // Only the unselected half shows hover, so the selected half keeps its raised fill.
            if (hoveredSegment >= 0 && hoveredSegment != selectedIndex)
            {
                g.setColour (theme::controlBackground.withAlpha ((juce::uint8) 140));
                g.fillRect (half (hoveredSegment));
            }

            const auto selected = half (selectedIndex);
            g.setColour (theme::controlBackgroundRaised.withAlpha ((juce::uint8) 242));
            g.fillRect (selected);
            g.setColour (theme::accentFill.withAlpha ((juce::uint8) 36));
            g.fillRect (selected);

            const auto underlineHeight = 2.5f * s;
            g.setColour (theme::accentFill);
            // The accent underline is inset 3 scaled pixels at each end and sits on the bottom
            // edge of the body.
            g.fillRect (selected.getX() + 3.0f * s, bottom - underlineHeight,
                        selected.getWidth() - 6.0f * s, underlineHeight);

            // A black gradient over the top 40% of the height fades from alpha 71 to transparent,
            // giving an inset look.
            const auto shadeHeight = juce::jmax (0.4f * ch, 0.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 71), 0.0f, 0.5f,
                                                     juce::Colours::black.withAlpha ((juce::uint8) 0), 0.0f, 0.5f + shadeHeight,
                                                     false));
            g.fillRect (0.5f, 0.5f, cw, shadeHeight);

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 11));
            g.fillRect (2.5f, bottom - 1.2f, cw - 4.0f, 1.0f);
        }

        g.setColour (theme::outline.withAlpha ((juce::uint8) 128));
        // The divider stops 5 scaled pixels short of the top and bottom edges.
        g.drawLine (mid, 5.0f * s + 0.5f, mid, bottom - 5.0f * s, 1.0f);
        g.setColour (theme::outline);
        g.drawRoundedRectangle (body, r, 1.0f);

        g.setFont (loom3::ui::makeFont (10.0f * s, true));

        for (int i = 0; i < 2; ++i)
        {
            g.setColour (i == selectedIndex ? theme::textPrimary : theme::textMuted);
            // The label box spans the whole component height, not the inset body, so the text is
            // centred vertically in the full chip.
            g.drawText (labels[i], half (i).withY (0.0f).withHeight ((float) getHeight()).toNearestInt(),
                        juce::Justification::centred, false);
        }
    }

    //==========================================================================
    Toolbar::Toolbar (ZentrelAudioProcessor& p, juce::AudioProcessorValueTreeState& state, const UiParameterTable& table)
        : processor (p), parameters (state), uiParameters (table)
    {
        logo = getLogoImage();

        brandLabel.setText ("ORLIX", juce::dontSendNotification);
        brandLabel.setJustificationType (juce::Justification::centredLeft);
        brandLabel.setColour (juce::Label::textColourId, theme::textMuted);
        brandLabel.setFont (kernedFont (9.5f, true, 0.26f));
        brandLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (brandLabel);

        outLabel.setText ("OUT", juce::dontSendNotification);
        outLabel.setJustificationType (juce::Justification::centredLeft);
        outLabel.setColour (juce::Label::textColourId, theme::textMuted);
        outLabel.setFont (kernedFont (9.0f, true, 0.1f));
        outLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (outLabel);

        outSlider.setSliderStyle (juce::Slider::LinearBar);
        outSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Track and background are transparent because the slider lies inside meterArea. The meter
        // that paint draws there shows through, with outReadout drawn on top.
        outSlider.setColour (juce::Slider::trackColourId, juce::Colour (0x00000000));
        outSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
        // In velocity mode, drag distance is scaled by pointer speed, with sensitivity 0.8,
        // threshold 1 and offset 0.05. The last argument stops a key from switching modes.
        outSlider.setVelocityBasedMode (true);
        outSlider.setVelocityModeParameters (0.8, 1, 0.05, false);
        // Double-click returns to 0.0 in the slider's own range, which the attachment sets from
        // the output parameter.
        outSlider.setDoubleClickReturnValue (true, 0.0);
        outSlider.setWantsKeyboardFocus (false);
        outSlider.setTooltip (loom3::ui::utf8 ("OUT \xe2\x80\x94 output trim; \xc2\xb1" "24 dB, the hairline below meters the output. "
                                               "Drag to scrub, double-click resets"));
        // Every user change of the slider (drag, wheel, double-click reset)
        // runs between these two; updates from the host do not.
        outSlider.onDragStart = [this] { beginOwnUndoStep(); };
        outSlider.onDragEnd = [this] { recordPendingValues(); };
        addAndMakeVisible (outSlider);

        outReadout.setJustificationType (juce::Justification::centredRight);
        outReadout.setColour (juce::Label::textColourId, theme::accentLabel);
        outReadout.setFont (loom3::ui::makeFont (10.0f, true));
        outReadout.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (outReadout);

        // This is set before the attachment exists, so the attachment's first push of the
        // parameter value also updates the readout.
        outSlider.onValueChange = [this]
        {
            outReadout.setText (formatOutputGain (outSlider.getValue()), juce::dontSendNotification);
        };

        // The attachment gets a null undo manager, so it records nothing itself. Undo steps come
        // only from the onDragStart and onDragEnd handlers above. Without the parameter, the
        // slider stays unbound.
        if (auto* output = parameters.getParameter (ParameterIds::output))
            outAttachment = std::make_unique<juce::SliderParameterAttachment> (*output, outSlider, nullptr);

        // Called by hand because the attachment's first push may leave the value unchanged, which
        // fires no onValueChange, and because without a parameter nothing else would fill the
        // readout.
        outSlider.onValueChange();

        settingsChip.onClick = [this] { showOptionsMenu(); };
        addAndMakeVisible (settingsChip);

        addAndMakeVisible (slotSelector);
        slotSelector.setTooltip (loom3::ui::utf8 ("A\xc2\xb7" "B \xe2\x80\x94 two curve snapshots for comparing; click the other slot to switch"));
        // A click leads to switchSlot, which asks the processor and then snaps the selector to the
        // slot actually in use.
        slotSelector.onChange = [this] (int index) { switchSlot (index); };

        addAndMakeVisible (tapSelector);
        tapSelector.setTooltip (loom3::ui::utf8 ("PRE\xc2\xb7POST \xe2\x80\x94 which analyzer tap is the main trace; show both at once from the options menu"));
        tapSelector.onChange = [this] (int index) { setAnalyzerTap (index); };

        if (auto* tap = parameters.getParameter (ParameterIds::analyzerPrePost))
        {
            // Parameter values of 0.5 and above select POST (index 1). With notify = false, a
            // host-driven change moves the selector without calling setAnalyzerTap, so no undo
            // step or write-back follows.
            tapAttachment = std::make_unique<juce::ParameterAttachment> (*tap, [this] (float value)
            {
                const auto index = value >= 0.5f ? 1 : 0;

                if (index != tapSelector.getSelectedIndex())
                    tapSelector.setSelectedIndex (index, false);
            });
            // Syncs the selector with the parameter at once rather than waiting for the next
            // change.
            tapAttachment->sendInitialUpdate();
        }

        bypassChip.setButtonText ("BYPASS");
        bypassChip.setTooltip (loom3::ui::utf8 ("BYPASS \xe2\x80\x94 bypasses the whole EQ; click-free crossfade"));
        addAndMakeVisible (bypassChip);

        if (auto* bypass = parameters.getParameter (ParameterIds::bypass))
        {
            // The chip reports the user's clicks before the attachment hears of
            // them.  The attachment's own updates are not reported: comparing
            // the chip with the parameter cannot tell them apart, as another
            // thread (a host restoring a state) may have moved the parameter on
            // since the update was sent.
            bypassChip.onUserToggle = [this]
            {
                userToggledBypass = true;
                beginOwnUndoStep();
            };
            // Only after the user's own click: the attachment also clicks the
            // chip when the parameter changes, which can happen in the middle
            // of a state replacement, where flushing the parameter state again
            // would reach parameters not yet connected to the new tree.
            bypassChip.onClick = [this]
            {
                // std::exchange reads and clears the flag in one step, so each user click records
                // its values exactly once.
                if (std::exchange (userToggledBypass, false))
                    recordPendingValues();
            };
            // Created after both callbacks are set. The attachment's initial sync can click the
            // chip, but with the flag down that click records nothing.
            bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*bypass, bypassChip, nullptr);
        }

        // The chips leave keyboard focus where it was (the editor's keys), so
        // a click draws no focus ring; they can still be reached by Tab.
        for (auto* chip : std::initializer_list<juce::Button*> { &presetChip, &settingsChip, &bypassChip })
            chip->setMouseClickGrabsKeyboardFocus (false);

        presetChip.onClick = [this] { showPresetMenu(); };
        presetChip.setTooltip (loom3::ui::utf8 ("PRESET \xe2\x80\x94 factory and user presets; save the current curve as your own"));
        addAndMakeVisible (presetChip);

        // The preset label and A·B selector are read from the processor now, then kept current
        // through refreshFromState. The 33 ms timer, about 30 ticks a second, drives only the
        // meter.
        refreshPresetLabel();
        refreshSlotSelector();
        startTimer (33);
    }

    Toolbar::~Toolbar()
    {
        // The timer stops first, so no tick runs while members are being torn down.
        stopTimer();

        // Attachments hold the controls and listen to parameters. Resetting them here detaches
        // them while the controls still exist, whatever order the members are declared in.
        outAttachment.reset();
        tapAttachment.reset();
        bypassAttachment.reset();

        // Open dialogs are destroyed while the toolbar is intact. Their answer callbacks then see
        // a null SafePointer or an emptied slot and do nothing.
        monoFrequencyDialog.reset();
        savePresetDialog.reset();
        messageBox.reset();

        // Its menu closes with it (ownMenu); other editors' menus stay open.
    }

    //==========================================================================
    void Toolbar::setScale (float newScale)
    {
        // The floor of 0.05 keeps fonts and sizes from collapsing to zero; an unchanged scale
        // skips the relayout entirely.
        newScale = juce::jmax (newScale, 0.05f);

        if (loom3::compat::approximatelyEqual (newScale, scale))
            return;

        scale = newScale;
        // The chips read their own scale copy in paintButton and paint, so each copy must follow
        // the toolbar's.
        slotSelector.scale = scale;
        tapSelector.scale = scale;
        settingsChip.scale = scale;
        bypassChip.scale = scale;

        brandLabel.setFont (kernedFont (9.5f * scale, true, 0.26f));
        outLabel.setFont (kernedFont (9.0f * scale, true, 0.1f));
        outReadout.setFont (loom3::ui::makeFont (10.0f * scale, true));

        // Every bound in resized is derived from scale, so the whole layout is recomputed.
        resized();
        repaint();
    }

    void Toolbar::refreshPresetLabel()
    {
        // Made once: the housekeeping tick calls this.
        static const juce::String unnamed ("Preset");
        const auto name = processor.getPresetName();
        // An empty name shows the fixed "Preset" text rather than a blank chip.
        presetChip.setButtonText (name.isEmpty() ? unnamed : name);
    }

    void Toolbar::refreshSlotSelector()
    {
        const auto index = processor.isSlotA() ? 0 : 1;

        if (slotSelector.getSelectedIndex() != index)
            slotSelector.setSelectedIndex (index, false);
    }

    void Toolbar::refreshFromState()
    {
        refreshPresetLabel();
        refreshSlotSelector();
    }

    void Toolbar::toggleSlot()
    {
        // Flips 0 to 1 and 1 to 0. notify = true routes the change through onChange to switchSlot,
        // the same path a click takes.
        slotSelector.setSelectedIndex (1 - juce::jlimit (0, 1, slotSelector.getSelectedIndex()), true);
    }

    void Toolbar::toggleBypass()
    {
        auto* bypass = parameters.getParameter (ParameterIds::bypass);

        if (bypass == nullptr)
            return;

        // The values still pending are recorded under the step they were made
        // in, then the toggle is recorded at once, before a later edit can
        // gather it into its own step.
        beginOwnUndoStep();
        // The value is in the parameter's own units. Its current normalised value above 0.5 counts
        // as on and is turned off; anything else is turned on.
        setParameterAsGesture (ParameterIds::bypass, bypass->getValue() > 0.5f ? 0.0f : 1.0f);
        recordPendingValues();
    }

    void Toolbar::switchSlot (int index)
    {
        // The slot being left is the processor's current one, not what the
        // selector shows: after a host state load the selector can lag until
        // the editor's next poll.  Choosing the current slot changes nothing.
        const auto switched = processor.switchToSlot (index == 1);

        // Resynced whether or not a switch happened, so a refused or redundant switch snaps the
        // selector back to the processor's slot.
        refreshSlotSelector();

        // Only a real switch replaces the state, so only then are listeners told.
        if (switched && onStateReplaced)
            onStateReplaced();
    }

    void Toolbar::setAnalyzerTap (int index)
    {
        // Without the parameter nothing is written, though the selector has already moved to the
        // clicked index.
        if (parameters.getParameter (ParameterIds::analyzerPrePost) == nullptr)
            return;

        beginOwnUndoStep();
        setParameterAsGesture (ParameterIds::analyzerPrePost, index == 1 ? 1.0f : 0.0f);
        recordPendingValues();
    }

    //==========================================================================
    void Toolbar::beginOwnUndoStep()
    {
        if (auto* undo = parameters.undoManager)
        {
            // copyState makes the state object write parameter values not yet in its tree. With an
            // undo manager set, those writes join the transaction still open, and
            // beginNewTransaction then starts a fresh one for the coming edit. The returned copy
            // is not used.
            parameters.copyState();
            undo->beginNewTransaction();
        }
    }

    void Toolbar::recordPendingValues()
    {
        // The same flush as above but with no new transaction, so the edit just made is recorded
        // in the step beginOwnUndoStep opened.
        if (parameters.undoManager != nullptr)
            parameters.copyState();
    }

    void Toolbar::setParameterAsGesture (const juce::String& parameterId, float value)
    {
        if (auto* parameter = parameters.getParameter (parameterId))
        {
            // Begin and end gestures mark a discrete edit for the host. convertTo0to1 maps the
            // real value into the normalised range setValueNotifyingHost expects.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    }

    void Toolbar::showWarning (const juce::String& title, const juce::String& message)
    {
        // A single OK button answers both Return and Escape with result 1.
        showMessage (juce::MessageBoxIconType::WarningIcon, title, message, { "OK" }, nullptr);
    }

    void Toolbar::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                               const juce::StringArray& buttons, std::function<void (int)> onResult)
    {
        auto box = std::make_unique<EditorDialog> (title, message, icon, *this);

        // The first button answers Return (result 1), the last Escape (0);
        // a lone button answers both.
        for (int i = 0; i < buttons.size(); ++i)
        {
            // With { "Save", "Discard", "Cancel" }, the results are 1, 2 and 0: Return picks Save
            // and Escape picks Cancel.
            const auto isFirst = i == 0, isLast = i == buttons.size() - 1;
            box->addButton (buttons[i], isLast && ! isFirst ? 0 : i + 1,
                            isFirst ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                            isLast ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());
        }

        // Any dialog already in messageBox is replaced, and openDialog's check then drops that
        // older dialog's answer.
        openDialog (messageBox, std::move (box), [this, callback = std::move (onResult)] (int result)
        {
            // Closed before the answer is acted on, which may open another.
            const auto finished = std::move (messageBox);

            if (callback != nullptr)
                callback (result);
        });
    }

    void Toolbar::openDialog (std::unique_ptr<juce::AlertWindow>& slot, std::unique_ptr<EditorDialog> dialog,
                              std::function<void (int)> onAnswer)
    {
        // The SafePointers let the answer detect that the toolbar, or the dialog itself, was
        // deleted in the meantime.
        juce::Component::SafePointer<Toolbar> safeThis (this);
        juce::Component::SafePointer<juce::AlertWindow> shown (dialog.get());
        // The reference is taken before the move, since dialog is null afterwards.
        auto& opened = *dialog;
        // Storing the dialog in the slot destroys any dialog it held before.
        slot = std::move (dialog);

        opened.open ([safeThis, shown, &slot, answer = std::move (onAnswer)] (int result)
        {
            // A dialog whose toolbar is gone, or that was replaced meanwhile,
            // answers nothing.
            if (safeThis != nullptr && shown != nullptr && slot.get() == shown.getComponent())
                answer (result);
        });
    }

    float Toolbar::rawGlobal (UiGlobalIndex index) const
    {
        return readUiValue (uiParameters.global (index));
    }

    //==========================================================================
    juce::String Toolbar::formatOutputGain (double db)
    {
        juce::String prefix;

        // Values within ±0.05 dB print as 0.0 dB with no sign, so no signed zero appears. 3.14
        // gives "+3.1 dB"; -6 gives the negative prefix before "6.0 dB".
        if (std::abs (db) < 0.05)
            db = 0.0;
        else if (db > 0.0)
            prefix = "+";
        else
            prefix = loom3::ui::utf8 ("\xe2\x88\x92");

        return prefix + juce::String (std::abs (db), 1) + " dB";
    }

    float Toolbar::dbToMeterProportion (float db) noexcept
    {
        // Linear over -60 to 0 dB: -30 gives 0.5, -80 gives 0 and +3 gives 1.
        return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
    }

    void Toolbar::timerCallback()
    {
        // Relaxed loads suffice because only the two values are read, with no other data depending
        // on their order.
        const auto P = processor.outputPeakDb.load (std::memory_order_relaxed);
        const auto Q = processor.outputRmsDb.load (std::memory_order_relaxed);

        // A one-pole follower that rises fast and falls slowly. From -20 toward a reading of -10
        // it moves 85% of the way, to -11.5. From -10 toward -20 it moves 22%, to -12.2.
        const auto peak = meterPeakDb + (P - meterPeakDb) * (P > meterPeakDb ? 0.85f : 0.22f);

        float hold;

        // A new peak at or above the hold resets it with 30 ticks, about a second at 33 ms. After
        // that the hold falls 0.8 dB per tick, but never below the smoothed peak.
        if (meterHoldDb <= peak)
        {
            hold = peak;
            meterHoldTicks = 30;
        }
        else if (meterHoldTicks > 0)
        {
            --meterHoldTicks;
            hold = meterHoldDb;
        }
        else
        {
            hold = juce::jmax (meterHoldDb - 0.8f, peak);
        }

        // RMS uses milder coefficients: 0.5 when rising, 0.14 when falling.
        const auto rms = meterRmsDb + (Q - meterRmsDb) * (Q > meterRmsDb ? 0.5f : 0.14f);

        // State is updated every tick, but a repaint is asked for only when a value moved more
        // than 0.05 dB.
        const auto moved = std::abs (peak - meterPeakDb) > 0.05f
                        || std::abs (rms - meterRmsDb) > 0.05f
                        || std::abs (hold - meterHoldDb) > 0.05f;

        meterPeakDb = peak;
        meterRmsDb = rms;
        meterHoldDb = hold;

        if (moved && ! meterPaused && ! meterArea.isEmpty())
        {
            // Only the meter rectangle, clipped to the toolbar, is repainted rather than the whole
            // strip.
            const auto dirty = meterArea.getIntersection (getLocalBounds());

            if (! dirty.isEmpty())
                repaint (dirty);
        }
    }

    void Toolbar::setMeterPaused (bool shouldPause)
    {
        if (meterPaused == shouldPause)
            return;

        meterPaused = shouldPause;
        const auto dirty = meterArea.getIntersection (getLocalBounds());

        // While paused, the timer keeps smoothing but skips repaints. Resuming repaints once so
        // the meter shows the current values straight away.
        if (! meterPaused && ! dirty.isEmpty())
            repaint (dirty);
    }

    //==========================================================================
    void Toolbar::resized()
    {
        const auto s = scale;
        const auto W = getWidth();
        const auto H = getHeight();

        // L is the logo width when drawn R (22s) high, keeping its aspect: a 200×100 image at
        // scale 1 gives 44. With no usable logo it is 0.
        const auto L = logo.isValid() && logo.getHeight() > 0
                         ? R ((float) ((double) logo.getWidth() * (double) R (22.0f * s) / (double) logo.getHeight()))
                         : 0;

        // The logo is drawn from x = 16s. The divider sits at brandX - 9s, which is 10 scaled
        // pixels past the logo's right edge, and the brand label starts 9 scaled pixels after the
        // divider.
        const auto brandX = L + R (10.0f * s) + R (16.0f * s) + R (9.0f * s);
        brandLabel.setBounds (brandX, H / 2 - R (8.0f * s), R (70.0f * s), R (16.0f * s));

        const auto c = R (26.0f * s);
        const auto y = H / 2 - c / 2;
        const auto gap = R (9.0f * s);

        const auto bypassWidth = R (92.0f * s);
        // Controls are laid out right to left from a 16-pixel right margin, each one gap apart. At
        // scale 1 and width 900: bypass at 792, tap at 671, slot at 590, meter at 477 and settings
        // at 438.
        const auto xB = W - R (16.0f * s) - bypassWidth;
        bypassChip.setBounds (xB, y, bypassWidth, c);

        // Each width is twice one rounded half, so both segments get equal whole-pixel widths and
        // segmentAt's split matches the painted divider.
        const auto tapWidth = 2 * R (56.0f * s);
        const auto xT = xB - gap - tapWidth;
        tapSelector.setBounds (xT, y, tapWidth, c);

        const auto slotWidth = 2 * R (36.0f * s);
        const auto xS = xT - gap - slotWidth;
        slotSelector.setBounds (xS, y, slotWidth, c);

        const auto bw = R (104.0f * s);
        const auto xM = xS - gap - bw;
        // meterArea is not a component. paint draws the meter there, and the OUT label, slider and
        // readout are placed inside it.
        meterArea = { xM, y, bw, c };

        const auto settingsWidth = R (30.0f * s);
        const auto xG = xM - gap - settingsWidth;
        settingsChip.setBounds (xG, y, settingsWidth, c);

        outLabel.setBounds (xM + R (10.0f * s), y, R (30.0f * s), c - R (3.0f * s));
        outSlider.setBounds (xM + R (38.0f * s), y, bw - R (38.0f * s) - gap, c - R (3.0f * s));
        // The readout shares the slider's bounds; since it ignores clicks, drags reach the slider
        // beneath it.
        outReadout.setBounds (outSlider.getBounds());

        const auto xP = brandX + R (70.0f * s) + R (18.0f * s);
        // The preset chip starts 18 scaled pixels after the brand label's box. It fills the room
        // up to the settings chip, clamped to 60–220 scaled pixels: at scale 1 with xP 167 and xG
        // 438, the 262 pixels of room become 220.
        const auto presetWidth = juce::jlimit (R (60.0f * s), R (220.0f * s), xG - gap - xP);
        presetChip.setBounds (xP, y, presetWidth, c);
    }

    void Toolbar::paint (juce::Graphics& g)
    {
        const auto s = scale;
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();

        g.fillAll (theme::popupBackground);

        // One hairline at the bottom and two faint white lines near the top frame the strip.
        g.setColour (theme::outline.withAlpha ((juce::uint8) 128));
        g.fillRect (0.0f, h - 1.0f, w, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRect (0.0f, 1.0f, w, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));
        g.fillRect (0.0f, 2.0f, w, 1.0f);

        if (logo.isValid() && logo.getHeight() > 0)
        {
            const auto logoHeight = 22.0f * s;
            const auto logoWidth = logoHeight * (float) logo.getWidth() / (float) logo.getHeight();

            if (logoWidth > 0.0f && logoHeight > 0.0f)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.setOpacity (1.0f);
                // The logo is drawn 22 scaled pixels high, centred vertically at x = 16s, with
                // width from its aspect ratio.
                g.drawImage (logo, juce::Rectangle<float> (16.0f * s, h / 2.0f - 11.0f * s, logoWidth, logoHeight),
                             juce::RectanglePlacement::stretchToFit);
            }
        }

        g.setColour (theme::outline.withAlpha ((juce::uint8) 128));
        g.drawLine ((float) brandLabel.getX() - 9.0f * s, h / 2.0f - 8.0f * s,
                    (float) brandLabel.getX() - 9.0f * s, h / 2.0f + 8.0f * s, 1.0f);

        // meterArea is empty until resized has run, so no meter is drawn before the first layout.
        if (meterArea.isEmpty())
            return;

        const juce::Rectangle<float> b ((float) meterArea.getX() + 0.5f, (float) meterArea.getY() + 0.5f,
                                        (float) juce::jmax (meterArea.getWidth() - 1, 0),
                                        (float) juce::jmax (meterArea.getHeight() - 1, 0));
        loom3::glass::paintGlassSurface (g, b, juce::jmin (b.getHeight() / 2.0f, 8.0f * s), false, false);

        // The meter track is inset 8 scaled pixels on each side, at most 2 scaled pixels tall, and
        // sits 3.5 scaled pixels above the bottom of the meter body.
        const auto tx = b.getX() + 8.0f * s;
        const auto tw = juce::jmax (b.getWidth() - 16.0f * s, 0.0f);
        const auto th = juce::jmin (b.getHeight(), 2.0f * s);
        const auto ty = b.getBottom() - th - 3.5f * s;

        g.setColour (juce::Colour (0xff10141a).withAlpha ((juce::uint8) 230));
        g.fillRect (tx, ty, tw, th);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRect (tx, ty - 1.0f, tw, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (tx, ty + th, tw, 1.0f);

        // A faint peak bar is drawn first and a brighter RMS bar over it. Bars narrower than half
        // a pixel are skipped.
        const auto pw = tw * dbToMeterProportion (meterPeakDb);

        if (pw > 0.5f)
        {
            g.setColour (theme::spectrumBlue.withAlpha ((juce::uint8) 51));
            g.fillRect (tx, ty, pw, th);
        }

        const auto rw = tw * dbToMeterProportion (meterRmsDb);

        if (rw > 0.5f)
        {
            g.setColour (theme::spectrumBlue.withAlpha ((juce::uint8) 122));
            g.fillRect (tx, ty, rw, th);
        }

        // At the -60 dB floor, the hold marker is not drawn. Its width is at least 1 pixel, and
        // its x is capped so a reading at or above 0 dB stays inside the track.
        if (meterHoldDb > -60.0f)
        {
            const auto mw = juce::jmax (s, 1.0f);
            const auto x = juce::jmin (tx + tw - mw, tx + tw * dbToMeterProportion (meterHoldDb));

            // From -0.1 dB upward the marker turns to the accent colour and grows a pixel beyond
            // the track at top and bottom.
            if (meterHoldDb >= -0.1f)
            {
                g.setColour (theme::accentFill);
                g.fillRect (x, ty - 1.0f, mw, th + 2.0f);
            }
            else
            {
                g.setColour (theme::spectrumPale.withAlpha ((juce::uint8) 140));
                g.fillRect (x, ty, mw, th);
            }
        }
    }
}
