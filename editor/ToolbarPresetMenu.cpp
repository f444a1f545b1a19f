// The toolbar's preset menu (factory and user presets, saving, the presets
// folder) and its dialogs.

#include "editor/Toolbar.h"

#include "core/FactoryPresets.h"
#include "core/PluginProcessor.h"
#include "core/UserPresets.h"
#include "editor/EditorDialog.h"

namespace zentrel::ui
{
    void Toolbar::showPresetMenu()
    {
        // The results refer to this list, whatever happens to the folder while
        // the menu is open.
        const auto userFiles = listUserPresets();
        juce::Component::SafePointer<Toolbar> safeThis (this);

        auto menu = buildPresetMenu (userFiles);
        menu.setLookAndFeel (&getLookAndFeel());

        ownMenu.show (menu, juce::PopupMenu::Options()
                               .withTargetComponent (&presetChip)
                               .withDeletionCheck (*this),
                     [safeThis, userFiles] (int result)
                     {
                         if (safeThis != nullptr)
                             safeThis->handlePresetMenuResult (result, userFiles);
                     });
    }

    juce::PopupMenu Toolbar::buildPresetMenu (const juce::Array<juce::File>& userFiles)
    {
        const auto current = processor.getPresetName();
        const auto& factory = getFactoryPresets();

        juce::StringArray userNames;
        for (const auto& file : userFiles)
            userNames.add (readUserPresetName (file));

        // One item is ticked, the preset the state was named after, even when
        // a factory and a user preset (or two user files) share the name: the
        // one it was loaded from or saved as, when that is known; else the
        // user's own preset, which stands for the name in the user's folder.
        const auto origin = processor.getPresetOrigin();
        const auto originKnown = current.isNotEmpty() && origin.name == current;
        const auto fromUserFile = originKnown && origin.userFile != juce::File();
        int tickedFactory = -1, tickedUser = -1;

        if (fromUserFile)
            tickedUser = userFiles.indexOf (origin.userFile);
        else if (! originKnown)
            tickedUser = userNames.indexOf (current);

        if (tickedUser < 0 && ! fromUserFile)
            for (size_t i = 0; i < factory.size() && tickedFactory < 0; ++i)
                if (factory[i].name == current)
                    tickedFactory = (int) i;

        juce::PopupMenu menu;
        menu.addSectionHeader ("Factory");

        for (size_t i = 0; i < factory.size(); ++i)
            menu.addItem (factoryPresetItemBase + (int) i, factory[i].name, true, (int) i == tickedFactory);

        if (! userFiles.isEmpty())
        {
            menu.addSectionHeader ("User");

            for (int k = 0; k < userFiles.size(); ++k)
                menu.addItem (userPresetItemBase + k, userNames[k], true, k == tickedUser);
        }

        menu.addSeparator();
        menu.addItem (savePresetItem, "Save current as...", true, false);
        menu.addItem (showPresetFolderItem, "Show presets folder", getUserPresetFolder().isDirectory(), false);
        return menu;
    }

    void Toolbar::handlePresetMenuResult (int id, const juce::Array<juce::File>& userFiles)
    {
        if (id <= 0)
            return;

        if (id == savePresetItem)
        {
            showSavePresetDialog();
        }
        else if (id == showPresetFolderItem)
        {
            if (revealInFileBrowser)
                revealInFileBrowser (getUserPresetFolder());
        }
        else if (id >= factoryPresetItemBase && id < userPresetItemBase)
        {
            const auto index = id - factoryPresetItemBase;

            if (index < (int) getFactoryPresets().size())
            {
                // Opens its own undo step: the preset never joins the
                // transaction of the user's previous edit.
                processor.loadFactoryPreset (index);
                refreshPresetLabel();

                if (onStateReplaced)
                    onStateReplaced();
            }
        }
        else if (id >= userPresetItemBase)
        {
            const auto index = id - userPresetItemBase;

            if (index < userFiles.size())
                loadUserPreset (userFiles.getReference (index));
        }
    }

    void Toolbar::loadUserPreset (const juce::File& file)
    {
        if (! processor.loadUserPreset (file))
        {
            const auto path = file.getFullPathName();

            showWarning ("Could not load preset",
                         file.existsAsFile() ? "Could not read " + path + " as an Orlix EQ preset."
                                             : "The preset file " + path + " no longer exists.");
            return;
        }

        refreshPresetLabel();

        if (onStateReplaced)
            onStateReplaced();
    }

    //==========================================================================
    void Toolbar::showSavePresetDialog()
    {
        savePresetDialog.reset();

        auto dialog = std::make_unique<EditorDialog> ("Save preset", "Name this preset:", juce::MessageBoxIconType::NoIcon, *this);
        dialog->addTextField ("name", processor.getPresetName());
        dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        openDialog (savePresetDialog, std::move (dialog), [this] (int result) { savePresetFromDialog (result); });
    }

    void Toolbar::savePresetFromDialog (int result)
    {
        if (savePresetDialog == nullptr)
            return;

        const auto name = savePresetDialog->getTextEditorContents ("name");
        savePresetDialog->exitModalState (result);
        savePresetDialog.reset();

        if (result != 1)
            return;

        // copyState flushes the parameter values into the tree under the
        // state's lock and returns a deep copy.
        savePreset (name, parameters.copyState());
    }

    void Toolbar::savePreset (const juce::String& name, const juce::ValueTree& state)
    {
        const auto existing = getUserPresetFile (name);

        if (! existing.existsAsFile())
        {
            saveWithoutAsking (name, state);
            return;
        }

        // Different names can make the same file name, so name the preset
        // that would be lost.
        juce::Component::SafePointer<Toolbar> safeThis (this);

        showMessage (juce::MessageBoxIconType::QuestionIcon, "Save preset",
                     "A preset named " + readUserPresetName (existing) + " already exists. Replace it?",
                     { "Replace", "Cancel" },
                     [safeThis, name, state] (int result)
                     {
                         if (safeThis != nullptr && result == 1)
                             safeThis->saveWithoutAsking (name, state);
                     });
    }

    void Toolbar::saveWithoutAsking (const juce::String& name, const juce::ValueTree& state)
    {
        const auto error = saveUserPreset (name, state);

        if (error.isNotEmpty())
        {
            showWarning ("Could not save preset", error);
            return;
        }

        processor.setPresetName (name.trim());
        processor.setPresetOrigin ({ name.trim(), getUserPresetFile (name) });
        refreshPresetLabel();
    }
}
