/*
 * Checks the options part of the editor's popup menu: a header and two ticked toggles, what each
 * toggle switches and saves, and the keyboard-shortcuts item. Each test builds a real menu and
 * flattens it with itemsOf into MenuItem copies, so item actions can be run directly without
 * showing the menu. The fixture sets up an editor component and a UiOptions the way the editor
 * does, and its tooltip switch starts from the shared settings file. A temporary home keeps each
 * test's settings file apart, so tests can read back what a toggle saved or check that nothing was
 * written.
 */
#include <gtest/gtest.h>

#include "toolkit/UiOptions.h"
#include "tests/support/TestHelpers.h"
#include "tests/toolkit/SharedSettingsTestHome.h"

#include <memory>
#include <vector>

namespace
{
    using loom3::ui::UiOptions;
    using loom3::ui::detail::SharedSettingsFile;
    using orlix::test::ScopedTemporaryHome;

    // Snapshot of one popup item, taken when the menu is built; the action is copied too, so it
    // can still be run after the menu is gone.
    struct MenuItem
    {
        juce::String text;
        int id = 0;
        bool header = false, enabled = false, ticked = false;
        std::function<void()> action;
    };

    // The menu's items in order, walked without showing the menu.
    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;

        // The second argument makes the iterator also walk into submenus, so nested items come out
        // in the same flat list.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.text, item.itemID, item.isSectionHeader, item.isEnabled, item.isTicked, item.action });
        }

        return items;
    }

    // What the editor does: the tooltip switch follows the saved setting.
    class OptionsItemsTest : public testing::Test
    {
    protected:
        // The home member is built before this body runs, so makeOptions already reads settings
        // from the temporary folder.
        OptionsItemsTest()
        {
            editor = std::make_unique<juce::Component>();
            editor->setSize (800, 500);
            options = makeOptions();
        }

        // Also called again after a reset to act like reopening the editor, which reads the same
        // settings file once more.
        std::unique_ptr<UiOptions> makeOptions()
        {
            auto made = std::make_unique<UiOptions>();
            made->owner = editor.get();
            made->tooltipDelayMs = 700;
            made->settings = SharedSettingsFile::getShared();
            // In a fresh temporary home the saved setting reads as on, so a tooltip window exists
            // from the start.
            made->setTooltipsEnabled (made->settings->getShowTooltips());
            return made;
        }

        // Builds a new menu on each call, so the tick states match the settings at that moment, as
        // a menu opened by the user would.
        std::vector<MenuItem> optionsSection()
        {
            juce::PopupMenu menu;
            options->addOptionsSection (menu);
            return itemsOf (menu);
        }

        // Runs an item's action the way a chosen menu item does.
        static void choose (const MenuItem& item)
        {
            // ASSERT in a void helper only leaves this helper; the calling test keeps going, and
            // the failure is still recorded.
            ASSERT_TRUE (item.action != nullptr) << item.text;
            item.action();
        }

        // Declared first so it is destroyed last, after options and editor have released the
        // settings.
        ScopedTemporaryHome home;
        std::unique_ptr<juce::Component> editor;
        std::unique_ptr<UiOptions> options;
    };

    TEST_F (OptionsItemsTest, SectionHeaderThenTheTwoToggles)
    {
        const auto items = optionsSection();
        ASSERT_EQ (items.size(), 3u);

        EXPECT_TRUE (items[0].header);
        EXPECT_EQ (items[0].text, "OPTIONS");

        EXPECT_EQ (items[1].text, "Show tooltips");
        EXPECT_EQ (items[2].text, "Check for updates");

        for (const auto& item : { items[1], items[2] })
        {
            EXPECT_FALSE (item.header);
            EXPECT_TRUE (item.enabled);
            EXPECT_TRUE (item.ticked) << item.text << " is on by default";
            // Checked because a menu can only choose items that have an id.
            EXPECT_NE (item.id, 0) << "a menu can only choose items with an id";
        }

        EXPECT_NE (options->tooltipWindow, nullptr);
        // The tooltip window is a child of the editor, which later tests count through
        // getNumChildComponents.
        EXPECT_EQ (options->tooltipWindow->getParentComponent(), editor.get());
    }

    TEST_F (OptionsItemsTest, ShowTooltipsSwitchesTheWindowAndSavesAtOnce)
    {
        // Index 1 is "Show tooltips"; choosing it while it is ticked turns tooltips off and saves
        // "0" at once.
        choose (optionsSection()[1]);
        EXPECT_EQ (options->tooltipWindow, nullptr);
        EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0");
        EXPECT_FALSE (optionsSection()[1].ticked);

        choose (optionsSection()[1]);
        ASSERT_NE (options->tooltipWindow, nullptr);
        EXPECT_EQ (home.readSettingsFile()["showTooltips"], "1");
        EXPECT_TRUE (optionsSection()[1].ticked);
        // Turning tooltips off and then on again must leave just the one new window as the
        // editor's only child.
        EXPECT_EQ (editor->getNumChildComponents(), 1) << "one tooltip window, no leftovers";
    }

    TEST_F (OptionsItemsTest, TooltipsOffSurvivesARestart)
    {
        choose (optionsSection()[1]);

        // Close the editor and let the settings object go, as on quitting.
        options.reset();
        // The options object goes first because it holds a raw pointer to the editor and a window
        // that is the editor's child.
        editor.reset();

        editor = std::make_unique<juce::Component>();
        // Rebuilt from the saved "0", so no tooltip window is made.
        options = makeOptions();

        EXPECT_EQ (options->tooltipWindow, nullptr);
        EXPECT_FALSE (optionsSection()[1].ticked);
    }

    TEST_F (OptionsItemsTest, CheckForUpdatesWritesTheOppositeOfWhatItsMenuShowed)
    {
        // Clicked in two successive menus: false, then true.
        choose (optionsSection()[2]);
        EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "0");
        EXPECT_FALSE (options->settings->getCheckForUpdates());

        const auto second = optionsSection()[2];
        EXPECT_FALSE (second.ticked);
        choose (second);
        EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "1");

        // Two menus built before either was used both write what their tick
        // promised to change: the later click does not flip the value back.
        const auto menuA = optionsSection()[2];
        // Both copies are ticked, because the value saved before them was "1". Each one writes the
        // opposite of its own tick, so both write "0", and the second click does not undo the
        // first.
        const auto menuB = optionsSection()[2];
        choose (menuA);
        choose (menuB);
        EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "0");
    }

    TEST_F (OptionsItemsTest, SetTooltipsEnabledMakesAtMostOneWindow)
    {
        auto* first = options->tooltipWindow.get();
        options->setTooltipsEnabled (true);
        // Turning it on again keeps the window that is already there and does not add a second
        // one.
        EXPECT_EQ (options->tooltipWindow.get(), first);

        options->setTooltipsEnabled (false);
        options->setTooltipsEnabled (false);
        EXPECT_EQ (options->tooltipWindow, nullptr);
        EXPECT_EQ (editor->getNumChildComponents(), 0);
        // No settings file exists here, because only the menu toggles save.
        EXPECT_FALSE (home.settingsFile().exists()) << "switching the window alone writes nothing";
    }

    TEST_F (OptionsItemsTest, KeyboardShortcutsItemCallsItsActionWhileTheEditorLives)
    {
        int shown = 0;
        juce::PopupMenu menu;
        options->addShortcutsItem (menu, [&shown] { ++shown; });

        const auto items = itemsOf (menu);
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].text, juce::String (juce::CharPointer_UTF8 ("Keyboard shortcuts\xe2\x80\xa6")));
        // The 18 characters of "Keyboard shortcuts" plus one closing character make 19.
        EXPECT_EQ (items[0].text.length(), 19) << "one ellipsis character, not three dots";
        EXPECT_TRUE (items[0].enabled);
        EXPECT_FALSE (items[0].ticked);
        EXPECT_NE (items[0].id, 0);

        choose (items[0]);
        EXPECT_EQ (shown, 1);

        // An empty action is allowed and does nothing.
        juce::PopupMenu withoutSheet;
        // An empty std::function still gives an item whose action runs without error.
        options->addShortcutsItem (withoutSheet, {});
        choose (itemsOf (withoutSheet)[0]);
    }

    TEST_F (OptionsItemsTest, ItemsOfAMenuThatOutlivedTheEditorDoNothing)
    {
        int shown = 0;
        juce::PopupMenu menu;
        options->addOptionsSection (menu);
        options->addShortcutsItem (menu, [&shown] { ++shown; });
        const auto items = itemsOf (menu);
        // Three items from the options section plus the shortcuts item.
        ASSERT_EQ (items.size(), 4u);

        // The editor goes first (its record may still be alive for a moment).
        editor.reset();
        for (const auto& item : items)
            if (item.action != nullptr)
                item.action();

        EXPECT_EQ (shown, 0);
        EXPECT_FALSE (home.settingsFile().exists()) << "no toggle wrote anything";
        // The actions ran after the editor was gone and changed nothing, so the options object
        // still holds its window.
        EXPECT_NE (options->tooltipWindow, nullptr);

        // And with the record gone too.
        options.reset();
        for (const auto& item : items)
            if (item.action != nullptr)
                item.action();

        EXPECT_EQ (shown, 0);
        EXPECT_FALSE (home.settingsFile().exists());
    }
}

namespace
{
    // A settings folder that cannot be made: the toggles still switch the
    // tooltips of this editor, read as on, and nothing is reported.
    TEST (OptionsItemsUnwritable, TooltipToggleStillWorksWhenTheFileCannotBeSaved)
    {
        orlix::test::ScopedTemporaryHome home;
        // A plain file named .config blocks the settings folder from being created, so no save can
        // succeed.
        ASSERT_TRUE (home.path().getChildFile (".config").replaceWithText ("not a folder"));

        juce::Component editor;
        loom3::ui::UiOptions options;
        options.owner = &editor;
        options.settings = loom3::ui::detail::SharedSettingsFile::getShared();
        // The setting still reads as on when nothing can be loaded, so the window is made.
        options.setTooltipsEnabled (options.settings->getShowTooltips());
        ASSERT_NE (options.tooltipWindow, nullptr);

        juce::PopupMenu menu;
        options.addOptionsSection (menu);
        const auto items = itemsOf (menu);
        ASSERT_EQ (items.size(), 3u);
        EXPECT_TRUE (items[2].ticked);

        // Runs the actions directly: both exist here, so the null check in choose is not needed.
        items[1].action();
        EXPECT_EQ (options.tooltipWindow, nullptr);
        items[2].action();

        // Both failed saves are silent; the test only checks that no file appeared.
        EXPECT_FALSE (home.settingsFile().exists());
    }
}
