#pragma once

// Small tools shared by the state, snapshot and preset tests.

#include "core/PluginProcessor.h"
#include "core/StateMigration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlix::test
{
    // Sets a parameter to a plain value the way an editor or a host would.
    inline void setParameter (ZentrelAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    inline float rawValue (ZentrelAudioProcessor& p, const juce::String& id)
    {
        auto* value = p.parameters.getRawParameterValue (id);
        EXPECT_NE (value, nullptr) << id;
        return value != nullptr ? value->load() : std::nanf ("");
    }

    inline juce::String bandId (int band, int column)
    {
        return makeBandParameterId (band, bandParameterSuffixes[(size_t) column]);
    }

    // Every parameter's plain value, in host order.
    inline std::vector<float> allValues (ZentrelAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values.push_back (rawValue (p, ranged->paramID));
        return values;
    }

    // A blob in the framework's envelope around arbitrary text.
    inline juce::MemoryBlock makeBlob (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        const auto utf8 = text.toRawUTF8();
        const auto length = (int) std::strlen (utf8);
        out.writeInt (length);
        out.write (utf8, (size_t) length);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock makeBlob (const juce::ValueTree& tree)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
        return blob;
    }

    inline void load (ZentrelAudioProcessor& p, const juce::MemoryBlock& blob)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // The tree inside a blob, as the framework reads it.
    inline juce::ValueTree treeOfBlob (const juce::MemoryBlock& blob)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    inline juce::ValueTree stateTreeOf (ZentrelAudioProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return treeOfBlob (blob);
    }

    // The PARAM child for `id` in a parameter state tree.
    inline juce::ValueTree paramChild (const juce::ValueTree& state, const juce::String& id)
    {
        return state.getChildWithProperty (StateTreeIds::id, id);
    }

    // Two parameter trees hold the same values for every parameter (the framework
    // may write a value as text in one and as a number in the other).
    inline void expectSameParameterValues (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        ASSERT_TRUE (a.isValid());
        ASSERT_TRUE (b.isValid());
        EXPECT_EQ (a.getNumChildren(), b.getNumChildren());
        for (const auto& child : a)
        {
            const auto id = child[StateTreeIds::id].toString();
            const auto other = paramChild (b, id);
            ASSERT_TRUE (other.isValid()) << id;
            EXPECT_FLOAT_EQ ((float) child[StateTreeIds::value], (float) other[StateTreeIds::value]) << id;
        }
    }

    // True when the undo history is empty once the parameter state has written
    // its pending values into the tree (it records them on a timer).
    inline bool nothingToUndo (ZentrelAudioProcessor& p)
    {
        p.parameters.copyState();
        return ! p.undoManager.canUndo();
    }

    // Every parameter value and every field the engine reads is a finite number.
    inline void expectFiniteState (ZentrelAudioProcessor& p)
    {
        for (auto v : allValues (p))
            ASSERT_TRUE (std::isfinite (v));

        for (int band = 0; band < kNumBands; ++band)
        {
            const auto s = p.getBandSnapshot (band);
            for (auto v : { s.freq, s.gain, s.q, s.dynThresh, s.dynRange, s.dynAttack, s.dynRelease })
                ASSERT_TRUE (std::isfinite (v)) << "band " << band;
        }
    }
}
