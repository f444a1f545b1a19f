#pragma once

// The one place where the toolkit talks to the operating system directly.
// Everything else goes through JUCE; these few calls are the ones JUCE does
// not offer in the form the toolkit needs.  Each says which Windows call it
// stands for.

#include <juce_core/juce_core.h>

#include <optional>

namespace loom3::platform
{
    // The value of a process environment variable, or nothing when it is unset
    // (stands for GetEnvironmentVariableW: length first, then the text).  A
    // variable that is set to the empty text is present, with an empty value.
    std::optional<juce::String> readEnvironmentVariable (const char* name);

    // True when the variable is set, whatever its value (even empty).
    bool hasEnvironmentVariable (const char* name);

    // Reads an environment variable as an integer, the way the C runtime's
    // atoi does: leading white space, an optional sign, then decimal digits up
    // to the first other character.  Unset, empty or non-numeric reads as 0;
    // values beyond the int range saturate.
    int readEnvironmentInteger (const char* name);

    // The numeric rule of readEnvironmentInteger, on a given text.
    int parseEnvironmentInteger (const juce::String& text);

    // Gives up the rest of the calling thread's time slice (Windows' Sleep (0)):
    // the back-off step of the spin-locked getters of the process-wide services.
    void yieldThread() noexcept;

    // The per-user folder for application settings (stands for the roaming
    // application-data folder of Windows): ~/.config on Linux, where JUCE's
    // settings files would otherwise put the maker's folder directly in the
    // home directory.
    juce::File perUserSettingsFolder();

    // Puts the calling thread at the lowest scheduling priority the system
    // allows (Windows' SetThreadPriority with THREAD_PRIORITY_LOWEST).  On Linux
    // this raises the thread's nice value to the maximum, which affects only
    // the calling thread.  Returns false when the system refused.
    bool setCurrentThreadToLowestPriority() noexcept;

    // Opens a web address in the user's browser (stands for the shell's
    // open-document call of Windows).  On Linux the address is
    // handed to xdg-open as one argument, without a shell in between, so no
    // character of it is ever interpreted as a command.  The launcher is
    // started through a double fork, so the system adopts and reaps it: no
    // thread of the program waits for it (xdg-open may run as long as the
    // browser does, longer than a host keeps the plug-in loaded).  Returns
    // false when the launcher could not be started.
    bool openInBrowser (const juce::String& address);
}
