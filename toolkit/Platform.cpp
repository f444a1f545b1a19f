#include "toolkit/Platform.h"

#include <cstdlib>
#include <limits>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
 #include <spawn.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>
extern char** environ;
#endif

namespace loom3::platform
{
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
        const juce::String program ("xdg-open");
        char* const argv[] = { const_cast<char*> (program.toRawUTF8()),
                               const_cast<char*> (address.toRawUTF8()),
                               nullptr };
        pid_t pid = 0;

        if (::posix_spawnp (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            return false;

        // Reap the launcher when it ends so that it does not linger as a zombie.
        try
        {
            std::thread ([pid] { int status = 0; ::waitpid (pid, &status, 0); }).detach();
        }
        catch (...)
        {
        }

        return true;
       #else
        return juce::URL (address).launchInDefaultBrowser();
       #endif
    }
}
