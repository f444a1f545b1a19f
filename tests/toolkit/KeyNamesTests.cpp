/*
 * Checks the key-name helpers with Platform passed explicitly, so each expectation holds on
 * whichever system runs the tests; only the currentPlatform check depends on the build. It covers
 * the command modifier's name, menu shortcut text, the spaced capital list of modifiers, and
 * rewriting Cmd in help texts.
 */
#include <gtest/gtest.h>

#include "toolkit/KeyNames.h"
#include "toolkit/Utf8Text.h"

namespace
{
    namespace keys = loom3::ui::keys;
    using keys::Platform;
    using loom3::ui::utf8;

    // Modifier flags are bit masks, combined with | in the cases below.
    constexpr int command = juce::ModifierKeys::commandModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    TEST (KeyNames, TheCommandModifierIsCmdOnMacOSAndCtrlElsewhere)
    {
        EXPECT_EQ (keys::commandName (Platform::macOS), "Cmd");
        EXPECT_EQ (keys::commandCapName (Platform::macOS), "CMD");
        EXPECT_EQ (keys::commandName (Platform::linuxOrWindows), "Ctrl");
        EXPECT_EQ (keys::commandCapName (Platform::linuxOrWindows), "CTRL");

       #if JUCE_MAC
        EXPECT_EQ (keys::currentPlatform(), Platform::macOS);
       #else
        EXPECT_EQ (keys::currentPlatform(), Platform::linuxOrWindows);
        // With no argument, commandName must give Ctrl on these builds.
        EXPECT_EQ (keys::commandName(), "Ctrl");
       #endif
    }

    TEST (KeyNames, MenuShortcutsAsEachPlatformWritesThem)
    {
        struct Case { juce::KeyPress key; const char* mac; const char* other; };

        // Mac strings are given as UTF-8 byte escapes and run through utf8 before comparing. Other
        // platforms use words joined by +, and a lowercase key letter is shown in capitals.
        const Case cases[] {
            { juce::KeyPress ('z', command, 0),                            "\xe2\x8c\x98Z",             "Ctrl+Z" },
            { juce::KeyPress ('z', command | shift, 0),                    "\xe2\x87\xa7\xe2\x8c\x98Z", "Ctrl+Shift+Z" },
            { juce::KeyPress ('y', command | alt, 0),                      "\xe2\x8c\xa5\xe2\x8c\x98Y", "Ctrl+Alt+Y" },
            { juce::KeyPress (juce::KeyPress::backspaceKey),               "\xe2\x8c\xab",              "Backspace" },
            { juce::KeyPress (juce::KeyPress::deleteKey),                  "\xe2\x8c\xa6",              "Delete" },
            { juce::KeyPress (juce::KeyPress::returnKey, shift, 0),        "\xe2\x87\xa7\xe2\x86\xa9",  "Shift+Enter" },
            { juce::KeyPress ('1'),                                        "1",                         "1" },
        };

        for (const auto& c : cases)
        {
            // The trace labels any failure with the case's non-Mac text.
            SCOPED_TRACE (c.other);
            EXPECT_EQ (keys::menuShortcut (c.key, Platform::macOS), utf8 (c.mac));
            EXPECT_EQ (keys::menuShortcut (c.key, Platform::linuxOrWindows), c.other);
        }

        // The key that removes the selected band, as its menu item names it.
        EXPECT_EQ (keys::menuShortcut (keys::removeKey (Platform::macOS), Platform::macOS), utf8 ("\xe2\x8c\xab"));
        EXPECT_EQ (keys::menuShortcut (keys::removeKey (Platform::linuxOrWindows), Platform::linuxOrWindows), "Delete");
    }

    TEST (KeyNames, ModifierCapsInTheSheetsOrder)
    {
        // The order stays command, alt, shift whatever order the bits are given in. No modifiers
        // gives an empty string.
        EXPECT_EQ (keys::modifierCapNames (command | alt | shift, Platform::linuxOrWindows), "CTRL ALT SHIFT");
        EXPECT_EQ (keys::modifierCapNames (command | alt | shift, Platform::macOS), "CMD ALT SHIFT");
        EXPECT_EQ (keys::modifierCapNames (shift, Platform::linuxOrWindows), "SHIFT");
        EXPECT_EQ (keys::modifierCapNames (0, Platform::macOS), "");
    }

    TEST (KeyNames, TextsWrittenWithTheMacNameShowThePlatformsName)
    {
        struct Case { const char* text; const char* other; };

        // Cmd and CMD are rewritten as whole words, including when followed by -, + or ).
        const Case cases[] {
            { "Shift locks gain, Cmd = fine; Cmd+wheel = gain", "Shift locks gain, Ctrl = fine; Ctrl+wheel = gain" },
            { "Shift = fine, Cmd-click resets, click to type",  "Shift = fine, Ctrl-click resets, click to type" },
            { "Lock gain (fine is CMD here)",                   "Lock gain (fine is CTRL here)" },
            { "CMD + drag",                                     "CTRL + drag" },
            // Only the whole word, in the two spellings.
            { "Cmdr cmd Cmds xCmd CMDS",                        "Cmdr cmd Cmds xCmd CMDS" },
            { "No modifier here",                               "No modifier here" },
            { "",                                               "" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            // On macOS every text comes back unchanged.
            EXPECT_EQ (keys::withPlatformModifierNames (c.text, Platform::macOS), c.text);
            EXPECT_EQ (keys::withPlatformModifierNames (c.text, Platform::linuxOrWindows), c.other);
        }
    }
}
