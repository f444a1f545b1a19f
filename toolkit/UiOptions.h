#pragma once

// The editor-owned switch for tooltips and the interface items of the options
// menu: the "OPTIONS" section (tooltips, update check) and the entry that
// opens the keyboard-shortcut sheet.  Message thread.

#include "toolkit/SharedSettingsFile.h"
#include "toolkit/TooltipWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace loom3::ui
{
    struct UiOptions
    {
        // Result ids of the items below.  The items run their own actions; a
        // menu needs non-zero ids for an item to be chosen at all, so these
        // stay clear of the ids the options menu handles itself.
        enum ItemId
        {
            showTooltipsItemId     = 0x4c330001,
            checkForUpdatesItemId  = 0x4c330002,
            shortcutsItemId        = 0x4c330003
        };

        // The editor: parent of the tooltip window.  Menu actions hold it
        // through a weak reference and do nothing once it is gone.
        juce::Component* owner = nullptr;

        // Delay before a tooltip shows.
        int tooltipDelayMs = 700;

        std::shared_ptr<detail::SharedSettingsFile> settings;

        // Exists exactly while tooltips are on.
        std::unique_ptr<GlassTooltipWindow> tooltipWindow;

        // Makes or deletes the tooltip window (parent `owner`, delay
        // `tooltipDelayMs`).  Switching on when already on does nothing.
        void setTooltipsEnabled (bool on);

        // Adds the section header "OPTIONS", then "Show tooltips" (ticked while
        // tooltips are on) and "Check for updates" (ticked by the user
        // setting); each action writes its setting to the file at once.
        void addOptionsSection (juce::PopupMenu& menu);

        // Adds "Keyboard shortcuts…", whose action calls `showSheet` while the
        // owner still exists.
        void addShortcutsItem (juce::PopupMenu& menu, std::function<void()> showSheet);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (UiOptions)
    };
}
