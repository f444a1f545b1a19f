#pragma once

#include "tests/support/TestHelpers.h"

// Points HOME at a fresh temporary folder for the life of the object, so the
// per-user settings file of a test never touches the real one.

#include <juce_core/juce_core.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orlix::test
{
    class ScopedEnvironmentVariable
    {
    public:
        // Sets the variable (or unsets it when value is empty) until destruction.
        ScopedEnvironmentVariable (const char* variableName, std::optional<std::string> value)
            : name (variableName)
        {
            if (const char* old = std::getenv (name))
                previous = old;

            if (value.has_value())
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }

        ~ScopedEnvironmentVariable()
        {
            if (previous.has_value())
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    class ScopedTemporaryHome
    {
    public:
        ScopedTemporaryHome()
            : folder (orlix::test::createUniqueTemporaryFolder ("orlix-test-home")),
              created (folder.isDirectory()),
              home ("HOME", folder.getFullPathName().toStdString()),
              xdgConfig ("XDG_CONFIG_HOME", std::nullopt)
        {
        }

        ~ScopedTemporaryHome()
        {
            folder.deleteRecursively();

            // The settings file's inter-process lock leaves its lock file in
            // the system's temporary folder; it is this test's alone.
            settingsLockFile().deleteFile();
        }

        const juce::File& path() const noexcept { return folder; }

        juce::File settingsFile() const
        {
            return folder.getChildFile (".config/Corvell Audio/CorvellUI.settings");
        }

        // The lock file of the settings file's inter-process lock on Linux: the
        // lock's name (the file name and a hash of the settings file's path)
        // in /var/tmp, or in /tmp when that is missing.
        juce::File settingsLockFile() const
        {
            const juce::File varTmp ("/var/tmp");
            const auto lockFolder = varTmp.isDirectory() ? varTmp : juce::File ("/tmp");
            return lockFolder.getChildFile ("CorvellUI.settings."
                                            + juce::String::toHexString (settingsFile().getFullPathName().hashCode64()));
        }

        // The values the settings file holds on disk right now.
        juce::StringPairArray readSettingsFile() const
        {
            juce::StringPairArray values;

            if (auto xml = juce::parseXML (settingsFile()))
                for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                    values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

            return values;
        }

    private:
        juce::File folder;
        bool created;
        ScopedEnvironmentVariable home, xdgConfig;
    };
}
