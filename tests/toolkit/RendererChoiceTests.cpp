/*
 * Checks how a rendering engine index is chosen from a list of engine names and two switches, how
 * those switches are read from the environment, and that applying the choice to a component
 * without a window does nothing. The table cases pass names and switch values straight to
 * chooseRenderingEngine. The environment cases set the variables through
 * ScopedEnvironmentVariable, which restores them when each block closes, so the two blocks never
 * see each other's values.
 */
#include "toolkit/RendererChoice.h"

#include "tests/toolkit/SharedSettingsTestHome.h"

#include <gtest/gtest.h>

using loom3::ui::chooseRenderingEngine;
using loom3::ui::RendererEnvironment;
using orlix::test::ScopedEnvironmentVariable;

TEST (RendererChoice, ChoosesFromTheWindowsEngineList)
{
    const juce::StringArray windows { "Software Renderer", "Direct2D" };
    const juce::StringArray mac { "CoreGraphics Renderer", "Software Renderer" };
    const juce::StringArray linuxEngines { "Software Renderer" };
    const juce::StringArray nativeOnly { "Direct2D" };
    const juce::StringArray both { "CoreGraphics Renderer", "Direct2D", "Software Renderer" };
    const juce::StringArray oddlyNamed { "direct2d", "software renderer" };

    // Each row gives the engine list, the enable and force values, and the expected index, where
    // -1 means unchanged. For example, the Windows list with enable 1 gives 1, the position of
    // "Direct2D", and adding force 1 brings it back to 0, the software entry.
    const struct { const juce::StringArray* engines; int enable, force, expected; const char* what; } cases[] = {
        { &windows,    0, 0,  0, "nothing set: software" },
        { &windows,    1, 0,  1, "native asked for: Direct2D" },
        { &windows,    1, 1,  0, "forcing software wins" },
        { &windows,    0, 1,  0, "forced software" },
        { &windows,   -2, 0,  1, "any non-zero value enables" },
        { &mac,        1, 0,  0, "CoreGraphics when there is no Direct2D" },
        { &mac,        0, 0,  1, "software on the Mac" },
        { &both,       1, 0,  1, "Direct2D before CoreGraphics" },
        { &linuxEngines,      1, 0, -1, "no native engine: unchanged" },
        { &linuxEngines,      0, 0,  0, "software on Linux" },
        { &nativeOnly, 0, 0, -1, "no software engine: unchanged" },
        { &oddlyNamed, 1, 0, -1, "names compare exactly" },
        { &oddlyNamed, 0, 0, -1, "names compare exactly" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseRenderingEngine (*c.engines, { c.enable, c.force }), c.expected) << c.what;
}

TEST (RendererChoice, ReadsBothVariablesAsIntegers)
{
    {
        // A value that is not a number is expected to read as 0, the same as an unset variable, so
        // native rendering stays off.
        ScopedEnvironmentVariable enable ("LOOM3_ENABLE_NATIVE_RENDERER", std::string ("yes"));
        ScopedEnvironmentVariable force ("LOOM3_FORCE_SOFTWARE_RENDERER", std::nullopt);
        const auto env = RendererEnvironment::read();
        EXPECT_EQ (env.enableNative, 0);
        EXPECT_EQ (env.forceSoftware, 0);
    }
    {
        ScopedEnvironmentVariable enable ("LOOM3_ENABLE_NATIVE_RENDERER", std::string ("1"));
        // A leading space still reads as 1. With both switches set, forcing software wins and the
        // choice below is index 0.
        ScopedEnvironmentVariable force ("LOOM3_FORCE_SOFTWARE_RENDERER", std::string (" 1"));
        const auto env = RendererEnvironment::read();
        EXPECT_EQ (env.enableNative, 1);
        EXPECT_EQ (env.forceSoftware, 1);
        EXPECT_EQ (chooseRenderingEngine ({ "Software Renderer", "Direct2D" }, env), 0);
    }
}

TEST (RendererChoice, DoesNothingBeforeTheEditorHasAWindow)
{
    juce::Component editor;
    loom3::ui::RendererChoice choice;

    // A bare Component has no window of its own, so applyOnce is expected to leave the choice
    // unapplied.
    choice.applyOnce (editor);
    EXPECT_FALSE (choice.isApplied());
}
