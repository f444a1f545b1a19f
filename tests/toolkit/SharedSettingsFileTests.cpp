#include "toolkit/SharedSettingsFile.h"

#include "tests/toolkit/SharedSettingsTestHome.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using loom3::ui::detail::SharedSettingsFile;
using orlix::test::ScopedTemporaryHome;

TEST (SharedSettingsFile, LivesUnderTheUsersConfigFolder)
{
    ScopedTemporaryHome home;
    EXPECT_EQ (SharedSettingsFile::getDefaultFile(), home.settingsFile());

    SharedSettingsFile settings;
    EXPECT_EQ (settings.getUserSettings().getFile(), home.settingsFile());
}

TEST (SharedSettingsFile, ReadsTrueByDefaultWithoutWritingAFile)
{
    ScopedTemporaryHome home;
    auto settings = SharedSettingsFile::getShared();

    EXPECT_TRUE (settings->getShowTooltips());
    EXPECT_TRUE (settings->getCheckForUpdates());
    EXPECT_FALSE (home.settingsFile().exists());
}

TEST (SharedSettingsFile, GetterHandsOutOneObjectAndAFreshOneAfterTheLastHolderLeft)
{
    ScopedTemporaryHome home;
    std::weak_ptr<SharedSettingsFile> first;
    {
        auto a = SharedSettingsFile::getShared();
        auto b = SharedSettingsFile::getShared();
        EXPECT_EQ (a.get(), b.get());
        EXPECT_TRUE (a->setShowTooltips (false));
        first = a;
    }

    EXPECT_TRUE (first.expired());

    auto fresh = SharedSettingsFile::getShared();
    EXPECT_FALSE (fresh->getShowTooltips()) << "the new object reads the saved file";
    EXPECT_TRUE (fresh->getCheckForUpdates());
}

TEST (SharedSettingsFile, RacingThreadsGetOneObject)
{
    ScopedTemporaryHome home;

    for (int round = 0; round < 20; ++round)
    {
        constexpr int threadCount = 8;
        std::vector<std::shared_ptr<SharedSettingsFile>> results (threadCount);
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;

        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back ([&, i]
            {
                ++ready;
                while (ready.load() < threadCount) {}
                results[(size_t) i] = SharedSettingsFile::getShared();
            });

        for (auto& t : threads)
            t.join();

        for (auto& r : results)
            EXPECT_EQ (r.get(), results.front().get());
    }
}

TEST (SharedSettingsFile, TogglesReachTheDiskAtOnce)
{
    ScopedTemporaryHome home;
    auto settings = SharedSettingsFile::getShared();

    ASSERT_TRUE (settings->setShowTooltips (false));
    EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0");

    ASSERT_TRUE (settings->setCheckForUpdates (false));
    EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "0");
    EXPECT_FALSE (settings->getCheckForUpdates());

    ASSERT_TRUE (settings->setCheckForUpdates (true));
    EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "1");
    EXPECT_TRUE (settings->getCheckForUpdates());
    EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0");
}

// Two programs (a standalone and a plug-in in a host) each keep the file open;
// a save by one must not undo what the other saved.
TEST (SharedSettingsFile, ASaveChangesOnlyItsOwnKeys)
{
    ScopedTemporaryHome home;
    SharedSettingsFile standalone, plugin;

    // Both have read the (empty) file before either writes.
    EXPECT_TRUE (standalone.getShowTooltips());
    EXPECT_TRUE (plugin.getShowTooltips());

    ASSERT_TRUE (standalone.setShowTooltips (false));
    ASSERT_TRUE (plugin.setCheckForUpdates (false));
    ASSERT_TRUE (standalone.setValue ("updates.orlix-eq.latest", "1.4.0"));

    const auto onDisk = home.readSettingsFile();
    EXPECT_EQ (onDisk["showTooltips"], "0");
    EXPECT_EQ (onDisk["checkForUpdates"], "0");
    EXPECT_EQ (onDisk["updates.orlix-eq.latest"], "1.4.0");

    // A key another program wrote straight into the file survives our save too.
    {
        auto xml = juce::parseXML (home.settingsFile());
        ASSERT_NE (xml, nullptr);
        auto* e = xml->createNewChildElement ("VALUE");
        e->setAttribute ("name", "written.elsewhere");
        e->setAttribute ("val", "kept");
        ASSERT_TRUE (xml->writeTo (home.settingsFile()));
    }

    ASSERT_TRUE (plugin.setShowTooltips (true));
    EXPECT_EQ (home.readSettingsFile()["written.elsewhere"], "kept");
    EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "0");
    EXPECT_EQ (home.readSettingsFile()["showTooltips"], "1");
}

TEST (SharedSettingsFile, SeveralKeysAreWrittenInOneSave)
{
    ScopedTemporaryHome home;
    SharedSettingsFile settings;

    ASSERT_TRUE (settings.setValues ({ { "a", "1" }, { "b", juce::String ("two") }, { "c", 3 } }));

    const auto onDisk = home.readSettingsFile();
    EXPECT_EQ (onDisk["a"], "1");
    EXPECT_EQ (onDisk["b"], "two");
    EXPECT_EQ (onDisk["c"], "3");
    EXPECT_EQ (settings.getString ("b"), "two");
    EXPECT_EQ (settings.getString ("missing", "fallback"), "fallback");
}
