/*
 * Turns keys and modifier flags into the text the interface shows, in the form for either
 * platform. keyName names the bare key in three ways: it looks up special keys in a fixed table,
 * upper-cases printable ASCII, and otherwise uses the framework's description. menuShortcut puts
 * modifier names in front of that key name, as Mac symbols run together or as words joined by "+".
 * withPlatformModifierNames rewrites the Mac's whole-word "Cmd" and "CMD" in running text, using
 * commandName and commandCapName.
 */
#include "toolkit/KeyNames.h"

#include "toolkit/Utf8Text.h"

namespace loom3::ui::keys
{
    namespace
    {
        bool isMac (Platform platform) noexcept { return platform == Platform::macOS; }

        // The key itself, without modifiers.
        juce::String keyName (const juce::KeyPress& key, Platform platform)
        {
            const auto code = key.getKeyCode();
            const auto mac = isMac (platform);

            // Each entry pairs a key code with its macOS and other-platform label, and the first
            // entry whose code matches wins.
            struct Named { int code; const char* mac; const char* other; };
            static const Named named[] = {
                { juce::KeyPress::backspaceKey, "\xe2\x8c\xab", "Backspace" },
                { juce::KeyPress::deleteKey,    "\xe2\x8c\xa6", "Delete" },
                { juce::KeyPress::returnKey,    "\xe2\x86\xa9", "Enter" },
                { juce::KeyPress::escapeKey,    "\xe2\x8e\x8b", "Esc" },
                { juce::KeyPress::tabKey,       "\xe2\x87\xa5", "Tab" },
                { juce::KeyPress::spaceKey,     "Space",        "Space" },
                { juce::KeyPress::leftKey,      "\xe2\x86\x90", "Left" },
                { juce::KeyPress::rightKey,     "\xe2\x86\x92", "Right" },
                { juce::KeyPress::upKey,        "\xe2\x86\x91", "Up" },
                { juce::KeyPress::downKey,      "\xe2\x86\x93", "Down" },
            };

            for (const auto& n : named)
                if (code == n.code)
                    return utf8 (mac ? n.mac : n.other);

            // Codes 33 to 126 are printable ASCII; space (32) already matched the table. For
            // example, 'z' (122) becomes "Z".
            if (code > 32 && code <= 126)
                return juce::String::charToString ((juce::juce_wchar) code).toUpperCase();

            // Function keys and the like: the framework's name of the bare key.
            return juce::KeyPress (code).getTextDescription();
        }
    }

    juce::String commandName (Platform platform)
    {
        return isMac (platform) ? "Cmd" : "Ctrl";
    }

    juce::String commandCapName (Platform platform)
    {
        return isMac (platform) ? "CMD" : "CTRL";
    }

    juce::String withPlatformModifierNames (const juce::String& text, Platform platform)
    {
        // Texts are written with the Mac's names, so on macOS they are returned unchanged.
        if (isMac (platform))
            return text;

        const auto isLetter = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetter (c); };
        juce::String result;
        auto rest = text;

        for (;;)
        {
            // The search ignores case so it finds every spelling, but only the exact words "Cmd"
            // and "CMD" are replaced below; "cmd" is copied as written.
            const auto at = rest.indexOfIgnoreCase ("cmd");

            if (at < 0)
                break;

            const auto word = rest.substring (at, at + 3);
            // At the start of the text the neighbour is 0, which is not a letter. Likewise,
            // reading just past the end gives the string's terminating 0.
            const auto before = at > 0 ? rest[at - 1] : (juce::juce_wchar) 0;
            const auto after = rest[at + 3];
            // For example, "Cmd-click" has 0 before and '-' after, so it is whole and becomes
            // "Ctrl-click". In "Cmdx" the 'x' is a letter, so the text stays as it is.
            const auto whole = ! isLetter (before) && ! isLetter (after);

            result << rest.substring (0, at);

            if (whole && word == "Cmd")
                result << commandName (platform);
            else if (whole && word == "CMD")
                result << commandCapName (platform);
            else
                result << word;

            // Searching resumes after the match, so inserted names are never searched again.
            rest = rest.substring (at + 3);
        }

        return result + rest;
    }

    juce::String modifierCapNames (int flags, Platform platform)
    {
        juce::StringArray names;

        // The order of these tests, not the flag bits, fixes the order command, ALT, SHIFT.
        if ((flags & juce::ModifierKeys::commandModifier) != 0)  names.add (commandCapName (platform));
        if ((flags & juce::ModifierKeys::altModifier) != 0)      names.add ("ALT");
        if ((flags & juce::ModifierKeys::shiftModifier) != 0)    names.add ("SHIFT");

        return names.joinIntoString (" ");
    }

    juce::String menuShortcut (const juce::KeyPress& key, Platform platform)
    {
        const auto flags = key.getModifiers().getRawFlags();

        if (isMac (platform))
        {
            // The Mac's order: Control, Option, Shift, Command.  Control is a
            // modifier of its own only where the command modifier is not Ctrl.
            constexpr auto separateCtrl = juce::ModifierKeys::ctrlModifier != juce::ModifierKeys::commandModifier;

            juce::String text;
            // The control symbol is added only when the framework gives Ctrl its own bit;
            // otherwise the command flag would be shown twice.
            if (separateCtrl && (flags & juce::ModifierKeys::ctrlModifier) != 0)  text << utf8 ("\xe2\x8c\x83");
            if ((flags & juce::ModifierKeys::altModifier) != 0)      text << utf8 ("\xe2\x8c\xa5");
            if ((flags & juce::ModifierKeys::shiftModifier) != 0)    text << utf8 ("\xe2\x87\xa7");
            if ((flags & juce::ModifierKeys::commandModifier) != 0)  text << utf8 ("\xe2\x8c\x98");
            // The modifier symbols and the key are run together with no separator.
            return text + keyName (key, platform);
        }

        // For example, command and shift flags with 'z' give the parts "Ctrl", "Shift" and "Z",
        // joined as "Ctrl+Shift+Z".
        juce::StringArray parts;
        if ((flags & juce::ModifierKeys::commandModifier) != 0)  parts.add (commandName (platform));
        if ((flags & juce::ModifierKeys::altModifier) != 0)      parts.add ("Alt");
        if ((flags & juce::ModifierKeys::shiftModifier) != 0)    parts.add ("Shift");
        parts.add (keyName (key, platform));
        return parts.joinIntoString ("+");
    }

    juce::KeyPress removeKey (Platform platform)
    {
        // The returned key goes through keyName's table, which gives the name shown for it on each
        // platform.
        return juce::KeyPress (isMac (platform) ? juce::KeyPress::backspaceKey : juce::KeyPress::deleteKey);
    }
}
