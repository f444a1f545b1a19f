// A menu owned by the component that showed it closes the moment its owner
// lets go of it (the framework's own check closes a menu only some time after
// its target has gone, while the look-and-feel it draws with may be gone
// already), and closes nothing else: another owner's menu stays open.

#include "toolkit/OwnedMenu.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    struct Owner
    {
        juce::Component window;
        std::unique_ptr<loom3::ui::OwnedMenu> menu = std::make_unique<loom3::ui::OwnedMenu>();
        juce::Component::SafePointer<juce::Component> menuWindow;
        int result = -1;

        explicit Owner (int y)
        {
            window.setBounds (0, y, 400, 100);
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (true);
            orlix::test::pumpUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 2000);
        }

        void open()
        {
            juce::PopupMenu items;
            items.addItem (1, "One");
            items.addItem (2, "Two");
            menu->show (items, juce::PopupMenu::Options().withTargetComponent (&window), [this] (int chosen) { result = chosen; });
            menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        }

        bool menuOpen() const { return menuWindow != nullptr && menuWindow->isVisible(); }
    };
}

TEST (OwnedMenu, ClosesWithItsOwnerAndLeavesOtherMenusOpen)
{
    Owner first (100), second (300);
    first.open();
    second.open();
    orlix::test::pumpMessages (100);
    ASSERT_NE (first.menuWindow, second.menuWindow);
    ASSERT_TRUE (first.menuOpen());
    ASSERT_TRUE (second.menuOpen());

    first.menu.reset();
    EXPECT_FALSE (first.menuOpen());
    EXPECT_TRUE (second.menuOpen());

    orlix::test::pumpMessages (100);
    EXPECT_EQ (first.result, 0);   // dismissed, nothing chosen
    EXPECT_TRUE (second.menuOpen());

    // Showing another menu closes the one the owner showed before.
    const auto before = second.menuWindow;
    second.open();
    orlix::test::pumpMessages (50);
    EXPECT_TRUE (before == nullptr || ! before->isVisible());
    EXPECT_TRUE (second.menuOpen());

    second.menu->dismiss();
    EXPECT_FALSE (second.menuOpen());
}
