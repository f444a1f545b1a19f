#pragma once

// Chooses the editor window's rendering engine: the software renderer unless
// the user's environment asks for the native one.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom3::ui
{
    // The two environment switches, read as integers (see loom3::platform).
    struct RendererEnvironment
    {
        int enableNative = 0;   // "LOOM3_ENABLE_NATIVE_RENDERER"
        int forceSoftware = 0;  // "LOOM3_FORCE_SOFTWARE_RENDERER"

        static RendererEnvironment read();
    };

    // Which of `engines` to select, or -1 to leave the window's engine as it is.
    // A non-zero forceSoftware wins over enableNative.  Native means "Direct2D",
    // else "CoreGraphics Renderer"; otherwise "Software Renderer".  Names are
    // compared exactly.
    int chooseRenderingEngine (const juce::StringArray& engines, RendererEnvironment environment);

    class RendererChoice
    {
    public:
        // Selects the engine the first time the editor sits in a window; calls
        // before that (no peer yet) change nothing and leave the choice to the
        // next call, and calls after it change nothing either.
        void applyOnce (juce::Component& editor);

        bool isApplied() const noexcept { return applied; }

    private:
        bool applied = false;
    };
}
