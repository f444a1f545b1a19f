#pragma once

#include "toolkit/FeelStepping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace loom3::ui
{
    // A slider with the toolkit's feel: detents while dragging coarsely, a fine
    // drag under the host's fine modifier, a reset click under the host's reset
    // modifier, and wheel and arrow-key steps gathered into one drag gesture
    // (one drag start and one drag end for a run of steps, ended after 400 ms
    // without steps).  Message thread only.
    class FeelSlider : public juce::Slider,
                       public juce::Timer
    {
    public:
        // Constructed like a juce::Slider.
        FeelSlider();
        explicit FeelSlider (const juce::String& componentName);
        FeelSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition);
        ~FeelSlider() override;

        // Called when a user interaction begins (press, double click, first wheel
        // or key step, a drag begun elsewhere).  May delete the slider.
        std::function<void()> onInteractionStart;

        FeelSpec feel;
        WheelAccumulator wheel;

        // Takes over `spec`, switches the modifier-driven velocity drag off and,
        // when that feel resets, enables the double-click return to its default.
        void setFeel (const FeelSpec& spec);

        // Steps the value |steps| times in the feel's wheel mode inside the open
        // wheel gesture, opening it first when none is open.
        void applyWheelSteps (int steps, bool fine);

        // Announces an interaction through onInteractionStart (ending the wheel
        // gesture first when asked).  False when the slider is gone, disabled,
        // or already announcing.
        bool beginInteraction (bool endWheelFirst);

        // Closes the open wheel gesture, reporting its drag end.
        void endWheelGesture();

        // True while a run of wheel or arrow-key steps holds its gesture open.
        bool isWheelGestureOpen() const noexcept { return wheelDrag != nullptr; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        bool keyPressed (const juce::KeyPress&) override;

        void startedDragging() override;
        double snapValue (double attemptedValue, DragMode dragMode) override;

        void timerCallback() override;

    protected:
        // Virtual pointer position handed to the slider while dragging, the last
        // real pointer position of the drag, and whether the fine modifier was
        // held at the last press or drag event.
        juce::Point<float> dragPosition;
        juce::Point<float> lastMousePosition;
        bool fineActive = false;

    private:
        // A drag notification whose end is reported only while its slider still
        // exists (a listener may delete the slider when the drag starts).
        class GuardedDragNotification;

        std::unique_ptr<GuardedDragNotification> wheelDrag;
        bool suppressWheelEnd = false;
        bool inInteractionStart = false;
        bool interactionAnnounced = false;
        juce::uint32 lastWheelMs = 0;
        juce::uint32 wheelIdleMs = 400;
        std::int64_t lastWheelEventTime = 0;

        // Sets the value with a synchronous notification inside one drag
        // notification.
        void setValueInsideDrag (double newValue);
        void stepOnce (double& value, int direction, bool fine);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
    };
}
