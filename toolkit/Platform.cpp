#include "toolkit/Platform.h"

#include <cstdlib>
#include <limits>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>
extern char** environ;
#endif

namespace loom3::platform
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // The first executable file called `name` in the folders of PATH, or
        // an empty string (what execvp would run, looked up before forking).
        juce::String findProgramOnPath (const char* name)
        {
            const auto* pathVariable = std::getenv ("PATH");
            juce::StringArray folders;
            folders.addTokens (juce::CharPointer_UTF8 (pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin"), ":", {});

            for (auto folder : folders)
            {
                if (folder.isEmpty())
                    folder = ".";

                const auto candidate = folder + "/" + name;
                struct stat info {};
                if (::stat (candidate.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.toRawUTF8(), X_OK) == 0)
                    return candidate;
            }

            return {};
        }
    }
   #endif
    std::optional<juce::String> readEnvironmentVariable (const char* name)
    {
        if (name == nullptr)
            return std::nullopt;

        if (const char* value = std::getenv (name))
            return juce::String (juce::CharPointer_UTF8 (value));

        return std::nullopt;
    }

    bool hasEnvironmentVariable (const char* name)
    {
        return readEnvironmentVariable (name).has_value();
    }

    int parseEnvironmentInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;

        if (*p == '+' || *p == '-')
        {
            negative = (*p == '-');
            ++p;
        }

        constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
        juce::int64 magnitude = 0;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            magnitude = juce::jmin (limit, magnitude * 10 + (juce::int64) (*p - '0'));
            ++p;
        }

        if (negative)
            return (int) -magnitude;

        return (int) juce::jmin (magnitude, (juce::int64) std::numeric_limits<int>::max());
    }

    int readEnvironmentInteger (const char* name)
    {
        if (auto value = readEnvironmentVariable (name))
            return parseEnvironmentInteger (*value);

        return 0;
    }

    void yieldThread() noexcept
    {
        std::this_thread::yield();
    }

    juce::File perUserSettingsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    bool setCurrentThreadToLowestPriority() noexcept
    {
       #if JUCE_LINUX || JUCE_BSD
        // Under Linux, setpriority on a thread id changes only that thread.
        const auto tid = (id_t) ::syscall (SYS_gettid);
        return ::setpriority (PRIO_PROCESS, tid, 19) == 0;
       #else
        return false; // only Linux builds of this program exist
       #endif
    }

    bool openInBrowser (const juce::String& address)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Everything the children need is prepared here: after fork() in a
        // program with other threads only async-signal-safe calls are allowed.
        const auto launcher = findProgramOnPath ("xdg-open");
        if (launcher.isEmpty())
            return false;

        const auto path = launcher.toStdString();
        const auto argument = address.toStdString();
        char* const argv[] = { const_cast<char*> ("xdg-open"), const_cast<char*> (argument.c_str()), nullptr };

        // The launcher's exec failure comes back through this pipe; a
        // successful exec closes it (close-on-exec), and so does the middle
        // child's exit.
        int report[2] = { -1, -1 };
        if (::pipe2 (report, O_CLOEXEC) != 0)
            return false;

        // Double fork: the middle child starts the launcher and ends at once,
        // so the launcher is adopted and reaped by the system. Nothing of ours
        // waits for it, however long the browser keeps it running.
        const auto middle = ::fork();

        if (middle == 0)
        {
            ::close (report[0]);

            if (::fork() == 0)
            {
                ::execve (path.c_str(), argv, environ);
                const char failed = 1;
                [[maybe_unused]] const auto written = ::write (report[1], &failed, 1);
                ::_exit (127);
            }

            ::_exit (0);
        }

        ::close (report[1]);

        if (middle < 0)
        {
            ::close (report[0]);
            return false;
        }

        int status = 0;
        while (::waitpid (middle, &status, 0) < 0 && errno == EINTR) {}

        char failed = 0;
        ssize_t got = 0;
        do { got = ::read (report[0], &failed, 1); } while (got < 0 && errno == EINTR);
        ::close (report[0]);

        return WIFEXITED (status) && WEXITSTATUS (status) == 0 && got == 0;
       #else
        return juce::URL (address).launchInDefaultBrowser();
       #endif
    }
}
