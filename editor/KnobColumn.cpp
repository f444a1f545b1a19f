// The band panel's knob columns: the read-out (scrub, wheel, keys, reset and
// exact entry), the knob whose drag can be finished from outside, and the
// column's text refresh and typed-value application.

#include "editor/ControlBar.h"

#include "graph/ValueText.h"
#include "toolkit/HostConventions.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/Theme.h"
#include "toolkit/Fonts.h"

#include <cmath>
#include <limits>
#include <utility>

namespace zentrel::ui
{
    namespace
    {
        // Runs one knob column of the band panel: a slider that remembers its last drag event so
        // other controls can end its drag, a read-out label that turns a left press into a reset,
        // a vertical scrub or (after the double-click interval) an exact-entry field, and the
        // column that refreshes the read-out and applies typed values. Wheel and arrow steps go
        // through the read-out's wheel coalescer. Before it starts an edit, the read-out ends the
        // knob's wheel gesture and drag, so two edits never overlap. Each edit is bracketed by a
        // new undo transaction and a begin/end change gesture. Any step that may run listener code
        // is followed by a SafePointer check, because a listener may delete the read-out or the
        // panel.
        constexpr int scrubThresholdPixels = 4;
        // Used only when pixelsPerUnit is not positive: the scrub then moves in proportion of the
        // range, so 30 px of upward motion adds 0.1 of the full length.
        constexpr double normalisedScrubPixels = 300.0;
        // Under the fine modifiers, each pixel of motion counts as a tenth: 20 px up moves the
        // scrub as 2 px would.
        constexpr double fineScrubFactor = 0.1;
        constexpr int maxTypedCharacters = 32;
        const juce::Colour errorColour { 0xffff806a };

        const char* const fieldErrorDescription = "Invalid value or unit. Correct the draft, or press Escape to cancel.";
        const char* const readOutErrorDescription = "Invalid value or unit. The parameter is unchanged.";

        // Mouse-button bits are stripped so the left button held during a press or drag doesn't
        // stop a match against the host's reset or fine modifier sets.
        int keyboardModifiers (const juce::ModifierKeys& mods)
        {
            return mods.withoutMouseButtons().getRawFlags();
        }

        // Watches a read-out across calls that may delete it.
        using LabelPointer = juce::Component::SafePointer<ControlBar::ValueLabel>;
    }

    //==========================================================================
    double parseTime (const juce::String& text, double fallback)
    {
        // Returns milliseconds: "250ms" gives 250 and "0.25s" gives 250 too.
        auto t = text.trim().toLowerCase();
        double multiplier = 1.0;

        // "ms" is tested before "s" because "ms" also ends with "s"; in the other order "20ms"
        // would lose only its "s" and be scaled by 1000.
        if (t.endsWith ("ms"))
        {
            t = t.dropLastCharacters (2);
        }
        else if (t.endsWith ("s"))
        {
            t = t.dropLastCharacters (1);
            multiplier = 1000.0;
        }

        // The -1 handed to parseNumber is not a positive time, so if it comes back, or the result
        // is zero, negative or not finite, the caller's fallback is returned.
        const auto v = parseNumber (t, -1.0, {}) * multiplier;
        return (v > 0.0 && std::isfinite (v)) ? v : fallback;
    }

    //==========================================================================
    void ControlBar::CoordinatedSlider::mouseDown (const juce::MouseEvent& e)
    {
        // juce::MouseEvent cannot be assigned, so the optional is emptied and the event rebuilt in
        // place.
        lastDragEvent.reset();
        lastDragEvent.emplace (e);
        dragging = true;
        FeelSlider::mouseDown (e);
    }

    void ControlBar::CoordinatedSlider::mouseDrag (const juce::MouseEvent& e)
    {
        // After finishDrag has ended a drag from outside, the rest of that press's motion is
        // ignored until the next press.
        if (! dragging)
            return;

        lastDragEvent.reset();
        lastDragEvent.emplace (e);

        // The fine drag (scaled motion under the fine modifier) of the feel.
        FeelSlider::mouseDrag (e);
    }

    void ControlBar::CoordinatedSlider::mouseUp (const juce::MouseEvent& e)
    {
        // Cleared so a later finishDrag for this press does nothing.
        dragging = false;
        FeelSlider::mouseUp (e);
    }

    void ControlBar::CoordinatedSlider::finishDrag()
    {
        // Ends a drag from outside by replaying the last recorded event to the base as a release,
        // which closes the base slider's drag as if the button had been let go.
        if (! dragging || ! lastDragEvent.has_value())
            return;

        dragging = false;
        // A copy is passed, so the event stays valid even if the call leads back into mouseDown,
        // which rebuilds lastDragEvent.
        const auto last = *lastDragEvent;
        FeelSlider::mouseUp (last);
    }

    bool ControlBar::CoordinatedSlider::hitTest (int x, int y)
    {
        // With the property set, only the ring is hit. On a 100×100 knob (r = 50) a point hits
        // when it lies 43.25 to 50 px from the centre and dy < |dx|. So (95,50) hits, (50,5) hits,
        // and (50,95) misses because its dy of 45 is not below |dx| of 0.
        if (! (bool) getProperties().getWithDefault ("orlixRangeRing", false))
            return FeelSlider::hitTest (x, y);

        // Only the ring, without its open lower quarter.
        const auto r = (float) juce::jmin (getWidth(), getHeight()) * 0.5f;
        const auto dx = (float) x - (float) getWidth() * 0.5f;
        const auto dy = (float) y - (float) getHeight() * 0.5f;
        const auto d = std::sqrt (dx * dx + dy * dy);

        return d >= 0.865f * r && d <= r && dy < std::abs (dx);
    }

    //==========================================================================
    ControlBar::ValueLabel::ValueLabel() = default;

    ControlBar::ValueLabel::~ValueLabel()
    {
        // The field-opening timer is stopped so it cannot fire on a deleted label, and a scrub
        // still in progress closes its change gesture.
        juce::Timer::stopTimer();

        if (scrubGestureOpen && parameter != nullptr)
            parameter->endChangeGesture();
    }

    void ControlBar::ValueLabel::endScrubGesture()
    {
        // Guarded by the flag so the gesture ends once, however many paths call this; it also
        // restores the text colour that the scrub turned white.
        if (! scrubGestureOpen)
            return;

        scrubGestureOpen = false;
        setColour (juce::Label::textColourId, theme::textPrimary);

        if (parameter != nullptr)
            parameter->endChangeGesture();
    }

    void ControlBar::ValueLabel::endEdit()
    {
        // Closes everything the read-out has in progress: an open field is discarded, then the
        // error state, the wheel gesture, the knob's wheel gesture and an open scrub are ended.
        // Each of these may run listeners that delete the label, hence the checks between them.
        LabelPointer self (this);
        juce::Timer::stopTimer();

        if (getCurrentTextEditor() != nullptr)
        {
            // closingField makes the field callbacks below ignore the change, return, escape and
            // focus-loss events raised while the field is being hidden.
            const juce::ScopedValueSetter<bool> closing (closingField, true);
            hideEditor (true);
        }

        if (self == nullptr)
            return;

        showValueError (false);
        wheelCoalescer.endGesture();

        if (self == nullptr)
            return;

        if (knob != nullptr)
            knob->endWheelGesture();

        if (self == nullptr)
            return;

        if (scrubGestureOpen)
        {
            scrubbing = false;
            endScrubGesture();
        }

        // Like a knob drag that was finished, the rest of the press does nothing.
        pressArmed = false;
    }

    void ControlBar::ValueLabel::showValueError (bool shouldShow)
    {
        // Marks the error on the open field (outline and description) and on the read-out itself
        // (description, plus the badge drawn in paintOverChildren).
        showingError = shouldShow;

        if (auto* field = getCurrentTextEditor())
        {
            const auto outline = shouldShow ? errorColour : theme::accentFill;
            field->setColour (juce::TextEditor::outlineColourId, outline);
            field->setColour (juce::TextEditor::focusedOutlineColourId, outline);
            field->setDescription (shouldShow ? juce::String (fieldErrorDescription) : juce::String());
        }

        setDescription (shouldShow ? juce::String (readOutErrorDescription) : juce::String());
        repaint();
    }

    void ControlBar::ValueLabel::resetToDefault()
    {
        // The parameter outlives the read-out, so the gesture ends even if a
        // listener deletes the panel meanwhile.
        auto* const target = parameter;

        // Callers check that parameter is non-null first. A reset is one undo transaction with its
        // own begin/end gesture.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction (undoName);

        target->beginChangeGesture();
        target->setValueNotifyingHost (target->getDefaultValue());
        target->endChangeGesture();
    }

    //==========================================================================
    void ControlBar::ValueLabel::mouseEnter (const juce::MouseEvent&)
    {
        // Repaints only when the hover state changes; paint draws the box while hovered.
        if (! hovered)
        {
            hovered = true;
            repaint();
        }
    }

    void ControlBar::ValueLabel::mouseExit (const juce::MouseEvent&)
    {
        if (hovered)
        {
            hovered = false;
            repaint();
        }
    }

    void ControlBar::ValueLabel::mouseDown (const juce::MouseEvent& e)
    {
        LabelPointer self (this);

        // Every press starts without scrub state, whatever the last one left:
        // only a left press on the enabled read-out may scrub with the drag
        // that follows, and a scrub whose release never arrived ends here.
        scrubbing = false;
        pressArmed = false;
        endScrubGesture();

        // A right press, a press without the left button, a disabled read-out, an open field or a
        // missing knob return here with the scrub state already cleared.
        if (self == nullptr || ! isEnabled() || getCurrentTextEditor() != nullptr || knob == nullptr
            || e.mods.isRightButtonDown() || ! e.mods.isLeftButtonDown())
            return;

        // A second press inside the double-click interval cancels the opening.
        juce::Timer::stopTimer();

        // Focus lets Return, Tab and the arrows reach keyPressed.
        if (isShowing())
            grabKeyboardFocus();

        if (self == nullptr || knob == nullptr)
            return;

        // The knob's wheel gesture, its drag and this read-out's own wheel gesture are ended, so
        // the new press starts a separate edit. Each step may end a gesture whose listeners delete
        // the label.
        knob->endWheelGesture();

        if (self == nullptr || knob == nullptr)
            return;

        knob->finishDrag();

        if (self == nullptr)
            return;

        wheelCoalescer.endGesture();

        if (self == nullptr)
            return;

        // A reset press is all its press does: no scrub, no field.
        const auto resets = parameter != nullptr
                            && keyboardModifiers (e.mods) == loom3::ui::hostModifierConvention().resetModifiers;
        pressArmed = ! resets;

        if (resets)
            resetToDefault();
    }

    void ControlBar::ValueLabel::mouseDrag (const juce::MouseEvent& e)
    {
        if (! pressArmed || ! isEnabled() || getCurrentTextEditor() != nullptr || knob == nullptr)
            return;

        LabelPointer self (this);

        // Below the threshold the press may still become a click, which mouseUp turns into the
        // field.
        if (! scrubbing)
        {
            if (e.getDistanceFromDragStart() < scrubThresholdPixels)
                return;

            // The first event beyond the threshold only starts the scrub.
            scrubbing = true;
            lastScrubY = e.position.y;
            // The scrub starts from the knob's current value, not from where the press landed.
            scrubValue = knob->getValue();
            scrubProportion = knob->valueToProportionOfLength (scrubValue);

            if (parameter != nullptr && ! scrubGestureOpen)
            {
                if (undoManager != nullptr)
                    undoManager->beginNewTransaction (undoName);

                parameter->beginChangeGesture();
                scrubGestureOpen = true;

                if (self != nullptr)
                    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
            }

            return;
        }

        // Fine needs every bit of the host's fine set held, and does not apply when the convention
        // defines none.
        const auto fine = (keyboardModifiers (e.mods) & loom3::ui::hostModifierConvention().fineModifiers)
                              == loom3::ui::hostModifierConvention().fineModifiers
                          && loom3::ui::hostModifierConvention().fineModifiers != 0;
        // Screen y grows downward, so upward motion is positive: moving from y 100 to 80 gives
        // +20, or +2 under fine.
        const auto delta = (double) (lastScrubY - e.position.y) * (fine ? fineScrubFactor : 1.0);
        lastScrubY = e.position.y;

        // With pixelsPerUnit at 10, those 20 px add 2.0 units.
        if (pixelsPerUnit > 0.0)
        {
            const auto start = knob->getMinimum();
            // jmax keeps the limits ordered for jlimit even if the knob's range is inverted.
            const auto end = juce::jmax (knob->getMaximum(), start);
            auto v = juce::jlimit (start, end, scrubValue + delta / pixelsPerUnit);
            // scrubValue keeps the unsnapped value, so small motions add up and pass through a
            // detent instead of being caught by it on every event.
            scrubValue = v;

            if (! fine)
                v = loom3::ui::snapToDetent (v, feel.detentStep, feel.detentWindow, feel.anchorValue, feel.anchorWindow);

            // The update is synchronous, so the parameter changes inside the open gesture.
            knob->setValue (v, juce::sendNotificationSync);
        }
        else
        {
            const auto p = juce::jlimit (0.0, 1.0, scrubProportion + delta / normalisedScrubPixels);
            scrubProportion = p;
            knob->setValue (knob->proportionOfLengthToValue (p), juce::sendNotificationSync);
        }
    }

    void ControlBar::ValueLabel::mouseUp (const juce::MouseEvent& e)
    {
        LabelPointer self (this);

        // The release leaves no scrub state behind.
        const auto scrubbed = std::exchange (scrubbing, false);
        // std::exchange reads and clears both flags in one step, so no path out of this method
        // leaves them set.
        const auto armed = std::exchange (pressArmed, false);

        if (scrubGestureOpen)
        {
            endScrubGesture();

            if (self == nullptr)
                return;
        }

        if (getCurrentTextEditor() != nullptr || knob == nullptr)
            return;

        // A lone click opens the field once the double-click interval has
        // passed; a second click inside it resets instead.
        if (armed && ! scrubbed && e.getNumberOfClicks() < 2 && ! e.mods.isRightButtonDown())
            juce::Timer::startTimer (juce::MouseEvent::getDoubleClickTimeout());
    }

    void ControlBar::ValueLabel::timerCallback()
    {
        // Fires after the double-click interval from a lone click. The field opens only if the
        // read-out is still enabled, shown and without a field.
        juce::Timer::stopTimer();

        if (isEnabled() && isShowing() && getCurrentTextEditor() == nullptr && onClickWithoutDrag != nullptr)
        {

            // The callback runs from a copy, so it stays alive even if it replaces
            // onClickWithoutDrag or deletes the label.
            const auto open = onClickWithoutDrag;
            open();
        }
    }

    void ControlBar::ValueLabel::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown() || ! isEnabled() || parameter == nullptr)
            return;

        LabelPointer self (this);
        // endEdit discards whatever the first click opened before the value returns to its
        // default.
        endEdit();

        if (self == nullptr || parameter == nullptr)
            return;

        resetToDefault();
    }

    void ControlBar::ValueLabel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
    {
        if (! isEnabled() || getCurrentTextEditor() != nullptr || parameter == nullptr)
            return;

        LabelPointer self (this);

        if (knob != nullptr)
        {
            knob->endWheelGesture();

            if (self == nullptr || knob == nullptr)
                return;

            knob->finishDrag();

            if (self == nullptr)
                return;
        }

        // The wheel turns the event into whole steps by its time. With no whole step yet, the
        // coalescer is only touched.
        wheelCoalescer.setParameter (parameter);
        const auto steps = wheel.consume (details, e.eventTime.toMilliseconds());

        if (steps != 0)
            wheelCoalescer.applySteps (steps, feel, e.mods.isShiftDown());
        else
            wheelCoalescer.touch();
    }

    bool ControlBar::ValueLabel::keyPressed (const juce::KeyPress& key)
    {
        if (! isEnabled())
            return false;

        LabelPointer self (this);
        const auto mods = key.getModifiers();

        // Return opens the field fresh; Tab moves focus to the next sibling, or the previous one
        // with Shift, after closing any edit.
        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            endEdit();

            if (self != nullptr)
                showEditor();

            return true;
        }

        if (key.isKeyCode (juce::KeyPress::tabKey))
        {
            endEdit();

            if (self != nullptr)
                moveKeyboardFocusToSibling (! mods.isShiftDown());

            return true;
        }

        int direction = 0;

        if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
            direction = 1;
        else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
            direction = -1;
        else
            return false;

        const auto flags = keyboardModifiers (mods);

        // Any modifier other than plain Shift leaves the arrow key unhandled, so it passes up to
        // the editor's shortcuts.
        if ((flags != 0 && flags != juce::ModifierKeys::shiftModifier) || parameter == nullptr)
            return false;

        if (knob != nullptr)
        {
            knob->endWheelGesture();

            // The key was still used, so true is returned even when the label is gone.
            if (self == nullptr || knob == nullptr)
                return true;

            knob->finishDrag();

            if (self == nullptr)
                return true;
        }

        wheelCoalescer.setParameter (parameter);
        wheelCoalescer.applySteps (direction, feel, flags == juce::ModifierKeys::shiftModifier);
        return true;
    }

    void ControlBar::ValueLabel::focusLost (FocusChangeType)
    {
        LabelPointer self (this);
        // Losing focus ends the wheel gesture, so a later wheel or arrow edit starts a new undo
        // step.
        wheelCoalescer.endGesture();

        if (self != nullptr)
            repaint();
    }

    //==========================================================================
    void ControlBar::ValueLabel::textEditorTextChanged (juce::TextEditor&)
    {
        // Typing clears the error marks, but not the events raised while the field is closing.
        if (! closingField)
            showValueError (false);
    }

    void ControlBar::ValueLabel::commitField()
    {
        auto* field = getCurrentTextEditor();

        if (field == nullptr)
            return;

        // The field's own text is applied, even when it equals the label's
        // (rounded) display text.
        const auto typed = field->getText();
        LabelPointer self (this);

        {
            // Keeps the focus loss caused by hiding from re-entering leaveField and committing
            // twice.
            const juce::ScopedValueSetter<bool> closing (closingField, true);
            hideEditor (true);
        }

        if (self != nullptr && onCommitText != nullptr)
        {
            const auto commit = onCommitText;
            commit (typed);
        }
    }

    void ControlBar::ValueLabel::textEditorReturnKeyPressed (juce::TextEditor& field)
    {
        if (closingField || getCurrentTextEditor() != &field)
            return;

        // An invalid draft on Return keeps the field open with the error shown.
        if (validateDraft != nullptr && ! validateDraft (field.getText()))
        {
            showValueError (true);
            return;
        }

        showValueError (false);
        commitField();
    }

    void ControlBar::ValueLabel::textEditorEscapeKeyPressed (juce::TextEditor& field)
    {
        if (closingField || getCurrentTextEditor() != &field)
            return;

        // Escape discards the draft and leaves the parameter as it was.
        showValueError (false);
        const juce::ScopedValueSetter<bool> closing (closingField, true);
        hideEditor (true);
    }

    void ControlBar::ValueLabel::leaveField()
    {
        auto* field = getCurrentTextEditor();

        if (field == nullptr || closingField)
            return;

        // On focus loss an invalid draft is discarded and the error moves to the read-out, whose
        // description says the parameter is unchanged.
        if (validateDraft != nullptr && ! validateDraft (field->getText()))
        {
            LabelPointer self (this);

            {
                const juce::ScopedValueSetter<bool> closing (closingField, true);
                hideEditor (true);
            }

            if (self != nullptr)
                showValueError (true);

            return;
        }

        showValueError (false);
        commitField();
    }

    void ControlBar::ValueLabel::textEditorFocusLost (juce::TextEditor& field)
    {
        if (getCurrentTextEditor() == &field)
            leaveField();
    }

    void ControlBar::ValueLabel::editorShown (juce::TextEditor* field)
    {
        LabelPointer self (this);
        juce::Label::editorShown (field);

        // TypingFocus keeps the keyboard in the field while it is open; editorAboutToBeHidden
        // drops it before the base class hides the field.
        if (self != nullptr && field != nullptr && getCurrentTextEditor() == field)
            typingFocus = std::make_unique<loom3::ui::TypingFocus> (*field);
    }

    void ControlBar::ValueLabel::editorAboutToBeHidden (juce::TextEditor* field)
    {
        typingFocus.reset();
        juce::Label::editorAboutToBeHidden (field);
    }

    void ControlBar::ValueLabel::inputAttemptWhenModal()
    {
        // A click elsewhere while the field is open commits the draft or rejects it, as losing
        // focus does.
        if (getCurrentTextEditor() != nullptr)
            leaveField();
        else
            juce::Label::inputAttemptWhenModal();
    }

    //==========================================================================
    void ControlBar::ValueLabel::paint (juce::Graphics& g)
    {
        if (getCurrentTextEditor() == nullptr)
        {
            const auto w = (float) juce::jmax (getWidth() - 2, 0);
            const auto h = (float) juce::jmax (getHeight() - 2, 0);
            const auto focused = hasKeyboardFocus (false);

            // The box shows while hovered, scrubbing or focused, with a stronger outline when
            // focused. An enabled idle read-out gets only the underline, and a disabled one only
            // its text.
            if (hovered || scrubGestureOpen || focused)
            {
                const juce::Rectangle<float> box (1.0f, 1.0f, w, h);
                g.setColour (juce::Colour (0xdb151920));
                g.fillRoundedRectangle (box, 4.0f * scale);
                g.setColour (focused ? theme::textSecondary.withAlpha ((juce::uint8) 204)
                                     : theme::accent.withAlpha ((juce::uint8) 56));
                g.drawRoundedRectangle (box, 4.0f * scale, 1.0f);
            }
            else if (isEnabled())
            {
                // A faint underline marks the read-out as editable.
                g.setColour (theme::textMuted.withAlpha ((juce::uint8) 56));
                // The underline sits 2 px above the bottom, inset by 7 × scale at each end.
                g.drawLine (1.0f + 7.0f * scale, h, (float) getWidth() - 1.0f - 7.0f * scale, h, 1.0f);
            }
        }

        juce::Label::paint (g);
    }

    void ControlBar::ValueLabel::paintOverChildren (juce::Graphics& g)
    {
        if (! showingError)
            return;

        // Drawn over children so the error frame and "!" badge also cover an open field.
        g.setColour (errorColour);
        g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0),
                                                        (float) juce::jmax (getHeight() - 1, 0)),
                                3.0f, 1.5f);

        // At scale 1.5 the badge is 15 px wide, never wider than the read-out.
        const auto badgeWidth = juce::jmin (getWidth(), juce::roundToInt (10.0f * scale));
        g.setFont (loom3::ui::makeFont (12.0f * scale, true));
        g.drawText ("!", juce::Rectangle<int> (getWidth() - badgeWidth, 0, badgeWidth, getHeight()),
                    juce::Justification::centred, true);
    }

    //==========================================================================
    ControlBar::KnobColumn::~KnobColumn()
    {
        // The attachment goes first, while the column's formatting and parsing functions are still
        // set.
        attachment.reset();
        editOriginText = {};
        formatDisplay = nullptr;
        formatForEdit = nullptr;
        parseText = nullptr;
    }

    void ControlBar::KnobColumn::refreshText()
    {
        // Skipped while the field is open, so the user's typing is not overwritten.
        if (formatDisplay != nullptr && valueLabel.getCurrentTextEditor() == nullptr)
            valueLabel.setText (formatDisplay (knob.getValue()), juce::dontSendNotification);
    }

    bool ControlBar::KnobColumn::endInteractions (juce::Component& owner)
    {
        juce::Component::SafePointer<juce::Component> watch (&owner);
        // Returns false when ending the edit deleted `owner`, telling the caller to stop.
        valueLabel.endEdit();

        if (watch == nullptr)
            return false;

        if (knob.isDragging() && knob.hasRememberedDragEvent())
            knob.finishDrag();

        return watch != nullptr;
    }

    void ControlBar::KnobColumn::applyTypedText (const juce::String& text)
    {
        // Text equal to editOriginText changes nothing. The parser gets the current value as its
        // fallback, and the result is clamped: in a 20 to 20000 range, a typed 30000 becomes
        // 20000.
        if (parseText != nullptr && text != editOriginText)
        {
            const auto current = knob.getValue();
            const auto start = knob.getMinimum();
            const auto v = juce::jlimit (start, juce::jmax (knob.getMaximum(), start), parseText (text, current));

            // A value approximately equal to the current one opens no undo step or gesture.
            if (! loom3::compat::approximatelyEqual (v, current))
            {
                juce::Component::SafePointer<juce::Component> self (&knob);
                auto* const target = valueLabel.parameter;

                if (valueLabel.undoManager != nullptr)
                    valueLabel.undoManager->beginNewTransaction (valueLabel.undoName);

                if (target != nullptr)
                    target->beginChangeGesture();

                knob.setValue (v, juce::sendNotificationSync);

                if (target != nullptr)
                    target->endChangeGesture();

                // If the knob was deleted by a listener, no refresh follows.
                if (self == nullptr)
                    return;
            }
        }

        // Always rewrites the read-out in display form, also when the value did not change.
        refreshText();
    }
}
