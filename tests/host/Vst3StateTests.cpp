// The plug-in's state through the VST3 interface: what a host saves with its
// project must bring back every parameter, both A/B snapshots, the current
// slot and the preset name.

#include "tests/host/Vst3TestHost.h"

using orlix::test::Vst3Host;

namespace
{
    // The host keeps the component's state as base64 inside its own XML. The
    // component state is the plug-in's blob followed by the framework's private data.
    struct HostState
    {
        std::unique_ptr<juce::XmlElement> head;
        juce::MemoryBlock pluginBlob, privateTail;

        explicit HostState (const juce::MemoryBlock& hostBlob)
            : head (juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
        {
            if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
                return;

            juce::MemoryBlock component;
            if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()) || component.getSize() < 9)
                return;

            const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
            const auto blobSize = juce::jmin (component.getSize(), 8 + textLength + 1);
            pluginBlob.append (component.getData(), blobSize);
            privateTail.append (juce::addBytesToPointer (component.getData(), blobSize), component.getSize() - blobSize);
        }

        juce::ValueTree pluginTree() const
        {
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (pluginBlob.getData(), (int) pluginBlob.getSize()))
                return juce::ValueTree::fromXml (*xml);
            return {};
        }

        // The host blob with the plug-in's tree replaced.
        juce::MemoryBlock withPluginTree (const juce::ValueTree& tree) const
        {
            juce::MemoryBlock component;
            juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), component);
            component.append (privateTail.getData(), privateTail.getSize());

            juce::XmlElement copy (*head);
            auto* element = copy.getChildByName ("IComponent");
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());

            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (copy, result);
            return result;
        }
    };

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    juce::ValueTree param (const juce::ValueTree& parameters, const juce::String& id)
    {
        return parameters.getChildWithProperty ("id", id);
    }
}

TEST_F (Vst3Host, StateRoundTripRestoresEveryParameter)
{
    auto source = load();
    ASSERT_NE (source, nullptr);

    // Random values, on the parameter's own steps where the host knows them. The
    // host keeps the value it sent, the plug-in the one snapped to its step
    // (at most half of 0.1 dB over 48 dB, 0.00104 of the range).
    juce::Random random (7);
    for (auto* p : source->getParameters())
    {
        auto v = random.nextFloat();
        if (const auto steps = p->getNumSteps(); steps > 1 && steps < 100000)
            v = std::round (v * (float) (steps - 1)) / (float) (steps - 1);
        p->setValueNotifyingHost (v);
    }

    const auto blob = stateOf (*source);
    const HostState inside (blob);
    const auto tree = inside.pluginTree();
    ASSERT_TRUE (tree.hasType ("ORLIXEQ"));
    EXPECT_TRUE (tree.getChildWithName ("PARAMETERS").isValid());
    EXPECT_TRUE (tree.getChildWithName ("SLOT_A").isValid());
    EXPECT_TRUE (tree.getChildWithName ("SLOT_B").isValid());

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (blob.getData(), (int) blob.getSize());

    const auto& a = source->getParameters();
    const auto& b = restored->getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR (b[i]->getValue(), a[i]->getValue(), 1.1e-3f) << a[i]->getName (128);

    process (*restored, 256, 4);
}

TEST_F (Vst3Host, SnapshotsSlotAndPresetNameReloadInANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const HostState original (stateOf (*first));
    auto tree = original.pluginTree();
    ASSERT_TRUE (tree.isValid());

    // What an instance with two different snapshots, slot B current and a named
    // preset would have saved.
    auto live = tree.getChildWithName ("PARAMETERS");
    live.setProperty ("presetName", "Vocal Take", nullptr);
    param (live, "band0_gain").setProperty ("value", -3.0, nullptr);
    param (tree.getChildWithName ("SLOT_A").getChild (0), "band0_gain").setProperty ("value", 6.0, nullptr);
    param (tree.getChildWithName ("SLOT_B").getChild (0), "band0_gain").setProperty ("value", -3.0, nullptr);
    tree.setProperty ("slotIsA", false, nullptr);
    const auto saved = original.withPluginTree (tree);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (second->getParameters()[2]->getValue(), 27.0f / 60.0f, 1.0e-5f);   // band 1 gain, -3 dB of -30..30

    // Saved again and loaded into a third instance, nothing is lost.
    const auto resaved = stateOf (*second);
    auto third = load();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (resaved.getData(), (int) resaved.getSize());

    for (auto* instance : { second.get(), third.get() })
    {
        const auto reread = HostState (stateOf (*instance)).pluginTree();
        ASSERT_TRUE (reread.isValid());
        EXPECT_EQ (reread["slotIsA"].toString(), "0");
        EXPECT_EQ (reread["dynTiming"].toString(), "1");
        EXPECT_EQ (reread.getChildWithName ("PARAMETERS")["presetName"].toString(), "Vocal Take");
        EXPECT_DOUBLE_EQ ((double) param (reread.getChildWithName ("SLOT_A").getChild (0), "band0_gain")["value"], 6.0);
        EXPECT_DOUBLE_EQ ((double) param (reread.getChildWithName ("SLOT_B").getChild (0), "band0_gain")["value"], -3.0);
        EXPECT_NEAR (instance->getParameters()[2]->getValue(), 27.0f / 60.0f, 1.0e-5f);
    }
}

TEST_F (Vst3Host, DamagedStateIsIgnored)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    p->getParameters()[2]->setValueNotifyingHost (0.75f);

    const HostState original (stateOf (*p));
    auto tree = original.pluginTree();
    auto live = tree.getChildWithName ("PARAMETERS");
    param (live, "band0_gain").setProperty ("value", "nan", nullptr);
    param (live, "output").setProperty ("value", "inf", nullptr);

    auto poisoned = load();
    ASSERT_NE (poisoned, nullptr);
    const auto blob = original.withPluginTree (tree);
    poisoned->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (poisoned->getParameters()[2]->getValue(), 0.5f, 1.0e-6f);     // default 0 dB
    EXPECT_NEAR (poisoned->getParameters()[312]->getValue(), 0.5f, 1.0e-6f);   // output, default 0 dB
    process (*poisoned, 128, 4);

    // Garbage where the plug-in's blob belongs changes nothing.
    juce::MemoryBlock garbage;
    garbage.append ("VC2!\xff\xff\x00\x00<ORLIXEQ", 17);
    juce::XmlElement head (*original.head);
    head.getChildByName ("IComponent")->deleteAllTextElements();
    head.getChildByName ("IComponent")->addTextElement (garbage.toBase64Encoding());
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (head, damaged);
    p->setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_NEAR (p->getParameters()[2]->getValue(), 0.75f, 1.0e-4f);
}
