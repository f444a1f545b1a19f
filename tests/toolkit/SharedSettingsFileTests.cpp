#include "toolkit/SharedSettingsFile.h"

#include "tests/toolkit/SharedSettingsTestHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using loom3::ui::detail::SharedSettingsFile;
using orlix::test::ScopedTemporaryHome;

namespace
{
    // In a forked child: takes the settings file's inter-process lock as the
    // framework does (a write lock on the whole lock file), tells the parent
    // through `lockedPipe`, and returns the lock's descriptor (closing it lets go).
    // Makes only system calls.
    int takeLockInChild (const std::string& lockPath, int lockedPipe)
    {
        const int lockFd = ::open (lockPath.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;

        if (lockFd < 0 || ::fcntl (lockFd, F_SETLKW, &fl) != 0)
            ::_exit (2);

        const char locked = 'L';
        (void) ::write (lockedPipe, &locked, 1);
        return lockFd;
    }
}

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

// A save that failed leaves nothing behind to be written later: the object
// would otherwise write everything it remembers when it goes, without the
// lock and the fresh read, and undo what another program saved meanwhile.
TEST (SharedSettingsFile, AFailedSaveLeavesNoLaterWriteBehind)
{
    ScopedTemporaryHome home;
    const auto config = home.path().getChildFile (".config");
    ASSERT_TRUE (config.replaceWithText ("not a folder"));

    auto settings = std::make_unique<SharedSettingsFile>();
    EXPECT_FALSE (settings->setShowTooltips (false));
    EXPECT_FALSE (home.settingsFile().exists());

    // The folder can be made again, and another program saves its settings.
    ASSERT_TRUE (config.deleteFile());
    ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
    const juce::String otherSave ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n</PROPERTIES>\n");
    ASSERT_TRUE (home.settingsFile().replaceWithText (otherSave));
    const auto savedByOther = home.settingsFile().loadFileAsString();

    settings.reset();
    EXPECT_EQ (home.settingsFile().loadFileAsString(), savedByOther);

    // A later write goes through the lock and keeps the other program's key.
    SharedSettingsFile again;
    ASSERT_TRUE (again.setShowTooltips (false));
    EXPECT_EQ (home.readSettingsFile()["checkForUpdates"], "0");
    EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0");
}

// Another process holds the file's lock while it saves its own version of the
// file.  Our write must wait for it and then keep what it saved: without the
// lock we would read the file before its save and our save would be lost.
TEST (SharedSettingsFile, AWriteWaitsForAnotherProcessHoldingTheFileAndKeepsItsSave)
{
    ScopedTemporaryHome home;
    SharedSettingsFile settings;
    ASSERT_TRUE (settings.setCheckForUpdates (false));    // makes the folder and the lock file

    const auto lockFile = home.settingsLockFile();
    ASSERT_TRUE (lockFile.existsAsFile()) << lockFile.getFullPathName();

    // Prepared before forking: the child makes only system calls.
    const std::string lockPath = lockFile.getFullPathName().toStdString();
    const std::string settingsPath = home.settingsFile().getFullPathName().toStdString();
    const std::string otherSave = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"checkForUpdates\" val=\"1\"/>\n"
                                  "  <VALUE name=\"written.elsewhere\" val=\"kept\"/>\n"
                                  "</PROPERTIES>\n";
    constexpr int holdMs = 400;

    int lockedPipe[2];
    ASSERT_EQ (::pipe (lockedPipe), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const int lockFd = takeLockInChild (lockPath, lockedPipe[1]);

        const struct timespec hold { 0, holdMs * 1000000L };
        ::nanosleep (&hold, nullptr);

        const int fileFd = ::open (settingsPath.c_str(), O_WRONLY | O_TRUNC);
        const auto written = fileFd >= 0 ? ::write (fileFd, otherSave.data(), otherSave.size()) : -1;

        if (fileFd >= 0)
            ::close (fileFd);

        ::close (lockFd);    // releases the lock
        ::_exit (written == (ssize_t) otherSave.size() ? 0 : 3);
    }

    ::close (lockedPipe[1]);
    char signal = 0;
    const auto got = ::read (lockedPipe[0], &signal, 1);
    ::close (lockedPipe[0]);

    const auto saved = got == 1 && settings.setShowTooltips (false);

    int status = -1;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status)) << status;
    ASSERT_EQ (WEXITSTATUS (status), 0);
    ASSERT_EQ (got, 1);
    ASSERT_TRUE (saved);

    const auto onDisk = home.readSettingsFile();
    EXPECT_EQ (onDisk["showTooltips"], "0");
    EXPECT_EQ (onDisk["checkForUpdates"], "1") << "the other process's value, not our stale one";
    EXPECT_EQ (onDisk["written.elsewhere"], "kept");
    EXPECT_TRUE (settings.getCheckForUpdates());
}

// The editor's timer reads the settings while the update check's worker may be
// writing them.  A write that waits for another process's lock must not hold
// the reader up: the read returns while the write is still waiting.
TEST (SharedSettingsFile, AReadDoesNotWaitForAWriteThatWaitsForAnotherProcess)
{
    ScopedTemporaryHome home;
    SharedSettingsFile settings;
    ASSERT_TRUE (settings.setCheckForUpdates (false));    // opens the file, makes the lock file

    const std::string lockPath = home.settingsLockFile().getFullPathName().toStdString();

    int lockedPipe[2], releasePipe[2];
    ASSERT_EQ (::pipe (lockedPipe), 0);
    ASSERT_EQ (::pipe (releasePipe), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // Holds the file's lock until the parent says so.
        const int lockFd = takeLockInChild (lockPath, lockedPipe[1]);

        char release = 0;
        (void) ::read (releasePipe[0], &release, 1);
        ::close (lockFd);
        ::_exit (0);
    }

    ::close (lockedPipe[1]);
    ::close (releasePipe[0]);
    char signal = 0;
    const auto got = ::read (lockedPipe[0], &signal, 1);
    ::close (lockedPipe[0]);

    std::atomic<bool> writeReturned { false };
    bool written = false;
    std::thread writer ([&]
    {
        written = settings.setShowTooltips (false);
        writeReturned = true;
    });

    // Let the writer take the file guard and start waiting for the lock.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    const auto checking = settings.getCheckForUpdates();
    const auto readBeforeWrite = ! writeReturned.load();

    const char release = 'R';
    (void) ::write (releasePipe[1], &release, 1);
    ::close (releasePipe[1]);
    writer.join();

    int status = -1;
    ::waitpid (child, &status, 0);
    ASSERT_EQ (got, 1);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;

    EXPECT_FALSE (checking);
    EXPECT_TRUE (readBeforeWrite) << "the read waited for the write";

    // The other process let go only after the read: had the read waited for
    // the write, the write would have given up on the lock first.
    EXPECT_TRUE (written);
    EXPECT_EQ (home.readSettingsFile()["showTooltips"], "0");
}
