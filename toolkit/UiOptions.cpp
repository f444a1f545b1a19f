/*
 * Turns tooltips on and off by making or deleting the glass tooltip window, and fills the options
 * menu with items whose actions flip the tooltip and update-check settings or open the shortcut
 * sheet. Each action captures the owner and this record weakly and returns early once either is
 * gone, so a menu that outlives the editor does nothing when chosen.
 */
#include "toolkit/UiOptions.h"

namespace loom3::ui
{
    void UiOptions::setTooltipsEnabled (bool on)
    {
        if (! on)
        {
            tooltipWindow.reset();
            return;
        }

        // An existing window is kept, so switching on twice never makes a second one or resets the
        // first.
        if (tooltipWindow == nullptr)
            tooltipWindow = std::make_unique<GlassTooltipWindow> (owner, tooltipDelayMs);
    }

    void UiOptions::addOptionsSection (juce::PopupMenu& menu)
    {
        // The actions may run after the editor (and this record with it) is
        // gone, from a menu that outlived it: both are held weakly.
        const juce::Component::SafePointer<juce::Component> safeOwner (owner);
        const juce::WeakReference<UiOptions> self (this);

        menu.addSectionHeader ("OPTIONS");

        {
            juce::PopupMenu::Item item ("Show tooltips");
            item.itemID = showTooltipsItemId;
            item.isTicked = tooltipWindow != nullptr;
            item.action = [safeOwner, self]
            {
                if (safeOwner == nullptr || self == nullptr)
                    return;

                // The state is read when the item is chosen, not when the menu was built, so even
                // a stale menu flips from the present state.
                const auto show = self->tooltipWindow == nullptr;

                if (self->settings != nullptr)
                    self->settings->setShowTooltips (show);

                self->setTooltipsEnabled (show);
            };
            menu.addItem (std::move (item));
        }

        {
            // With no settings file the item shows ticked and its action does nothing.
            const auto checking = settings == nullptr || settings->getCheckForUpdates();

            juce::PopupMenu::Item item ("Check for updates");
            item.itemID = checkForUpdatesItemId;
            item.isTicked = checking;
            // The tick state is captured when the menu is built: choosing the item writes the
            // opposite of what the tick showed.
            item.action = [safeOwner, self, checking]
            {
                if (safeOwner == nullptr || self == nullptr || self->settings == nullptr)
                    return;

                self->settings->setCheckForUpdates (! checking);
            };
            menu.addItem (std::move (item));
        }
    }

    void UiOptions::addShortcutsItem (juce::PopupMenu& menu, std::function<void()> showSheet)
    {
        juce::PopupMenu::Item item (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
        item.itemID = shortcutsItemId;
        item.action = [safeOwner = juce::Component::SafePointer<juce::Component> (owner),
                       showSheet = std::move (showSheet)]
        {
            if (safeOwner != nullptr && showSheet)
                showSheet();
        };
        menu.addItem (std::move (item));
    }
}
