#include "toolkit/OwnedMenu.h"

namespace loom3::ui
{
    void OwnedMenu::show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
    {
        dismiss();

        // An asynchronous menu's window is the newest modal component right
        // after it is shown (the framework gives no other handle on it).
        auto& modal = *juce::ModalComponentManager::getInstance();
        const auto modalBefore = modal.getNumModalComponents();

        menu.showMenuAsync (options, std::move (onResult));

        window = modal.getNumModalComponents() > modalBefore ? modal.getModalComponent (0) : nullptr;
    }

    void OwnedMenu::dismiss()
    {
        auto* shown = window.getComponent();
        window = nullptr;

        if (shown == nullptr || ! shown->isVisible())
            return;

        // As the framework dismisses its menus: the window lets go of the
        // look-and-feel, then closes itself and any sub-menu as Escape
        // would.
        shown->setLookAndFeel (nullptr);
        shown->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }
}
