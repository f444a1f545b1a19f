/*
 * Tests the screen that runs before the shared settings file is read. A file the framework's XML
 * properties writer produced is accepted, a missing or empty file counts as absent, and anything
 * else is renamed to a ".damaged" sibling with its bytes kept. The damaged table feeds three
 * paths: screenSettingsFile called directly, a SharedSettingsFile opened on a damaged file, and a
 * file damaged after the object has already read it. Each read of a damaged file runs through
 * finishesInTime, so that a hang ends the run instead of stalling it. ScopedTemporaryHome points
 * HOME at a fresh folder for each test.
 */
#include "toolkit/SettingsFileScreen.h"
#include "toolkit/SharedSettingsFile.h"
#include "toolkit/UpdateChecker.h"

#include "tests/toolkit/SharedSettingsTestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

using namespace loom3::ui::detail;
using orlix::test::ScopedTemporaryHome;

namespace
{
    // Damaged settings files found in the field or by fuzzing, each of which
    // hung, crashed or over-read the framework's own reader.
    const struct { std::string bytes; const char* what; } damagedFiles[] = {
        { "<PROPERTIES><?x?>a", "a processing instruction inside the root (endless loop)" },
        { "<!DOCTYPE PROPERTIES [<!ENTITY a \"&xa;\">]><PROPERTIES>&a;</PROPERTIES>", "a self-referencing entity (stack overflow)" },
        { std::string ("<PROPERTIES>") + "\xFF", "invalid UTF-8 after the root (read past the buffer)" },
        { std::string ("<PROPERTIES><VALUE name=\"a\" val=\"\xC3\"/></PROPERTIES>"), "invalid UTF-8 in an attribute" },
        { std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?\xFF><PROPERTIES/>"), "invalid UTF-8 in the prolog" },
        { std::string ("<PROPERTIES><?pi \xFE?></PROPERTIES>"), "invalid UTF-8 in a processing instruction" },
        { [] { std::string s; for (int i = 0; i < 100000; ++i) s += "<a>"; return "<PROPERTIES>" + s; }(), "deep nesting (stack overflow)" },
        { "PROP\x01\x00\x00\x00\x05\x00\x00\x00", "the framework's binary format (not what we write)" },
        { "<PROPERTIES><VALUE name=\"a\" val=\"1\" extra=\"2\"/></PROPERTIES>", "an attribute the writer never writes" },
        { "<PROPERTIES><VALUE val=\"1\"/></PROPERTIES>", "a value without a name" },
        { "<PROPERTIES><OTHER name=\"a\" val=\"1\"/></PROPERTIES>", "an element the writer never writes" },
        { "<PROPERTIES>text</PROPERTIES>", "text in the root" },
        { "<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>", "another root" },
        { "<PROPERTIES><VALUE name=\"a\" val=\"1\"", "a file cut short" },
        { "<PROPERTIES><vALUE name=\"a\" val=\"1\"/></PROPERTIES>", "a tag that matches only ignoring case (found by fuzzing)" },
        { "<properties><VALUE name=\"a\" val=\"1\"/></properties>", "a root that matches only ignoring case" },
        { "<?><V/>?><-", "a declaration that seems to close itself (found by fuzzing)" },
        { "\t<?xml <!--\x01s.\x22?\xc1\x87?--><PROPERTIES/>", "an overlong UTF-8 form in the prolog (found by fuzzing: a buffer overrun)" },
    };

    // Runs `body` on a thread of its own; a body still running after ten
    // seconds has hung, which ends this test program with a failure (a hung
    // thread cannot be stopped).
    template <typename Body>
    void finishesInTime (const char* what, Body&& body)
    {
        // std::launch::async forces a new thread, so wait_for can time out. With a deferred
        // launch, the body would only run inside get and the timeout could never fire.
        auto done = std::async (std::launch::async, std::forward<Body> (body));

        if (done.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            std::fprintf (stderr, "Hung reading a damaged settings file: %s\n", what);
            // _Exit ends the process at once without running destructors. The future's destructor
            // would otherwise block forever on the hung thread.
            std::_Exit (1);
        }

        // get rethrows any exception the body threw, so it surfaces on the test's own thread.
        done.get();
    }

    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        // An ASSERT in a void helper returns only from this helper, not from the calling test, so
        // the test goes on after a failed write.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        // The string is built from the block's size rather than a terminator, so zero bytes in the
        // damaged samples compare intact. A missing file loads nothing and gives an empty string.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }
}

TEST (SettingsFileScreen, AcceptsWhatThePropertiesWriterProduces)
{
    ScopedTemporaryHome home;
    const auto file = home.path().getChildFile ("written.settings");

    juce::PropertiesFile::Options options;
    // XML is the only format the screen accepts. The framework's binary format is one of the
    // damaged samples.
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile written (file, options);
        written.setValue ("showTooltips", false);
        // Non-ASCII text and XML special characters check that the writer's escaping still passes
        // the screen.
        written.setValue ("updates.orlix-eq.latest", juce::String::fromUTF8 ("1.4.0 \xc3\xa9 <&>\""));
        written.setValue ("empty", juce::String());
        juce::XmlElement audioSetup ("DEVICESETUP");
        audioSetup.setAttribute ("deviceType", "ALSA");
        written.setValue ("audioSetup", &audioSetup);   // a value kept as XML, as the standalone program does
        ASSERT_TRUE (written.save());
    }

    EXPECT_EQ (screenSettingsFile (file), SettingsFileScreen::accepted);
    // An accepted file is left where it is.
    EXPECT_TRUE (file.existsAsFile());

    // Missing and zero-length files both count as absent rather than damaged, so nothing is set
    // aside on a first run.
    EXPECT_EQ (screenSettingsFile (home.path().getChildFile ("missing.settings")), SettingsFileScreen::absent);

    const auto empty = home.path().getChildFile ("empty.settings");
    ASSERT_TRUE (empty.create());
    EXPECT_EQ (screenSettingsFile (empty), SettingsFileScreen::absent);
}

TEST (SettingsFileScreen, DamagedFilesAreSetAsideWithTheirBytesKept)
{
    ScopedTemporaryHome home;

    for (const auto& damaged : damagedFiles)
    {
        // The same path is reused for every sample. The damaged copy is deleted at the end of each
        // round, so the next sample lands under the plain ".damaged" name again.
        const auto file = home.path().getChildFile ("CorvellUI.settings");
        writeBytes (file, damaged.bytes);

        // The in-memory check must reject every sample too, independently of the file-based
        // screen.
        EXPECT_FALSE (isAcceptableSettingsText (damaged.bytes.data(), damaged.bytes.size())) << damaged.what;
        finishesInTime (damaged.what, [&] { EXPECT_EQ (screenSettingsFile (file), SettingsFileScreen::setAside) << damaged.what; });

        // Once set aside, the original path must be gone, so a later reader finds an absent file
        // and falls back to defaults.
        EXPECT_FALSE (file.exists()) << damaged.what;
        const auto copy = home.path().getChildFile ("CorvellUI.settings.damaged");
        EXPECT_EQ (readBytes (copy), damaged.bytes) << damaged.what;
        copy.deleteFile();
    }

    // An earlier damaged copy is not replaced.
    const auto file = home.path().getChildFile ("CorvellUI.settings");
    writeBytes (file, "first");
    EXPECT_EQ (screenSettingsFile (file), SettingsFileScreen::setAside);
    writeBytes (file, "second");
    // The second damaged file must not overwrite the first copy. It goes to another name that
    // still matches "CorvellUI.settings*.damaged", so two such files exist.
    EXPECT_EQ (screenSettingsFile (file), SettingsFileScreen::setAside);
    EXPECT_EQ (readBytes (home.path().getChildFile ("CorvellUI.settings.damaged")), "first");
    EXPECT_EQ (home.path().getNumberOfChildFiles (juce::File::findFiles, "CorvellUI.settings*.damaged"), 2);
}

TEST (SettingsFileScreen, TheSharedFileCarriesOnWithDefaultsAndWritesAFreshFile)
{
    for (const auto& damaged : damagedFiles)
    {
        ScopedTemporaryHome home;
        writeBytes (home.settingsFile(), damaged.bytes);

        // Made and used on a thread of its own (it may hang), let go of here.
        std::unique_ptr<SharedSettingsFile> settings;
        finishesInTime (damaged.what, [&]
        {
            // The object is built inside the timed body because building it may read the damaged
            // file. Both toggles reading true shows that the damaged contents were not used.
            settings = std::make_unique<SharedSettingsFile>();
            EXPECT_TRUE (settings->getShowTooltips()) << damaged.what;
            EXPECT_TRUE (settings->getCheckForUpdates()) << damaged.what;
            EXPECT_TRUE (settings->setShowTooltips (false)) << damaged.what;
        });
        settings.reset();

        EXPECT_EQ (readBytes (home.settingsFile().getSiblingFile ("CorvellUI.settings.damaged")), damaged.bytes) << damaged.what;
        // The write after the damage produced a fresh, readable file holding the new value "0".
        EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0") << damaged.what;
    }
}

TEST (SettingsFileScreen, AFileDamagedWhileOpenIsSetAsideAtTheNextReadAndTheValuesInMemoryStay)
{
    ScopedTemporaryHome home;
    SharedSettingsFile settings;
    ASSERT_TRUE (settings.setShowTooltips (false));

    // This is the sample described as an endless loop for the framework's reader. The reload must
    // return, and showTooltips must stay false from memory rather than revert to the default.
    writeBytes (home.settingsFile(), damagedFiles[0].bytes);
    finishesInTime ("reload", [&] { settings.reload(); });
    EXPECT_FALSE (settings.getShowTooltips());

    // The next write reads the (now absent) file and saves a good one.
    finishesInTime ("write", [&] { EXPECT_TRUE (settings.setCheckForUpdates (false)); });
    EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0");
    EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "0");
    EXPECT_TRUE (home.settingsFile().getSiblingFile ("CorvellUI.settings.damaged").existsAsFile());
}

TEST (SettingsFileScreen, AFolderWhereTheFileShouldBeIsMovedAsideToo)
{
    ScopedTemporaryHome home;
    const auto file = home.settingsFile();
    ASSERT_TRUE (file.getChildFile ("inside").create());

    // A folder at the settings path is set aside like a damaged file. It is moved with its
    // contents, so the file inside is found under the damaged name.
    EXPECT_EQ (screenSettingsFile (file), SettingsFileScreen::setAside);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (damagedCopyFor (file).getSiblingFile ("CorvellUI.settings.damaged").getChildFile ("inside").existsAsFile());
}
