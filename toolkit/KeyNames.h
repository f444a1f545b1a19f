#pragma once

// The names the interface shows for keys and modifiers: in menus, tooltips and
// the shortcut sheet.  The command modifier (juce::ModifierKeys::commandModifier)
// is Cmd on macOS and Ctrl everywhere else, and each platform writes key
// combinations its own way: "⇧⌘Z" on macOS, "Ctrl+Shift+Z" on Linux and
// Windows.  Every text that names a key comes from here, so a Linux or Windows
// user never reads a Mac key name.  Each call can be asked for either platform;
// the default is the one the program was built for.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom3::ui::keys
{
    enum class Platform
    {
        macOS,
        linuxOrWindows
    };

    // The platform the program was built for.
    constexpr Platform currentPlatform() noexcept
    {
       #if JUCE_MAC
        return Platform::macOS;
       #else
        return Platform::linuxOrWindows;
       #endif
    }

    // The command modifier in running text (tooltips): "Cmd" or "Ctrl".
    juce::String commandName (Platform = currentPlatform());

    // The command modifier as a key cap of the shortcut sheet: "CMD" or "CTRL".
    juce::String commandCapName (Platform = currentPlatform());

    // A text written with the Mac's name of the command modifier ("Cmd = fine",
    // "Cmd-click resets", "CMD + drag"), each whole word "Cmd" or "CMD" put as
    // the platform names it (commandName, commandCapName).  The interface's
    // texts are written once, this way, and shown through here.
    juce::String withPlatformModifierNames (const juce::String& text, Platform = currentPlatform());

    // The key caps of a set of juce::ModifierKeys flags, in the order command,
    // Alt, Shift, separated by single spaces ("CTRL ALT SHIFT"); empty for none.
    juce::String modifierCapNames (int modifierFlags, Platform = currentPlatform());

    // A key combination as a menu shows it beside an item: "⌘Z", "⇧⌘Z", "⌫" on
    // macOS (Control, Option, Shift, Command, then the key, without spaces);
    // "Ctrl+Z", "Ctrl+Shift+Z", "Backspace" elsewhere (Ctrl, Alt, Shift, then
    // the key, joined by "+").  Letters are written upper case.
    juce::String menuShortcut (const juce::KeyPress&, Platform = currentPlatform());

    // The key that removes the selected object, as its menu item names it: the
    // Mac's backspace key "⌫" (labelled delete), or "Delete" elsewhere (the
    // graph takes both keys on every platform).
    juce::KeyPress removeKey (Platform = currentPlatform());
}
