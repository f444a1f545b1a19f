// The processor's state: the blob a host keeps with its project, the A/B
// snapshots, the preset name and the loading of presets into the live state.

#include "core/PluginProcessor.h"

#include "core/FactoryPresets.h"
#include "core/StateMigration.h"
#include "core/UntrustedXml.h"
#include "core/UserPresets.h"

#include <unordered_set>
#include <utility>

namespace
{
    // The preset name as one action of an undo step.  The name is a property
    // of the live state, not a parameter: it is written as every such
    // property is, without undo and under the snapshot lock (setPresetName),
    // and this action only decides which name to write when its step is done,
    // undone or redone, so the curve and the name it was loaded under move
    // together.  It holds no part of the tree, so it works on whatever tree
    // is live (a replaced state clears the history anyway).
    class PresetNameChange : public juce::UndoableAction
    {
    public:
        PresetNameChange (ZentrelAudioProcessor& p, juce::String nameBefore, juce::String nameAfter)
            : processor (p), before (std::move (nameBefore)), after (std::move (nameAfter))
        {
        }

        bool perform() override { processor.setPresetName (after); return true; }
        bool undo() override    { processor.setPresetName (before); return true; }

    private:
        ZentrelAudioProcessor& processor;
        const juce::String before, after;
    };
}

//==============================================================================
void ZentrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (StateIds::root);

    const juce::ScopedLock sl (snapshotLock);

    root.setProperty (StateTreeIds::orlixVersion, currentStateVersion, nullptr);
    root.setProperty (StateIds::slotIsA, slotIsAActive.load(), nullptr);

    if (! legacyDynamicTiming.load())
        root.setProperty (StateIds::dynTiming, 1, nullptr);

    root.appendChild (parameters.copyState(), nullptr);

    const auto appendSlot = [&root] (const juce::Identifier& type, const juce::ValueTree& snapshot)
    {
        if (snapshot.isValid())
            root.appendChild (juce::ValueTree (type, {}, { snapshot.createCopy() }), nullptr);
    };

    appendSlot (StateIds::slotA, slotA);
    appendSlot (StateIds::slotB, slotB);

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZentrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = UntrustedXml::readStateBlob (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The framework's tag test ignores case; its hasTagName also asserts on a
    // case-only match, so compare the names directly.
    const auto& tag = xml->getTagName();
    const auto isBareParameterState = tag.equalsIgnoreCase (StateTreeIds::parameters.toString());
    const auto isFullState = tag.equalsIgnoreCase (StateIds::root.toString());

    if (! isBareParameterState && ! isFullState)
        return;

    const auto tree = UntrustedXml::toValueTree (*xml);

    if (! tree.isValid())
        return;

    const juce::ScopedLock sl (snapshotLock);

    if (isBareParameterState)
    {
        // An older version saved the bare parameter state. A tree that does not
        // migrate (say a lower-case root) would leave the processor without a
        // usable state, so it changes nothing.
        const auto migrated = migrateParameterTree (tree);

        if (! migrated.isValid())
            return;

        replaceLiveState (migrated);
        slotA = parameters.copyState();
        slotB = slotA.createCopy();
        slotIsAActive.store (true);
        legacyDynamicTiming.store (true);
        clearUndoHistory();
        return;
    }

    legacyDynamicTiming.store (static_cast<int> (tree.getProperty (StateIds::dynTiming, 0)) < 1);

    const auto live = tree.getChildWithName (StateTreeIds::parameters);

    if (live.isValid())
        replaceLiveState (migrateParameterTree (live));
    else
        parameters.copyState();   // records an edit still pending now, so clearing the history below leaves nothing to undo

    const auto readSlotOrLive = [this, &tree] (const juce::Identifier& type)
    {
        const auto snapshot = readSlotTree (tree, type);
        return snapshot.isValid() ? snapshot : parameters.copyState();
    };

    slotA = readSlotOrLive (StateIds::slotA);
    slotB = readSlotOrLive (StateIds::slotB);

    if (tree.hasProperty (StateIds::slotIsA))
        slotIsAActive.store (static_cast<bool> (tree.getProperty (StateIds::slotIsA)));

    clearUndoHistory();
}

juce::ValueTree ZentrelAudioProcessor::readSlotTree (const juce::ValueTree& root, const juce::Identifier& slotType)
{
    const auto slot = root.getChildWithName (slotType);

    if (! slot.isValid())
        return {};

    return migrateParameterTree (slot.getChildWithName (StateTreeIds::parameters));
}

void ZentrelAudioProcessor::replaceLiveState (juce::ValueTree newState)
{
    // A parameter the new tree does not mention keeps its current value. The
    // framework would reset it to its default, so give it a "PARAM" child first.
    std::unordered_set<juce::String> mentioned;
    for (const auto& child : newState)
        if (const auto* id = child.getPropertyPointer (StateTreeIds::id))
            mentioned.insert (id->toString());

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (mentioned.count (ranged->paramID) != 0)
                continue;

            const auto* current = parameters.getRawParameterValue (ranged->paramID);
            newState.appendChild (juce::ValueTree (StateTreeIds::param,
                                                   { { StateTreeIds::id, ranged->paramID },
                                                     { StateTreeIds::value, current != nullptr ? current->load() : 0.0f } }),
                                  nullptr);
        }
    }

    // An open editor keeps its window: the new state describes it, not the
    // size the snapshot, preset or project was saved at. Written while the
    // tree is still this call's own, so that it goes live complete, inside
    // the parameter state's lock, where its own readers look.
    for (const auto& property : editorViewProperties)
        newState.setProperty (property.name, property.value, nullptr);

    // replaceState takes the parameter state's own lock and clears the undo history.
    parameters.replaceState (newState);

    // Whatever preset the old state came from, this one did not.
    presetOrigin = {};
    clearUndoHistory();
}

void ZentrelAudioProcessor::clearUndoHistory()
{
    // The undo history is the message thread's: its parameter-state timer
    // records into it, holding only the parameter state's own lock. A host
    // that loads a state from another thread (JUCE's Linux plug-in runs its
    // own message thread when the host lends it no run loop) leaves the
    // clearing to the message thread; replaceState has already cleared it
    // under that lock meanwhile.
    if (juce::MessageManager::existsAndIsCurrentThread())
        undoManager.clearUndoHistory();
    else
        undoHistoryClearRequested.store (true, std::memory_order_release);
}

void ZentrelAudioProcessor::clearRequestedUndoHistory()
{
    if (undoHistoryClearRequested.exchange (false, std::memory_order_acquire))
    {
        const juce::ScopedLock sl (snapshotLock);
        undoManager.clearUndoHistory();
    }
}

//==============================================================================
void ZentrelAudioProcessor::setStateProperties (StateProperties values)
{
    const juce::ScopedLock sl (snapshotLock);

    for (const auto& [name, value] : values)
        parameters.state.setProperty (name, value, nullptr);
}

juce::ValueTree ZentrelAudioProcessor::copyStateProperties() const
{
    const juce::ScopedLock sl (snapshotLock);

    juce::ValueTree copy (parameters.state.getType());
    copy.copyPropertiesFrom (parameters.state, nullptr);
    return copy;
}

void ZentrelAudioProcessor::setEditorViewProperties (const void* editor, StateProperties values)
{
    const juce::ScopedLock sl (snapshotLock);

    if (editorViewOwner != editor)
    {
        editorViewProperties.clear();
        editorViewOwner = editor;
    }

    for (const auto& [name, value] : values)
    {
        editorViewProperties.set (name, value);
        parameters.state.setProperty (name, value, nullptr);
    }
}

void ZentrelAudioProcessor::releaseEditorView (const void* editor)
{
    const juce::ScopedLock sl (snapshotLock);

    if (editorViewOwner != editor)
        return;

    editorViewProperties.clear();
    editorViewOwner = nullptr;
}

//==============================================================================
void ZentrelAudioProcessor::storeSlot (bool toSlotB)
{
    const juce::ScopedLock sl (snapshotLock);

    // copyState flushes the parameter values and returns a deep copy, so the
    // snapshot shares nothing with the live state.
    (toSlotB ? slotB : slotA) = parameters.copyState();
}

void ZentrelAudioProcessor::recallSlot (bool fromSlotB)
{
    const juce::ScopedLock sl (snapshotLock);

    // The migrated tree is a deep copy: later edits of the live state leave the snapshot alone.
    const auto recalled = migrateParameterTree (fromSlotB ? slotB : slotA);

    if (! recalled.isValid())
        return;

    replaceLiveState (recalled);
    slotIsAActive.store (! fromSlotB);
}

bool ZentrelAudioProcessor::switchToSlot (bool toSlotB)
{
    const juce::ScopedLock sl (snapshotLock);

    if (slotIsAActive.load() != toSlotB)
        return false;

    storeSlot (! toSlotB);
    recallSlot (toSlotB);
    return true;
}

//==============================================================================
juce::String ZentrelAudioProcessor::getPresetName() const
{
    const juce::ScopedLock sl (snapshotLock);
    return parameters.state.getProperty (StateTreeIds::presetName).toString();
}

void ZentrelAudioProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (snapshotLock);
    parameters.state.setProperty (StateTreeIds::presetName, name, nullptr);
}

ZentrelAudioProcessor::PresetOrigin ZentrelAudioProcessor::getPresetOrigin() const
{
    const juce::ScopedLock sl (snapshotLock);
    return presetOrigin;
}

void ZentrelAudioProcessor::setPresetOrigin (PresetOrigin origin)
{
    const juce::ScopedLock sl (snapshotLock);
    presetOrigin = std::move (origin);
}

void ZentrelAudioProcessor::loadFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();

    if ((unsigned int) index >= presets.size())
        return;

    // Under the snapshot lock, like every other change of the live state: a
    // host may save the state from another thread meanwhile, and both touch
    // the undo history.
    const juce::ScopedLock sl (snapshotLock);
    const auto previousName = getPresetName();
    const auto& name = presets[(size_t) index].name;

    // The preset's values are recorded in its own undo step ("Load preset");
    // the name joins that step, so undo and redo bring back the name with
    // the curve it belongs to.
    applyFactoryPreset (parameters, index);

    if (name != previousName)
        undoManager.perform (new PresetNameChange (*this, previousName, name));
    presetOrigin = { name, {} };
}

bool ZentrelAudioProcessor::loadUserPreset (const juce::File& file)
{
    const auto tree = readUserPresetState (file);

    if (! tree.isValid())
        return false;

    const juce::ScopedLock sl (snapshotLock);
    replaceLiveState (tree);
    setPresetName (readUserPresetName (file));
    presetOrigin = { getPresetName(), file };
    return true;
}
