// The editor's keyboard side: its shortcut list, key routing, the two key
// actions (A/B and bypass), the shortcut sheet and the editor's items in the
// toolbar's options menu.  Message thread.

#include "editor/PluginEditor.h"

#include "toolkit/KeyNames.h"

#include <cwctype>

//==============================================================================
void ZentrelAudioProcessorEditor::fillShortcuts()
{
    loom3::ui::ShortcutSheet::makeControlsSection (shortcuts);
    loom3::ui::ShortcutSheet::makeDisplayObjectsSection (shortcuts);

    const auto command = loom3::ui::keys::commandCapName();

    shortcuts.title = "ORLIX EQ";

    shortcuts.add ({}, "ALT + double-click empty", "Add a dynamic band", {});
    shortcuts.add ({}, command + " + wheel over node", "Band gain, 1.0 dB steps; SHIFT = 0.1", {});
    shortcuts.add ({}, "ALT + wheel over node", "Dynamic range, 1.0 dB steps (dyn on)", {});
    shortcuts.add ({}, "TAB / SHIFT TAB", "Select next / previous band", {});
    shortcuts.add ({}, command + " Z / " + command + " SHIFT Z", "Undo / redo", {});
    shortcuts.addKeyPress (juce::KeyPress ('a'), "Toggle A/B", [this] { toolbar.toggleSlot(); });
    shortcuts.addKeyPress (juce::KeyPress ('b'), "Toggle bypass", [this] { toolbar.toggleBypass(); });
    shortcuts.add ({}, "?", "Open this shortcut sheet", {});
}

bool ZentrelAudioProcessorEditor::shortcutKeyMatches (const juce::KeyPress& stored, const juce::KeyPress& pressed)
{
    if (stored.getModifiers().getRawFlags() != pressed.getModifiers().getRawFlags())
        return false;

    const auto storedChar = stored.getTextCharacter();
    const auto pressedChar = pressed.getTextCharacter();

    if (storedChar != 0 && pressedChar != 0 && storedChar != pressedChar)
        return false;

    const auto a = stored.getKeyCode();
    const auto b = pressed.getKeyCode();

    if (a == b)
        return true;

    return a >= 0 && a < 256 && b >= 0 && b < 256
        && std::towlower ((wint_t) a) == std::towlower ((wint_t) b);
}

bool ZentrelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Typing in a value box never triggers a shortcut.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // The open sheet takes Escape and lets nothing else through.  Tab is
    // kept too: unused, the window would move the focus off the sheet to a
    // view behind it, where Delete or the arrows would edit bands unseen.
    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            shortcutSheet->dismiss();
            return true;
        }

        return key.getKeyCode() == juce::KeyPress::tabKey;
    }

    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    if (curve.keyPressed (key))
        return true;

    for (const auto& entry : shortcuts.entries)
    {
        if (! entry.action)
            continue;

        for (const auto& stored : entry.keyPresses)
        {
            if (shortcutKeyMatches (stored, key))
            {
                // A drag held anywhere (a node, a knob, a read-out) is one
                // edit until its release: the shortcuts wait for it.
                if (juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
                    entry.action();

                return true;
            }
        }
    }

    return false;
}

//==============================================================================
void ZentrelAudioProcessorEditor::showShortcutSheet()
{
    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<loom3::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    auto& sheet = *shortcutSheet;
    sheet.setBounds (0, 0, getWidth(), getHeight());
    sheet.list.entries = shortcuts.entries;

    if (sheet.getWidth() > 0)
        sheet.resized();

    sheet.setVisible (true);
    sheet.toFront (true);
    sheet.grabKeyboardFocus();
}

void ZentrelAudioProcessorEditor::extendOptionsMenu (juce::PopupMenu& menu)
{
    uiOptions.addOptionsSection (menu);

    const juce::Component::SafePointer<ZentrelAudioProcessorEditor> editor (this);
    uiOptions.addShortcutsItem (menu, [editor]
    {
        if (editor != nullptr)
            editor->showShortcutSheet();
    });
}
