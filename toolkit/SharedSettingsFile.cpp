#include "toolkit/SharedSettingsFile.h"

#include "toolkit/SettingsFileScreen.h"

namespace loom3::ui::detail
{
    namespace
    {
        // How long a write waits for another process to finish with the file.
        constexpr int fileLockTimeoutMs = 2000;
    }

    std::shared_ptr<SharedSettingsFile> SharedSettingsFile::getShared()
    {
        static std::atomic<int> flag { 0 };
        static std::weak_ptr<SharedSettingsFile> cache;

        return getOrCreateShared (flag, cache, [] { return std::make_shared<SharedSettingsFile>(); });
    }

    juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "CorvellUI";
        options.filenameSuffix = ".settings";
        options.folderName = "Corvell Audio";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    juce::File SharedSettingsFile::getDefaultFile()
    {
        const auto options = makeOptions();
        return platform::perUserSettingsFolder()
                   .getChildFile (options.folderName)
                   .getChildFile (options.applicationName + options.filenameSuffix);
    }

    std::recursive_mutex& SharedSettingsFile::fileMutex()
    {
        static std::recursive_mutex mutex;
        return mutex;
    }

    SharedSettingsFile::SharedSettingsFile()
        : file (getDefaultFile()),
          // One lock per settings file, so users sharing a machine each get
          // their own (the lock lives in the system's temporary folder).
          fileLock ("CorvellUI.settings." + juce::String::toHexString (file.getFullPathName().hashCode64()))
    {
    }

    SharedSettingsFile::~SharedSettingsFile()
    {
        // Every write is saved at once, so this normally writes nothing; it
        // runs under the process's file guard like every other use of the lock.
        const std::lock_guard<std::recursive_mutex> guard (fileMutex());

        if (userSettings != nullptr)
        {
            // The file's change notice may still be queued; deliver it here, so
            // the object can go on whichever thread let go of it last.
            userSettings->dispatchPendingMessages();
            userSettings.reset();
        }
    }

    juce::PropertiesFile& SharedSettingsFile::openLocked()
    {
        if (userSettings == nullptr)
        {
            auto options = makeOptions();
            options.processLock = &fileLock;

            // The framework reads the file as it opens it: screen it first,
            // under the lock that keeps our other processes from writing it
            // meanwhile.  A damaged file that cannot be moved aside is not
            // read at all; the settings then live in memory only.
            const bool locked = fileLock.enter (fileLockTimeoutMs);
            const auto screen = screenSettingsFile (file);
            userSettings = std::make_unique<juce::PropertiesFile> (screen == SettingsFileScreen::unusable ? juce::File() : file,
                                                                   options);
            if (locked)
                fileLock.exit();

            openedSettings.store (userSettings.get(), std::memory_order_release);
        }

        return *userSettings;
    }

    bool SharedSettingsFile::reloadScreened (juce::PropertiesFile& settings)
    {
        // Runs under the inter-process lock (withFileLocked).
        if (screenSettingsFile (settings.getFile()) == SettingsFileScreen::unusable)
            return false;

        return settings.reload();
    }

    juce::PropertiesFile& SharedSettingsFile::getUserSettings()
    {
        // The file guard is held by a write for as long as it waits for the
        // inter-process lock (up to two seconds); readers such as the editor's
        // polling timer go past it once the file is open.
        if (auto* opened = openedSettings.load (std::memory_order_acquire))
            return *opened;

        const std::lock_guard<std::recursive_mutex> guard (fileMutex());
        return openLocked();
    }

    bool SharedSettingsFile::getBool (const juce::String& key, bool defaultValue)
    {
        return getUserSettings().getBoolValue (key, defaultValue);
    }

    juce::String SharedSettingsFile::getString (const juce::String& key, const juce::String& defaultValue)
    {
        return getUserSettings().getValue (key, defaultValue);
    }

    bool SharedSettingsFile::withFileLocked (const std::function<bool (juce::PropertiesFile&)>& use)
    {
        const std::lock_guard<std::recursive_mutex> guard (fileMutex());
        auto& settings = openLocked();

        if (! fileLock.enter (fileLockTimeoutMs))
            return false;

        bool result = false;
        {
            // Readers on other threads wait only while the file is read or written.
            const juce::ScopedLock readers (settings.getLock());
            result = use (settings);
        }

        fileLock.exit();
        return result;
    }

    bool SharedSettingsFile::reload()
    {
        return withFileLocked ([this] (juce::PropertiesFile& settings) { return reloadScreened (settings); });
    }

    bool SharedSettingsFile::setValue (const juce::String& key, const juce::var& value)
    {
        return setValues ({ { key, value } });
    }

    bool SharedSettingsFile::setValues (std::initializer_list<std::pair<juce::String, juce::var>> values)
    {
        return withFileLocked ([this, &values] (juce::PropertiesFile& settings)
        {
            // Take in what other processes saved since we last looked, so the
            // save below rewrites their keys with their own values.
            reloadScreened (settings);

            for (const auto& [key, value] : values)
                settings.setValue (key, value);

            if (settings.save())
                return true;

            // Nothing may stay pending after a failed save: the framework
            // would write everything remembered later (when the object goes),
            // outside this lock and without the fresh read.
            settings.setNeedsToBeSaved (false);
            return false;
        });
    }

    bool SharedSettingsFile::getShowTooltips()              { return getBool (showTooltipsKey, true); }
    bool SharedSettingsFile::setShowTooltips (bool on)      { return setValue (showTooltipsKey, on); }
    bool SharedSettingsFile::getCheckForUpdates()           { return getBool (checkForUpdatesKey, true); }
    bool SharedSettingsFile::setCheckForUpdates (bool on)   { return setValue (checkForUpdatesKey, on); }
}
