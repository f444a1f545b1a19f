/*
 * Tests the platform helpers: reading environment values and integers, the per-user settings
 * folder, lowering the current thread's priority, and opening a browser. For the browser tests, a
 * script named xdg-open is put first on PATH; it records the arguments it got or its process id,
 * so the tests can check the call from outside. Files under /proc are read to count this process's
 * threads and to check a launched process's parent and whether it is still running.
 */
#include "toolkit/Platform.h"

#include "tests/support/TestHelpers.h"
#include "tests/toolkit/SharedSettingsTestHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <thread>

using orlix::test::ScopedEnvironmentVariable;

TEST (Platform, EnvironmentIntegersFollowTheCRuntimesRule)
{
    // Like strtol in base 10: leading spaces are skipped, one sign is allowed, and reading stops
    // at the first non-digit ("12abc" gives 12, "0x10" stops after "0"). Values out of range are
    // clamped to INT_MAX or INT_MIN.
    const struct { const char* text; int expected; } cases[] = {
        { "", 0 },           { "   ", 0 },          { "1", 1 },
        { "  42", 42 },      { "\t-3", -3 },        { "+7", 7 },
        { "yes", 0 },        { "true", 0 },         { "12abc", 12 },
        { "-", 0 },          { "+-1", 0 },          { "0x10", 0 },
        { "007", 7 },        { "1 2", 1 },          { "99999999999", INT_MAX },
        { "-99999999999", INT_MIN },
    };

    for (const auto& c : cases)
        EXPECT_EQ (loom3::platform::parseEnvironmentInteger (c.text), c.expected) << "\"" << c.text << "\"";
}

TEST (Platform, ReadsEnvironmentVariablesSetOrUnset)
{
    const char* name = "ORLIX_PLATFORM_TEST_VARIABLE";
    {
        // A null value unsets the variable for this scope only.
        ScopedEnvironmentVariable unset (name, std::nullopt);
        EXPECT_FALSE (loom3::platform::hasEnvironmentVariable (name));
        EXPECT_FALSE (loom3::platform::readEnvironmentVariable (name).has_value());
        EXPECT_EQ (loom3::platform::readEnvironmentInteger (name), 0);
    }
    {
        // An empty value counts as set but reads as the integer 0.
        ScopedEnvironmentVariable empty (name, std::string());
        EXPECT_TRUE (loom3::platform::hasEnvironmentVariable (name));
        EXPECT_EQ (loom3::platform::readEnvironmentInteger (name), 0);
    }
    {
        ScopedEnvironmentVariable set (name, std::string (" 5"));
        // The raw value comes back unchanged, leading space included; the integer reader skips the
        // space.
        EXPECT_EQ (*loom3::platform::readEnvironmentVariable (name), " 5");
        EXPECT_EQ (loom3::platform::readEnvironmentInteger (name), 5);
    }
}

TEST (Platform, PerUserSettingsFolderIsDotConfigInTheHomeFolder)
{
    orlix::test::ScopedTemporaryHome home;
    EXPECT_EQ (loom3::platform::perUserSettingsFolder(), home.path().getChildFile (".config"));
}

TEST (Platform, LowestPriorityAffectsOnlyTheCallingThread)
{
    // Linux keeps a nice value for each thread, so getpriority given a thread id from gettid reads
    // only that thread.
    const auto niceOf = [] { return ::getpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid)); };
    const auto before = niceOf();
    int workerNice = 0;
    bool changed = false;

    // Joined at once, so the captured locals are still in scope when the thread writes them.
    std::thread ([&] { changed = loom3::platform::setCurrentThreadToLowestPriority(); workerNice = niceOf(); }).join();

    EXPECT_TRUE (changed);
    // 19 is the highest nice value on Linux, which means the lowest priority.
    EXPECT_EQ (workerNice, 19);
    // The test's own thread keeps its nice value.
    EXPECT_EQ (niceOf(), before);
}

// The browser launcher hands the address over as one argument, never through
// a shell: a stand-in xdg-open records what it received.
TEST (Platform, OpensTheBrowserWithoutAShell)
{
    orlix::test::ScopedTemporaryHome home;
    const auto bin = home.path().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());

    const auto record = home.path().getChildFile ("received");
    const auto marker = home.path().getChildFile ("injected");
    const auto launcher = bin.getChildFile ("xdg-open");
    // The script writes the argument count and the first argument to a .tmp file, then renames it.
    // The record appears complete in one step, so polling for it never reads half a file.
    ASSERT_TRUE (launcher.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \""
                                           + record.getFullPathName() + ".tmp\"\nmv \""
                                           + record.getFullPathName() + ".tmp\" \""
                                           + record.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_TRUE (launcher.setExecutePermission (true));

    const char* oldPath = std::getenv ("PATH");
    // The scoped override puts bin first on PATH, so its xdg-open is found before the system one.
    ScopedEnvironmentVariable path ("PATH", bin.getFullPathName().toStdString() + ":" + (oldPath != nullptr ? oldPath : ""));

    // If a shell parsed this text, ";" and "&" would run more commands, and the touch would create
    // the marker file.
    const juce::String address = "https://example.com/a;touch '" + marker.getFullPathName() + "'&$(id)";
    ASSERT_TRUE (loom3::platform::openInBrowser (address));

    ASSERT_TRUE (orlix::test::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    juce::StringArray lines;
    record.readLines (lines);
    // "1" means the whole address arrived as a single argument.
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], address);
    EXPECT_FALSE (marker.exists());
}

namespace
{
    int threadsOfThisProcess()
    {
        // Each thread has its own directory under /proc/self/task.
        return (int) juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    // The parent process id of `pid`, from /proc (0 when it has gone).
    int parentOf (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold spaces, so read after its ")".
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        // An unreadable stat file gives too few fields, so a process that has gone reads as 0.
        return fields.size() > 2 ? fields[2].getIntValue() : 0;
    }

    // True while `pid` runs (neither gone nor a zombie waiting to be reaped).
    bool isRunning (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        return fields.size() > 1 && fields[0] != "Z";
    }
}

// xdg-open may run until the browser closes. While it runs, no thread of ours
// waits for it and it is not our child (so a host may unload the plug-in at
// any time); a launcher that cannot be found is reported.
TEST (Platform, BrowserLauncherIsLeftToTheSystem)
{
    orlix::test::ScopedTemporaryHome home;
    const auto bin = home.path().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());

    const auto pidFile = home.path().getChildFile ("launcher-pid");
    const auto release = home.path().getChildFile ("release");
    const auto launcher = bin.getChildFile ("xdg-open");
    // The script saves its own pid through a .tmp file and a rename, then waits for the release
    // file. It gives up after 200 rounds of 0.05 s, about 10 s.
    ASSERT_TRUE (launcher.replaceWithText ("#!/bin/sh\necho $$ > \"" + pidFile.getFullPathName() + ".tmp\"\n"
                                           "mv \"" + pidFile.getFullPathName() + ".tmp\" \"" + pidFile.getFullPathName() + "\"\n"
                                           "i=0\nwhile [ ! -e \"" + release.getFullPathName() + "\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n",
                                           false, false, "\n"));
    ASSERT_TRUE (launcher.setExecutePermission (true));

    {
        const char* oldPath = std::getenv ("PATH");
        ScopedEnvironmentVariable path ("PATH", bin.getFullPathName().toStdString() + ":" + (oldPath != nullptr ? oldPath : ""));
        const auto threadsBefore = threadsOfThisProcess();

        ASSERT_TRUE (loom3::platform::openInBrowser ("https://example.com/download"));
        // openInBrowser returns without leaving a thread behind.
        EXPECT_EQ (threadsOfThisProcess(), threadsBefore);

        ASSERT_TRUE (orlix::test::pumpUntil ([&] { return pidFile.existsAsFile(); }, 5000));
        const auto launcherPid = pidFile.loadFileAsString().trim().getIntValue();
        ASSERT_GT (launcherPid, 0);
        EXPECT_TRUE (isRunning (launcherPid));
        // The launcher is not a child of this process, so nothing here has to wait for it or reap
        // it.
        EXPECT_NE (parentOf (launcherPid), (int) ::getpid());
        EXPECT_EQ (threadsOfThisProcess(), threadsBefore);

        // Creating the release file lets the script exit.
        ASSERT_TRUE (release.create().wasOk());
        EXPECT_TRUE (orlix::test::pumpUntil ([&] { return ! isRunning (launcherPid); }, 5000));
    }

    // PATH points at a folder that does not exist, so no xdg-open can be found and the call
    // reports false.
    ScopedEnvironmentVariable emptyPath ("PATH", home.path().getChildFile ("nothing-here").getFullPathName().toStdString());
    EXPECT_FALSE (loom3::platform::openInBrowser ("https://example.com/download"));
}
