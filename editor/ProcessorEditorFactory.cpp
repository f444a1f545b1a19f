// The processor's editor is made here, on the interface side, so that the
// processor's own sources never include interface code.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* ZentrelAudioProcessor::createEditor()
{
    return new ZentrelAudioProcessorEditor (*this);
}
