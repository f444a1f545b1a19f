#include "toolkit/TypingFocus.h"

namespace loom3::ui
{
    namespace
    {
        void collectTextEditors (juce::Component& component, std::vector<juce::Component::SafePointer<juce::TextEditor>>& found)
        {
            if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
            {
                found.emplace_back (editor);
                return;
            }

            for (auto* child : component.getChildren())
                collectTextEditors (*child, found);
        }
    }

    TypingFocus::TypingFocus (juce::Component& placeToWatch, juce::TextEditor* first)
        : place (&placeToWatch),
          window (placeToWatch.getTopLevelComponent())
    {
        collectTextEditors (placeToWatch, fields);
        field = first != nullptr ? first : (fields.empty() ? nullptr : fields.front().getComponent());

        for (auto& f : fields)
            f->addListener (this);

        if (window != nullptr)
            window->addComponentListener (this);

        juce::Desktop::getInstance().addFocusChangeListener (this);
        claim();
    }

    TypingFocus::~TypingFocus()
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);

        if (window != nullptr)
            window->removeComponentListener (this);

        for (auto& f : fields)
            if (f != nullptr)
                f->removeListener (this);
    }

    void TypingFocus::claim()
    {
        holding = true;

        if (place == nullptr || ! place->isShowing())
            return;

        if (auto* target = field.getComponent(); target != nullptr && ! target->hasKeyboardFocus (false))
            target->grabKeyboardFocus();
    }

    bool TypingFocus::isOneOfTheFields (const juce::Component* component) const
    {
        for (auto& f : fields)
            if (f != nullptr && f.getComponent() == component)
                return true;

        return false;
    }

    bool TypingFocus::belongsToThePlace (juce::Component& component) const
    {
        if (window == nullptr)
            return false;

        if (component.getTopLevelComponent() == window.getComponent())
            return true;

        // Windows that the place's modal dialog blocks send their keys to the
        // dialog anyway: there they belong in its field.
        return juce::Component::getCurrentlyModalComponent() == window.getComponent()
            && component.isCurrentlyBlockedByAnotherModalComponent();
    }

    void TypingFocus::globalFocusChanged (juce::Component* focused)
    {
        if (focused == nullptr || place == nullptr || ! place->isShowing())
            return;

        if (isOneOfTheFields (focused))
        {
            field = dynamic_cast<juce::TextEditor*> (focused);
            holding = true;
            return;
        }

        // The framework put the focus somewhere the user did not send it (the
        // field was never told it lost it): it goes back to the field.
        if (holding && belongsToThePlace (*focused))
            claim();
    }

    void TypingFocus::textEditorFocusLost (juce::TextEditor&)
    {
        auto* now = juce::Component::getCurrentlyFocusedComponent();

        // The whole window lost the keyboard: the field gets it back with it.
        if (now == nullptr)
            return;

        if (isOneOfTheFields (now))
        {
            field = dynamic_cast<juce::TextEditor*> (now);
            return;
        }

        // The user moved the keyboard to another control.
        holding = false;
    }

    void TypingFocus::componentBroughtToFront (juce::Component&)
    {
        // The window was mapped or raised: now it can take the keyboard.
        if (holding)
            claim();
    }
}
