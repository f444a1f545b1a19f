/*
 * Extends juce::Slider with fine drag, detent snapping, a modifier reset click, and wheel or
 * arrow-key steps grouped into one drag gesture. Presses, double clicks and the first wheel or key
 * step go through beginInteraction, which can end an open wheel gesture and calls
 * onInteractionStart. While interactionAnnounced is set, startedDragging does not announce the
 * same interaction again. Wheel and key steps keep a GuardedDragNotification in wheelDrag, and a
 * 60 ms timer closes it once wheelIdleMs passes without a step. Callbacks may delete the slider,
 * so code that runs after one checks a SafePointer before touching members.
 */
#include "toolkit/FeelSlider.h"

#include "toolkit/HostConventions.h"

#include <cstdlib>
#include <new>

namespace loom3::ui
{
    namespace
    {
        constexpr int wheelTimerIntervalMs = 60;

        // Keyboard modifiers only (mouse-button flags removed).
        int keyboardModifiers (const juce::ModifierKeys& mods)
        {
            return mods.withoutMouseButtons().getRawFlags();
        }

        bool includes (const juce::ModifierKeys& mods, int flags)
        {
            // True when every flag in `flags` is held; extra keys held beside them do not make it
            // false.
            return (keyboardModifiers (mods) & flags) == flags;
        }

        // Sets `flag` for the lifetime of the guard and puts its previous value
        // back afterwards, unless the component that owns it was deleted.
        class ScopedFlag
        {
        public:
            ScopedFlag (juce::Component& owner, bool& flagToSet)
                : component (&owner), flag (flagToSet), previous (flagToSet)
            {
                flag = true;
            }

            ~ScopedFlag()
            {
                // If the owner was deleted, the referenced flag was its member and is gone with
                // it, so it is not written.
                if (component != nullptr)
                    flag = previous;
            }

        private:
            juce::Component::SafePointer<juce::Component> component;
            bool& flag;
            const bool previous;

            JUCE_DECLARE_NON_COPYABLE (ScopedFlag)
        };
    }

    //==========================================================================
    class FeelSlider::GuardedDragNotification
    {
    public:
        // Placement new into raw storage lets the destructor skip the notification's own
        // destructor when the slider has died, which a plain member could not do.
        explicit GuardedDragNotification (juce::Slider& s)
            : slider (&s)
        {
            ::new (static_cast<void*> (storage)) juce::Slider::ScopedDragNotification (s);
        }

        ~GuardedDragNotification()
        {
            // Reporting the drag end of a deleted slider would touch freed memory.
            if (slider != nullptr)
                std::launder (reinterpret_cast<juce::Slider::ScopedDragNotification*> (storage))->~ScopedDragNotification();
        }

    private:
        juce::Component::SafePointer<juce::Slider> slider;
        alignas (juce::Slider::ScopedDragNotification) unsigned char storage[sizeof (juce::Slider::ScopedDragNotification)];

        JUCE_DECLARE_NON_COPYABLE (GuardedDragNotification)
    };

    //==========================================================================
    FeelSlider::FeelSlider() = default;

    FeelSlider::FeelSlider (const juce::String& componentName)
        : juce::Slider (componentName)
    {
    }

    FeelSlider::FeelSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
        : juce::Slider (style, textBoxPosition)
    {
    }

    // wheelDrag is reset here, while the Slider part still exists, so its drag end is reported on
    // a whole object.
    FeelSlider::~FeelSlider()
    {
        stopTimer();
        wheelDrag.reset();
        onInteractionStart = nullptr;
    }

    void FeelSlider::setFeel (const FeelSpec& spec)
    {
        feel = spec;

        // No modifier key may turn a drag into a velocity drag: the modifiers
        // mean fine drag and reset here.
        setVelocityModeParameters (getVelocitySensitivity(), getVelocityThreshold(), getVelocityOffset(),
                                   false, juce::ModifierKeys::ctrlAltCommandModifiers);

        // Alt is the base slider's own reset modifier; mouseDown handles the host's reset modifier
        // itself.
        if (feel.resetOnDoubleClick)
            setDoubleClickReturnValue (true, feel.defaultValue, juce::ModifierKeys::altModifier);
    }

    bool FeelSlider::beginInteraction (bool endWheelFirst)
    {
        // A call made while onInteractionStart is still running is refused.
        if (inInteractionStart)
            return false;

        juce::Component::SafePointer<FeelSlider> self (this);
        // If the callback deletes the slider, the flag is never reset, but no object remains to
        // read it.
        inInteractionStart = true;

        if (endWheelFirst)
            endWheelGesture();

        if (self != nullptr && onInteractionStart != nullptr)
        {
            // Copied first, so the callback may reassign or clear onInteractionStart while it
            // runs.
            const auto callback = onInteractionStart;
            callback();
        }

        if (self == nullptr)
            return false;

        inInteractionStart = false;
        // Callers stop when the callback disabled the slider.
        return isEnabled();
    }

    void FeelSlider::endWheelGesture()
    {
        stopTimer();

        // Taken out first, so that a listener called with the drag end finds
        // the gesture closed already.
        if (auto drag = std::move (wheelDrag))
            drag.reset();
    }

    void FeelSlider::setValueInsideDrag (double newValue)
    {
        juce::Component::SafePointer<FeelSlider> self (this);
        // Wrapping the value change in a drag start and end makes it one complete gesture for
        // listeners. A drag-start listener may delete the slider, which is why the value is set
        // only when self survives.
        const GuardedDragNotification drag (*this);

        if (self != nullptr)
            setValue (newValue, juce::sendNotificationSync);
    }

    //==========================================================================
    void FeelSlider::mouseDown (const juce::MouseEvent& e)
    {
        if (inInteractionStart)
            return;

        juce::Component::SafePointer<FeelSlider> self (this);

        // Presses that are not a plain left press go to the base slider unchanged, after any open
        // wheel gesture is closed.
        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        {
            endWheelGesture();

            if (self != nullptr)
                juce::Slider::mouseDown (e);

            return;
        }

        if (! beginInteraction (true))
            return;

        // While this flag is set, startedDragging, which the base slider may call during the
        // press, does not call onInteractionStart a second time.
        const ScopedFlag announced (*this, interactionAnnounced);

        if (isDoubleClickReturnEnabled()
            && keyboardModifiers (e.mods) == hostModifierConvention().resetModifiers)
        {
            setValueInsideDrag (getDoubleClickReturnValue());
            return;
        }

        // Both positions start at the press point; mouseDrag then moves dragPosition by scaled
        // pointer deltas.
        lastMousePosition = dragPosition = e.position;
        fineActive = includes (e.mods, hostModifierConvention().fineModifiers);
        juce::Slider::mouseDown (e);
    }

    void FeelSlider::mouseDrag (const juce::MouseEvent& e)
    {
        fineActive = includes (e.mods, hostModifierConvention().fineModifiers);

        const auto delta = e.position - lastMousePosition;
        lastMousePosition = e.position;
        // With a fineDragFactor of 0.1, a 20-pixel move adds 2 pixels, so the base slider sees a
        // tenth of the travel. Pressing or releasing the modifier mid-drag scales only later
        // deltas, so the value does not jump.
        dragPosition += delta * (fineActive ? (float) feel.fineDragFactor : 1.0f);

        if (isEnabled())
            juce::Slider::mouseDrag (e.withNewPosition (dragPosition));
    }

    void FeelSlider::mouseUp (const juce::MouseEvent& e)
    {
        juce::Component::SafePointer<FeelSlider> self (this);
        // The release is reported at the virtual position, so the final value matches the last
        // drag event.
        juce::Slider::mouseUp (e.withNewPosition (dragPosition));

        if (self != nullptr)
            fineActive = false;
    }

    void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (inInteractionStart)
            return;

        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        {
            if (isEnabled())
                juce::Slider::mouseDoubleClick (e);

            return;
        }

        if (! beginInteraction (true))
            return;

        const ScopedFlag announced (*this, interactionAnnounced);
        // Same announced flag as in mouseDown, so a drag start triggered by the double click is
        // not announced twice.
        juce::Slider::mouseDoubleClick (e);
    }

    double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
    {
        // Fine drags and values not set by a drag pass through unsnapped; detents apply only while
        // dragging coarsely.
        if (dragMode == notDragging || fineActive)
            return attemptedValue;

        return snapToDetent (attemptedValue, feel.detentStep, feel.detentWindow,
                             feel.anchorValue, feel.anchorWindow);
    }

    void FeelSlider::startedDragging()
    {
        // Interactions started in this class have already called onInteractionStart; only drags
        // started some other way reach the callback here.
        if (interactionAnnounced)
            return;

        juce::Component::SafePointer<FeelSlider> self (this);

        // While applyWheelSteps opens its own drag notification, that drag start must not end the
        // wheel gesture it is opening.
        if (! suppressWheelEnd)
            endWheelGesture();

        if (self != nullptr && onInteractionStart != nullptr)
        {
            const auto callback = onInteractionStart;
            callback();
        }
    }

    //==========================================================================
    void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
    {
        if (! isEnabled() || ! isScrollWheelEnabled() || isTwoValue() || isThreeValue())
        {
            juce::Slider::mouseWheelMove (e, details);
            return;
        }

        // Some systems deliver the same wheel event twice.
        const auto eventTime = e.eventTime.toMilliseconds();

        // A repeated time stamp is treated as the duplicate delivery and dropped.
        if (eventTime == lastWheelEventTime)
            return;

        lastWheelEventTime = eventTime;

        // A wheel event during a button press, or on an empty range, is swallowed and not passed
        // to the base slider.
        if (e.mods.isAnyMouseButtonDown() || ! (getMinimum() < getMaximum()))
            return;

        const auto steps = wheel.consume (details, eventTime);

        if (steps == 0)
        {
            // A smooth wheel's sub-step deltas keep an open gesture alive without moving the
            // value.
            if (wheelDrag != nullptr)
                lastWheelMs = juce::Time::getMillisecondCounter();

            return;
        }

        juce::Component::SafePointer<FeelSlider> self (this);
        // Closing the text box may run listeners that delete the slider, hence the check before
        // stepping.
        hideTextBox (false);

        if (self != nullptr)
            applyWheelSteps (steps, e.mods.isShiftDown());
    }

    bool FeelSlider::keyPressed (const juce::KeyPress& key)
    {
        if (! isEnabled())
            return false;

        const auto mods = key.getModifiers();
        // Shift held on its own selects the fine step.
        const auto shiftAlone = keyboardModifiers (mods) == juce::ModifierKeys::shiftModifier;

        if (! mods.isAnyModifierKeyDown() || shiftAlone)
        {
            if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
            {
                applyWheelSteps (1, shiftAlone);
                return true;
            }

            if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
            {
                applyWheelSteps (-1, shiftAlone);
                return true;
            }
        }

        // Any other modified key is left unhandled, so it can reach other key listeners.
        if (mods.isAnyModifierKeyDown())
            return false;

        return juce::Slider::keyPressed (key);
    }

    void FeelSlider::stepOnce (double& value, int direction, bool fine)
    {
        if (feel.wheelMode != WheelMode::normalised)
        {
            value = stepValue (value, direction, feel, fine, getMinimum(), getMaximum());
            return;
        }

        const auto step = fine ? feel.wheelFineStep : feel.wheelStep;

        // A zero or negative step leaves the value unchanged, so the wheel does nothing.
        if (step <= 0.0)
            return;

        // The grid lies over the slider's own proportion (its skew included).
        value = proportionOfLengthToValue (detail::nextGridProportion (valueToProportionOfLength (value), step, direction));
    }

    void FeelSlider::applyWheelSteps (int steps, bool fine)
    {
        if (inInteractionStart || ! isEnabled() || steps == 0)
            return;

        // Only the first step of a run announces the interaction; later steps reuse the open
        // gesture.
        if (wheelDrag == nullptr && ! beginInteraction (false))
            return;

        juce::Component::SafePointer<FeelSlider> self (this);
        const ScopedFlag announced (*this, interactionAnnounced);
        // The idle time checked in timerCallback is measured from this stamp.
        lastWheelMs = juce::Time::getMillisecondCounter();

        if (wheelDrag == nullptr)
        {
            // The drag start makes a parameter attachment begin its change gesture.
            std::unique_ptr<GuardedDragNotification> drag;
            {
                const ScopedFlag suppress (*this, suppressWheelEnd);
                drag = std::make_unique<GuardedDragNotification> (*this);
            }

            // A drag-start listener deleted the slider; the local drag object is then destroyed
            // without reporting an end.
            if (self == nullptr)
                return;

            wheelDrag = std::move (drag);
        }

        // The timer is started once per gesture and stopped by endWheelGesture.
        if (! isTimerRunning())
            startTimer (wheelTimerIntervalMs);

        const auto direction = steps > 0 ? 1 : -1;
        auto value = getValue();

        // Steps are applied one at a time to a local copy, then one setValue sends a single
        // notification. For example, 3 steps of 0.05 from a proportion of 0.52 go to 0.55, 0.60
        // and 0.65.
        for (int i = std::abs (steps); --i >= 0;)
            stepOnce (value, direction, fine);

        setValue (value, juce::sendNotificationSync);
    }

    void FeelSlider::timerCallback()
    {
        // Unsigned subtraction keeps the elapsed time correct even when the millisecond counter
        // wraps.
        if (juce::Time::getMillisecondCounter() - lastWheelMs >= wheelIdleMs)
            endWheelGesture();
    }
}
