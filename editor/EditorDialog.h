#pragma once

// The editor's dialogs (naming a preset, the mono-maker frequency, questions
// and warnings): juce::AlertWindows in the editor's look, centred on the
// editor whatever opened them, each with at most one text field, which has
// the keyboard, its text selected, as soon as the dialog shows, and keeps it
// while the dialog is open (loom3::ui::TypingFocus).  Message thread only.

#include "toolkit/TypingFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zentrel::ui
{
    class EditorDialog : public juce::AlertWindow
    {
    public:
        // A dialog for `origin`: drawn in its look-and-feel, centred on the
        // plug-in editor that holds it (else on its top-level component).
        EditorDialog (const juce::String& title, const juce::String& message,
                      juce::MessageBoxIconType icon, juce::Component& origin);
        ~EditorDialog() override;

        // Adds the dialog's text field, without an on-screen label: read it
        // with getTextEditorContents (name).
        void addTextField (const juce::String& name, const juce::String& initialText);

        // Opens the dialog modally.  `onResult` gets the result of the button
        // chosen (Return and Escape act as the buttons given those keys); the
        // owner deletes the dialog.
        void open (std::function<void (int)> onResult);

    private:
        juce::Component::SafePointer<juce::Component> anchor;
        juce::TextEditor* field = nullptr;   // the text field, when one was added
        std::unique_ptr<loom3::ui::TypingFocus> typingFocus;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorDialog)
    };
}
