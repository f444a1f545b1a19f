#pragma once

// A popup menu that one component shows asynchronously and can close again:
// before it opens another, and when the component goes (the look-and-feel the
// menu draws with may go with it; the framework's own check closes a menu
// only some time after its target has gone).  Closing it leaves every other
// menu of the process open, other instances' editors' menus included.
// Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace loom3::ui
{
    class OwnedMenu
    {
    public:
        OwnedMenu() = default;
        ~OwnedMenu() { dismiss(); }

        OwnedMenu (const OwnedMenu&) = delete;
        OwnedMenu& operator= (const OwnedMenu&) = delete;

        // Closes the menu this object showed last, if still open, then shows
        // `menu` asynchronously.
        void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

        // Closes the menu this object showed last, if still open; its result
        // (0) is dropped.
        void dismiss();

    private:
        juce::Component::SafePointer<juce::Component> window;
    };
}
