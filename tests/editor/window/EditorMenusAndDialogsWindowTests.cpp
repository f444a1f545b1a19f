// Every popup menu and dialog of the editor, as a user opens them: menus draw
// in the editor's look (ticks and submenu arrows), dialogs are centred on the
// editor in its look.  And the graph's menu offers the external sidechain
// only where something can feed it.

#include "tests/editor/support/EditorHarness.h"

#include "graph/BandCommands.h"
#include "tests/support/PeerInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    using orlix::test::findMenuItem;
    using orlix::test::EditorHarness;
    using orlix::test::EditorWindowTest;

    // The open menu window holding an item with this text: on the desktop, or
    // inside the editor (menus that open within their top-level window).
    juce::Component* findOpenMenu (EditorHarness& harness, const juce::String& itemText)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != harness.editor() && c->isShowing() && findMenuItem (*c, itemText) != nullptr)
                return c;

        for (auto* child : harness.editor()->getChildren())
            if (child->isShowing() && juce::String (typeid (*child).name()).contains ("MenuWindow")
                && findMenuItem (*child, itemText) != nullptr)
                return child;

        return nullptr;
    }

    // Waits for the menu holding an item with this text to open; null when none did.
    juce::Component* openMenuWith (EditorHarness& harness, const juce::String& itemText)
    {
        juce::Component* menu = nullptr;
        harness.pumpUntil ([&] { return (menu = findOpenMenu (harness, itemText)) != nullptr; });
        return menu;
    }

    struct MenuOpener
    {
        const char* what;
        std::function<void()> open;   // as a user opens it in the open editor
        const char* item;             // an item of the menu it opens
    };

    // The editor's popup menus, each with the way a user opens it.
    std::vector<MenuOpener> menuOpeners (EditorHarness& harness)
    {
        return {
            { "the graph's right-click menu",
              [&harness]
              {
                  auto* curve = harness.find<zentrel::ui::EqCurve>();
                  harness.click (harness.editor()->getLocalPoint (curve, juce::Point<int> (30, 60)),
                                 juce::ModifierKeys::rightButtonModifier);
              },
              "Add band here" },
            { "the band panel's shape selector",
              [&harness]
              {
                  auto* panel = harness.shownBandPanel();
                  ASSERT_NE (panel, nullptr);
                  harness.click (orlix::test::centreIn (*harness.editor(), panel->getShapeSelector()));
              },
              "High Shelf" },
            { "the band panel's placement selector",
              [&harness]
              {
                  auto* panel = harness.shownBandPanel();
                  ASSERT_NE (panel, nullptr);
                  harness.click (orlix::test::centreIn (*harness.editor(), panel->getChannelSelector()));
              },
              "Mid" },
            { "the options menu", [&harness] { harness.find<zentrel::ui::Toolbar>()->showOptionsMenu(); }, "Auto gain" },
            { "the preset menu", [&harness] { harness.find<zentrel::ui::Toolbar>()->showPresetMenu(); }, "Save current as..." },
        };
    }

    TEST_F (EditorWindowTest, EveryMenuOfTheEditorDrawsInItsLook)
    {
        auto& editor = harness.openEditor();
        ASSERT_NE (harness.shownBandPanel(), nullptr);

        for (const auto& c : menuOpeners (harness))
        {
            SCOPED_TRACE (c.what);
            c.open();
            auto* menu = openMenuWith (harness, c.item);
            ASSERT_NE (menu, nullptr) << "no menu opened";
            EXPECT_EQ (&menu->getLookAndFeel(), &editor.getLookAndFeel());

            juce::PopupMenu::dismissAllActiveMenus();
            harness.pumpUntil ([&] { return findOpenMenu (harness, c.item) == nullptr; }, 1000);
        }
    }

    // A menu draws with the editor's look-and-feel, which goes with the
    // editor: a menu still open when the host closes the editor closes at
    // once, not some time later when the framework notices its target went.
    TEST_F (EditorWindowTest, AnOpenMenuClosesWithTheEditor)
    {
        for (const auto& c : menuOpeners (harness))
        {
            SCOPED_TRACE (c.what);
            harness.openEditor();
            c.open();
            juce::Component::SafePointer<juce::Component> menu (openMenuWith (harness, c.item));
            ASSERT_NE (menu, nullptr) << "no menu opened";

            harness.closeEditor();
            EXPECT_TRUE (menu == nullptr || ! menu->isShowing());

            juce::PopupMenu::dismissAllActiveMenus();
            harness.pump (50);
        }
    }

    TEST_F (EditorWindowTest, QuestionsAndWarningsAreCentredOnTheEditorInItsLook)
    {
        auto& editor = harness.openEditor();
        auto* toolbar = harness.find<zentrel::ui::Toolbar>();

        // A name that cannot be a preset: the warning says why.
        toolbar->savePreset ("   ", harness.processor().parameters.copyState());
        auto* warning = toolbar->getMessageBox();
        ASSERT_NE (warning, nullptr);
        ASSERT_TRUE (harness.pumpUntil ([&] { return warning->isShowing(); }));

        EXPECT_EQ (warning->getName(), "Could not save preset");
        EXPECT_EQ (warning->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (&warning->getLookAndFeel(), &editor.getLookAndFeel());

        const auto editorBounds = editor.getScreenBounds();
        const auto box = warning->getScreenBounds();
        EXPECT_LE (std::abs (box.getCentreX() - editorBounds.getCentreX()), 1);
        EXPECT_LE (std::abs (box.getCentreY() - editorBounds.getCentreY()), 1);
        EXPECT_TRUE (editorBounds.contains (box)) << "the box lies over the editor, not its title bar";

        // Return answers it, and it goes.
        warning->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (harness.pumpUntil ([&] { return toolbar->getMessageBox() == nullptr; }));
    }

    TEST_F (EditorWindowTest, TheExternalSidechainIsOfferedOnlyWhereSomethingCanFeedIt)
    {
        // The standalone program has no sidechain input; a plug-in's host may
        // connect one at any time.
        for (const auto standalone : { true, false })
        {
            SCOPED_TRACE (standalone ? "standalone" : "plug-in");
            juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                     : juce::AudioProcessor::wrapperType_VST3);
            harness.replaceProcessor();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            ASSERT_EQ (harness.processor().wrapperType == juce::AudioProcessor::wrapperType_Standalone, standalone);

            harness.openEditor();
            auto* curve = harness.find<zentrel::ui::EqCurve>();
            ASSERT_NE (curve, nullptr);

            const auto menu = curve->createBandMenu (0);   // a bell band of the default set
            const juce::PopupMenu::Item* internal = nullptr;
            const juce::PopupMenu::Item* external = nullptr;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            {
                if (it.getItem().itemID == zentrel::ui::bandMenuIds::dynamicSourceBase)
                    internal = &it.getItem();
                if (it.getItem().itemID == zentrel::ui::bandMenuIds::dynamicSourceBase + 1)
                    external = &it.getItem();
            }

            ASSERT_NE (internal, nullptr);
            ASSERT_NE (external, nullptr);
            EXPECT_EQ (external->text, "External sidechain");
            EXPECT_TRUE (internal->isEnabled);
            EXPECT_EQ (external->isEnabled, ! standalone);

            harness.closeEditor();
        }
    }
}
