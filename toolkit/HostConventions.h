#pragma once

namespace loom3::ui
{
    // Which modifier keys make a drag fine and a click reset a value; each a set
    // of juce::ModifierKeys flags (Shift 1, Ctrl/Cmd 2, Alt 4).
    struct ModifierConvention
    {
        int fineModifiers = 0;
        int resetModifiers = 0;
    };

    // The convention of the host the plug-in runs in: under Pro Tools fine is
    // Ctrl/Cmd and reset Alt; everywhere else (the standalone program included)
    // fine is Shift and reset Ctrl/Cmd.  The host is asked once per process.
    ModifierConvention hostModifierConvention();

    namespace detail
    {
        // Makes hostModifierConvention() answer as if the host were (or were not)
        // Pro Tools while it lives.  For tests only; not nested.
        class ScopedHostConventionForTests
        {
        public:
            explicit ScopedHostConventionForTests (bool proTools);
            ~ScopedHostConventionForTests();

            ScopedHostConventionForTests (const ScopedHostConventionForTests&) = delete;
            ScopedHostConventionForTests& operator= (const ScopedHostConventionForTests&) = delete;
        };
    }
}
