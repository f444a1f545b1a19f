/*
 * ToolbarFixture builds the processor, parameter state, UI table and toolbar in member order. It
 * points the platform application data folder at a fresh temporary base and swaps
 * Toolbar::revealInFileBrowser for a recorder; TearDown restores both and deletes the base. The
 * menu helpers flatten a PopupMenu depth first into MenuEntry records. The alert helpers find the
 * topmost modal AlertWindow, read and click its buttons, and pump the message loop until modal
 * callbacks have run, since dialogs open and close asynchronously.
 */
#pragma once

// A toolbar on a real processor, with the user-preset folder in a temporary
// folder, the file browser replaced, and helpers that walk menus and find and
// drive the asynchronous dialogs.

#include "core/PluginProcessor.h"
#include "core/UserPresets.h"
#include "editor/Toolbar.h"
#include "graph/UiParameterTable.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orlix::test
{
    // One menu item as a user sees it; `path` names the sub-menus leading to it.
    struct MenuEntry
    {
        // Empty for top-level items; for a nested item, each enclosing sub-menu's text followed by
        // "/".
        juce::String path;
        juce::String text;
        int id = 0;
        bool ticked = false;
        bool enabled = true;
        bool header = false;
        bool separator = false;
        bool hasSubMenu = false;
    };

    // Depth first: a sub-menu's own entry is pushed before its children, each child carrying the
    // parent path plus the sub-menu text and "/".
    inline void walkMenu (const juce::PopupMenu& menu, std::vector<MenuEntry>& out, const juce::String& path = {})
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.push_back ({ path, item.text, item.itemID, item.isTicked, item.isEnabled,
                             item.isSectionHeader, item.isSeparator, item.subMenu != nullptr });

            if (item.subMenu != nullptr)
                walkMenu (*item.subMenu, out, path + item.text + "/");
        }
    }

    inline std::vector<MenuEntry> walkMenu (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        walkMenu (menu, entries);
        return entries;
    }

    // Headers, separators and sub-menu parents are skipped, since their ids need not be unique.
    // The pointer points into entries, so a temporary vector only serves within the same full
    // expression.
    inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
    {
        for (const auto& e : entries)
            if (e.id == id && ! e.hasSubMenu && ! e.header && ! e.separator)
                return &e;
        return nullptr;
    }

    //==========================================================================
    inline juce::AlertWindow* topAlertWindow()
    {
        // Index 0 is the topmost modal component; the cast gives null when that is not an
        // AlertWindow, such as an open popup menu.
        return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }

    inline juce::AlertWindow* waitForAlertWindow (int timeoutMs = 2000)
    {
        // Returns null if no alert appeared within timeoutMs; callers assert on it.
        pumpUntil ([] { return topAlertWindow() != nullptr; }, timeoutMs);
        return topAlertWindow();
    }

    // The message of an alert window (7.0.5 has no getter: its accessible
    // description is the title, ". " and the message).
    inline juce::String alertMessage (const juce::AlertWindow& window)
    {
        // Strips the "Title. " prefix; if that prefix is absent, fromFirstOccurrenceOf returns an
        // empty string.
        return window.getDescription().fromFirstOccurrenceOf (window.getName() + ". ", false, false);
    }

    // A key as the window gets it when its text box passes it on.
    inline void pressKey (juce::AlertWindow& window, int keyCode)
    {
        static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (keyCode));
        // A short pump only; callers wait on their own condition when closing takes longer.
        pumpMessages (20);
    }

    // Searches the whole child tree and returns the first match, so it also finds buttons nested
    // inside containers.
    inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;

            if (auto* found = findButton (*child, text))
                return found;
        }
        return nullptr;
    }

    // Direct children only, in child order, unlike findButton.
    inline juce::StringArray buttonTexts (juce::Component& parent)
    {
        juce::StringArray texts;
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.add (button->getButtonText());
        return texts;
    }

    // Clicks the dialog's button and lets the modal callbacks run.
    inline void clickAlertButton (juce::AlertWindow& window, const juce::String& text)
    {
        auto* button = findButton (window, text);
        ASSERT_NE (button, nullptr) << "no button " << text;
        // The click may delete the window; the SafePointer turns that into null instead of a
        // dangling pointer in the wait below.
        juce::Component::SafePointer<juce::AlertWindow> safe (&window);
        button->triggerClick();
        pumpUntil ([&] { return safe == nullptr || ! safe->isCurrentlyModal(); });
        // The extra pumps let callbacks that run after the modal state ends, such as opening a
        // follow-up question, happen before the caller checks.
        pumpMessages (20);
    }

    inline void dismissAllAlertWindows()
    {
        // At most 20 attempts, so a window that keeps reopening cannot hang teardown.
        for (int guard = 0; guard < 20 && topAlertWindow() != nullptr; ++guard)
        {
            topAlertWindow()->exitModalState (0);
            pumpMessages (10);
        }
    }

    //==========================================================================
    struct ToolbarFixture : ::testing::Test
    {
        // Members initialise in declaration order: base first, then the processor, whose
        // parameters the table is built from.
        juce::File base = createUniqueTemporaryFolder ("orlix-toolbar-test");
        juce::Array<juce::File> revealed;

        ZentrelAudioProcessor processor;
        juce::AudioProcessorValueTreeState& parameters = processor.parameters;
        UiParameterTable table = buildUiParameterTable (processor.parameters);
        std::unique_ptr<zentrel::ui::Toolbar> toolbar;

        // Counted through the callbacks SetUp installs on the toolbar.
        int stateReplacedCalls = 0;
        int displayChangedCalls = 0;

        void SetUp() override
        {
            ASSERT_TRUE (base.isDirectory());
            // The preset folder then falls under base, as presetFolder returns it, and the tests
            // never touch real user folders.
            overridePlatformApplicationDataFolder (base);
            zentrel::ui::Toolbar::revealInFileBrowser = [this] (const juce::File& f) { revealed.add (f); };

            toolbar = std::make_unique<zentrel::ui::Toolbar> (processor, processor.parameters, table);
            toolbar->setBounds (0, 0, 1200, 44);
            toolbar->onStateReplaced = [this] { ++stateReplacedCalls; };
            toolbar->onDisplaySettingsChanged = [this] { ++displayChangedCalls; };
        }

        void TearDown() override
        {
            // Alerts are dismissed and the toolbar destroyed, with pumping, before the reveal
            // function and folder override are restored and base is deleted.
            dismissAllAlertWindows();
            toolbar.reset();
            pumpMessages (10);
            zentrel::ui::Toolbar::revealInFileBrowser = [] (const juce::File& f) { f.revealToUser(); };
            overridePlatformApplicationDataFolder ({});
            base.deleteRecursively();
        }

        juce::File presetFolder() const { return getUserPresetFolder(); }

        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            auto* p = parameters.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // getRawParameterValue gives the value in real units, not the 0 to 1 range.
        float value (const juce::String& id) { return parameters.getRawParameterValue (id)->load(); }

        // Sets a parameter in real units as one host-notified gesture.
        void set (const juce::String& id, float realValue)
        {
            auto& p = parameter (id);
            p.beginChangeGesture();
            // convertTo0to1 maps the real value into the normalised range; the gesture brackets
            // the change as a host edit would.
            p.setValueNotifyingHost (p.convertTo0to1 (realValue));
            p.endChangeGesture();
        }

        static juce::String bandId (int band, const char* suffix) { return makeBandParameterId (band, suffix); }
    };
}
