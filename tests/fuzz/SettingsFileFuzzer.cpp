// libFuzzer entry point for the per-user settings file: the input is written
// where the shared settings file lives, then read through the settings store
// and through the update checker's cache (configure, the notice, the
// download address).  A crash, a hang (libFuzzer's -timeout), a sanitizer
// report or a framework assertion counts as a finding.

#include "toolkit/SharedSettingsFile.h"
#include "toolkit/UpdateChecker.h"

#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    juce::File home;

    juce::File settingsFile() { return loom3::ui::detail::SharedSettingsFile::getDefaultFile(); }

    void setUpOnce()
    {
        static const bool done = []
        {
            // A home of our own, before anything asks where the settings live.
            home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orlix-fuzz-home", "");
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("XDG_CONFIG_HOME");
            ::setenv ("CORVELL_NO_UPDATE_CHECK", "1", 1);
            std::atexit ([] { home.deleteRecursively(); });
            orlix::fuzz::startFrameworkOnce();
            return true;
        }();
        juce::ignoreUnused (done);
    }

    void readThroughEverything()
    {
        {
            loom3::ui::detail::SharedSettingsFile settings;
            (void) settings.getShowTooltips();
            (void) settings.getCheckForUpdates();
            (void) settings.getString ("updates.orlix-eq.latest");
        }

        auto checker = std::make_shared<corvell::updates::Checker>();
        checker->configure (corvell::updates::productIdentifier, "1.3.0", "http://127.0.0.1:9/api/updates");
        const auto info = checker->getInfo();
        const auto notice = corvell::updates::computeNotice (*checker);
        (void) corvell::updates::downloadPageAddress (info);
        (void) corvell::updates::shownVersionText (info.latestVersion);
        (void) notice.shortText.length();
        (void) corvell::updates::isDismissed (*checker);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setUpOnce();

    if (orlix::fuzz::seedFolder() == juce::File())
        return 0;

    // Files as the program writes them: the update cache and the options.
    {
        loom3::ui::detail::SharedSettingsFile settings;
        settings.setShowTooltips (false);
        settings.setValues ({ { "updates.orlix-eq.latest", "1.4.0" },
                              { "updates.orlix-eq.page", "https://www.corvellaudio.com/orlix" },
                              { "updates.orlix-eq.download", "https://www.corvellaudio.com/orlix.deb" },
                              { "updates.orlix-eq.checkedAt", "1750000000000" },
                              { "updates.orlix-eq.dismissed", "1.3.9" } });
    }
    juce::MemoryBlock bytes;
    settingsFile().loadFileAsData (bytes);
    orlix::fuzz::writeSeed ("shared-settings", bytes.getData(), bytes.getSize());

    // One like the standalone program's, with a value kept as XML.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto standalone = home.getChildFile ("standalone.settings");
    {
        juce::PropertiesFile file (standalone, options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "default");
        file.setValue ("audioSetup", &setup);
        file.setValue ("shouldMuteInput", true);
        file.setValue ("filterState", "VkMyIQAAAAA=");
        file.save();
    }
    standalone.loadFileAsData (bytes);
    orlix::fuzz::writeSeed ("standalone-settings", bytes.getData(), bytes.getSize());
    settingsFile().deleteFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    setUpOnce();
    const orlix::fuzz::RunningInput running;

    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    readThroughEverything();

    // Damaged copies pile up otherwise.
    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*.damaged*"))
        f.deleteRecursively();

    return 0;
}
