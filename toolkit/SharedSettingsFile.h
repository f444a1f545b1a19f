#pragma once

// The per-user interface settings shared by every instance in the process and
// by both deliverables on disk: whether tooltips show, whether the program
// looks for updates, and the update check's cache.

#include "toolkit/Platform.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>

namespace loom3::ui::detail
{
    // The process-wide getter shared by the toolkit's services: under a spin
    // flag, hands out the object a weak reference still points to, or makes a
    // new one with `create` (which must not throw) when the last one is gone.
    // The flag is taken by compare-exchange: one attempt, up to 20 more back to
    // back, then a yield after every failed attempt.
    template <typename Service, typename Create>
    std::shared_ptr<Service> getOrCreateShared (std::atomic<int>& flag,
                                                std::weak_ptr<Service>& cache,
                                                Create&& create)
    {
        const auto tryTake = [&flag]
        {
            int expected = 0;
            return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire);
        };

        for (int failed = 1; ! tryTake(); ++failed)
            if (failed > 20)
                platform::yieldThread();

        auto service = cache.lock();

        if (service == nullptr)
        {
            service = create();
            cache = service;
        }

        flag.store (0, std::memory_order_release);
        return service;
    }

    class SharedSettingsFile
    {
    public:
        static constexpr const char* showTooltipsKey = "showTooltips";
        static constexpr const char* checkForUpdatesKey = "checkForUpdates";

        // The one live instance of the process, created when none is alive.
        // Safe from any thread.  When the last holder lets go, the object is
        // destroyed and the next call creates a new one that reads the file.
        static std::shared_ptr<SharedSettingsFile> getShared();

        // The storage parameters of the settings file.
        static juce::PropertiesFile::Options makeOptions();

        // Where the file lives: "Corvell Audio/CorvellUI.settings" in the
        // per-user settings folder (~/.config on Linux).
        static juce::File getDefaultFile();

        SharedSettingsFile();
        ~SharedSettingsFile();

        // The user settings, opened on first use.  Read through it freely;
        // write through setValue/setValues, which keep other processes'
        // changes.  Once the file is open, a read waits only while a write
        // reads or saves the file, never while the write waits for another
        // process to let go of it.
        juce::PropertiesFile& getUserSettings();

        // Reads the file again, taking in what other processes saved.  The
        // file is read only when it is what the properties writer produces; a
        // damaged one is renamed with the suffix ".damaged" and the values in
        // memory stay.
        bool reload();

        bool getBool (const juce::String& key, bool defaultValue);
        juce::String getString (const juce::String& key, const juce::String& defaultValue = {});

        // Writes one key and saves at once.  Under the file's inter-process
        // lock, the file is read again first, so the save changes only this
        // key and keeps whatever another process wrote meanwhile.  Returns
        // false (and writes nothing) when the lock or the save failed.
        bool setValue (const juce::String& key, const juce::var& value);

        // The same for several keys in one locked read-modify-write.
        bool setValues (std::initializer_list<std::pair<juce::String, juce::var>> values);

        // "showTooltips", default true.
        bool getShowTooltips();
        bool setShowTooltips (bool on);

        // "checkForUpdates", default true.
        bool getCheckForUpdates();
        bool setCheckForUpdates (bool on);

    private:
        // Guards every use of the inter-process lock inside this process: the
        // lock is an advisory file lock owned by the process as a whole, so two
        // threads of the same process must not take it at the same time.
        static std::recursive_mutex& fileMutex();

        juce::PropertiesFile& openLocked();

        // Reads the file again once it has passed the settings screen (a
        // damaged file is set aside and the values in memory stay).
        bool reloadScreened (juce::PropertiesFile& settings);

        // Runs `use` holding the inter-process lock (waiting at most two
        // seconds for it) and the readers' lock; false when the lock failed.
        bool withFileLocked (const std::function<bool (juce::PropertiesFile&)>& use);

        const juce::File file;
        juce::InterProcessLock fileLock;
        std::unique_ptr<juce::PropertiesFile> userSettings;

        // `userSettings` once it is open, for readers that do not take the
        // file guard.
        std::atomic<juce::PropertiesFile*> openedSettings { nullptr };

        JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
    };
}
