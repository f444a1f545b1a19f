#pragma once

// Keeps the keyboard on the text fields of a place the interface opened for
// typing (a value box, an inline value field, a dialog), so that what the user
// types lands there whatever the windows do meanwhile.
//
// Two things of the framework (JUCE 7) lose typed text otherwise:
//
//  - A window that gains the keyboard focus from elsewhere (the host, another
//    program) hands it to the component that had it when the window last lost
//    it (ComponentPeer::handleFocusGain), even when a text field took the
//    focus in between: the field is not told, and the keys go to the stale
//    component.  This happens whenever a field opens in a window that did not
//    have the keyboard, because the field's own grab makes the window ask for
//    the focus, and the window's focus event arrives after the grab.
//  - A field in a window that is not mapped yet (a dialog that just opened)
//    cannot take the focus at all; and a dialog that gets the keyboard without
//    a field focused gives it to its first button.
//
// A TypingFocus watches every juce::TextEditor inside its place.  While the
// place shows and the user has not moved the keyboard elsewhere, any focus the
// framework gives to another component of the place's window, or of a window
// the place's modal dialog blocks, goes back to the field that last had it (or
// the first one); and the field takes the keyboard as soon as the place's
// window is mapped.  A move the user makes (a click or Tab to another control,
// which tells the field it lost the focus) ends it until a field of the place
// is focused again; a window losing the focus as a whole does not.
// Message thread only; it must not outlive its place.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace loom3::ui
{
    class TypingFocus : private juce::FocusChangeListener,
                        private juce::TextEditor::Listener,
                        private juce::ComponentListener
    {
    public:
        // Watches the text fields inside `place` (or `place` itself when it is
        // one).  `first` is the field to type in first; by default the first
        // field found.  Takes the keyboard at once where the window can.
        explicit TypingFocus (juce::Component& place, juce::TextEditor* first = nullptr);
        ~TypingFocus() override;

    private:
        // Gives the keyboard to the field that should have it, now or, when its
        // window cannot take it yet, as soon as it can.
        void claim();

        void globalFocusChanged (juce::Component* focused) override;
        void textEditorFocusLost (juce::TextEditor&) override;
        void componentBroughtToFront (juce::Component&) override;

        bool isOneOfTheFields (const juce::Component*) const;

        // A component whose focus means the keyboard went astray from the
        // place: one in the place's window, or one the place's modal window
        // blocks.
        bool belongsToThePlace (juce::Component&) const;

        juce::Component::SafePointer<juce::Component> place;
        juce::Component::SafePointer<juce::Component> window;
        std::vector<juce::Component::SafePointer<juce::TextEditor>> fields;
        juce::Component::SafePointer<juce::TextEditor> field;
        bool holding = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypingFocus)
    };
}
