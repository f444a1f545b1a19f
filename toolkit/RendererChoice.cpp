/*
 * Reads the two environment switches, maps them to an index in the window's list of rendering
 * engines by exact name, and sets that engine once, the first time the editor has a window.
 */
#include "toolkit/RendererChoice.h"

#include "toolkit/Platform.h"

namespace loom3::ui
{
    RendererEnvironment RendererEnvironment::read()
    {
        return { platform::readEnvironmentInteger ("LOOM3_ENABLE_NATIVE_RENDERER"),
                 platform::readEnvironmentInteger ("LOOM3_FORCE_SOFTWARE_RENDERER") };
    }

    int chooseRenderingEngine (const juce::StringArray& engines, RendererEnvironment environment)
    {
        // Both switches must agree: enableNative 1 with forceSoftware 2 gives false, so the
        // software renderer is sought.
        const bool native = environment.enableNative != 0 && environment.forceSoftware == 0;

        if (native)
        {
            const auto direct2D = engines.indexOf ("Direct2D");
            // When neither native name is listed, indexOf gives -1 and applyOnce leaves the engine
            // unchanged.
            return direct2D >= 0 ? direct2D : engines.indexOf ("CoreGraphics Renderer");
        }

        return engines.indexOf ("Software Renderer");
    }

    void RendererChoice::applyOnce (juce::Component& editor)
    {
        if (applied)
            return;

        auto* peer = editor.getPeer();

        if (peer == nullptr)
            return;

        const auto index = chooseRenderingEngine (peer->getAvailableRenderingEngines(),
                                                  RendererEnvironment::read());

        if (index >= 0 && index != peer->getCurrentRenderingEngine())
            peer->setCurrentRenderingEngine (index);

        applied = true;
    }
}
