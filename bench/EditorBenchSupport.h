#pragma once

// What the editor's benchmarks share: pumping the message loop, setting a
// parameter as a host does, a settings folder of their own and closing an
// editor as a host closes it.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <cstdlib>
#include <memory>

namespace orlix::bench
{
    inline void pumpFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    inline void setParameter (ZentrelAudioProcessor& p, const juce::String& id, float value)
    {
        if (auto* parameter = p.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A fresh HOME for the editor's settings, removed afterwards; the update
    // check stays off.
    struct TemporaryHome
    {
        TemporaryHome()
        {
            folder.createDirectory();
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("CORVELL_NO_UPDATE_CHECK", "1", 1);
        }

        ~TemporaryHome() { folder.deleteRecursively(); }

        TemporaryHome (const TemporaryHome&) = delete;
        TemporaryHome& operator= (const TemporaryHome&) = delete;

        const juce::File folder = juce::File::createTempFile ("orlix-bench-home");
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
        pumpFor (20);
    }
}
