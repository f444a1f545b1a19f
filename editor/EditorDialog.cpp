#include "editor/EditorDialog.h"

#include "toolkit/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zentrel::ui
{
    namespace
    {
        // What a dialog opened from `origin` centres on: the plug-in editor that
        // holds it, else its top-level component.
        juce::Component& dialogAnchor (juce::Component& origin)
        {
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&origin))
                return *editor;

            if (auto* editor = origin.findParentComponentOfClass<juce::AudioProcessorEditor>())
                return *editor;

            if (auto* top = origin.getTopLevelComponent())
                return *top;

            return origin;
        }
    }

    EditorDialog::EditorDialog (const juce::String& title, const juce::String& message,
                                juce::MessageBoxIconType icon, juce::Component& origin)
        : juce::AlertWindow (title, message, icon, &dialogAnchor (origin)),
          anchor (&dialogAnchor (origin))
    {
        setLookAndFeel (&origin.getLookAndFeel());
    }

    EditorDialog::~EditorDialog()
    {
        typingFocus.reset();
        setLookAndFeel (nullptr);
    }

    void EditorDialog::addTextField (const juce::String& name, const juce::String& initialText)
    {
        addTextEditor (name, initialText, {});
        field = getTextEditor (name);

        if (field != nullptr)
        {
            // First in the focus order, ahead of the buttons (which the
            // framework puts first): the dialog's keyboard goes to the field.
            field->setExplicitFocusOrder (1);
            field->setSelectAllWhenFocused (true);
            field->setColour (juce::TextEditor::outlineColourId, theme::outline);
            field->setColour (juce::TextEditor::focusedOutlineColourId, theme::accentFill.withAlpha ((juce::uint8) 0xb2));
        }
    }

    void EditorDialog::open (std::function<void (int)> onResult)
    {
        // Centred on the editor with its final size (the layout may have grown
        // while fields and buttons were added).
        if (anchor != nullptr)
            centreAroundComponent (anchor.getComponent(), getWidth(), getHeight());

        enterModalState (true, juce::ModalCallbackFunction::create ([callback = std::move (onResult)] (int result)
        {
            if (callback != nullptr)
                callback (result);
        }), false);

        if (field != nullptr)
            typingFocus = std::make_unique<loom3::ui::TypingFocus> (*this, field);
    }
}
