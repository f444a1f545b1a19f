#pragma once

// What the editor's benchmarks share: the tests' own helpers for pumping the
// message loop and for a settings folder of their own (with the update check
// off), setting a parameter as a host does and closing an editor as a host
// closes it.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "tests/support/TestHelpers.h"
#include "tests/toolkit/SharedSettingsTestHome.h"

#include <memory>

namespace orlix::bench
{
    using orlix::test::pumpMessages;

    inline void setParameter (ZentrelAudioProcessor& p, const juce::String& id, float value)
    {
        if (auto* parameter = p.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A fresh HOME for the editor's settings, removed afterwards, with the
    // update check off.
    struct TemporaryHome
    {
        orlix::test::ScopedTemporaryHome home;
        orlix::test::ScopedEnvironmentVariable noUpdateCheck { "CORVELL_NO_UPDATE_CHECK", std::string ("1") };
    };

    // The editor taken off the screen and deleted as a host does it, then
    // the processor; the framework's last messages are let through.
    inline void closeEditor (std::unique_ptr<ZentrelAudioProcessor>& processor,
                             std::unique_ptr<ZentrelAudioProcessorEditor>& editor)
    {
        editor->removeFromDesktop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
        pumpMessages (20);
    }
}
