/*
 * Tests the host state blob written by getStateInformation and read back by setStateInformation.
 * The blob is an ORLIXEQ root with version, current-slot and dynamic-timing properties over three
 * children: the live PARAMETERS tree and two slot elements, each wrapping one parameter tree. The
 * tests cover round trips, bare PARAMETERS states from older versions, full states with parts
 * removed, non-finite values, and damaged blobs that must leave every part of the processor as it
 * was. They also cover host calls from another thread and check that a load leaves the undo
 * history empty.
 */
#include "tests/core/StateTestHelpers.h"

#include <thread>

using namespace orlix::test;

namespace
{
    // Type of the root element of a full state.
    const juce::Identifier orlixEq { "ORLIXEQ" };

    // A processor whose state differs from the defaults in every part of the
    // blob: A holds an edited state, B the defaults, the live state is B edited.
    void makeDistinctive (ZentrelAudioProcessor& p)
    {
        setParameter (p, bandId (0, bandGain), 4.5f);
        setParameter (p, bandId (3, bandFreq), 4321.0f);
        setParameter (p, bandId (9, bandActive), 1.0f);
        setParameter (p, bandId (9, bandType), (float) filterNotch);
        setParameter (p, bandId (23, bandDynSource), 1.0f);
        // The switch stores the edits above into A and loads B's defaults, so the edits below land
        // in the live state of B.
        ASSERT_TRUE (p.switchToSlot (true));
        setParameter (p, bandId (0, bandGain), -7.25f);
        setParameter (p, bandId (1, bandQ), 2.5f);
        setParameter (p, ParameterIds::output, -6.0f);
        setParameter (p, ParameterIds::quality, 2.0f);
        // The name is set on the live state only; no snapshot holds it.
        p.setPresetName ("Warm");
    }
}

TEST (StateBlob, NewInstanceWritesTheFullLayout)
{
    ZentrelAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    // The envelope has four magic bytes, a four-byte length and a closing zero byte, so 9 bytes
    // hold no text.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length field counts only the XML text. For example, a 1000-byte blob stores 991.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (blob.getSize() - 9));
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto root = treeOfBlob (blob);
    ASSERT_TRUE (root.hasType (orlixEq));
    // The check asserts the property order as well as the count, by index.
    ASSERT_EQ (root.getNumProperties(), 3);
    EXPECT_EQ (root.getPropertyName (0).toString(), "orlixVersion");
    EXPECT_EQ (root.getPropertyName (1).toString(), "slotIsA");
    EXPECT_EQ (root.getPropertyName (2).toString(), "dynTiming");
    EXPECT_EQ (root["orlixVersion"].toString(), "3");
    EXPECT_EQ (root["slotIsA"].toString(), "1");
    // A new instance writes "1", which loads as non-legacy timing (see DynamicTimingMarker).
    EXPECT_EQ (root["dynTiming"].toString(), "1");

    // The children are the live parameters first, then A, then B.
    ASSERT_EQ (root.getNumChildren(), 3);
    const auto live = root.getChild (0);
    EXPECT_TRUE (live.hasType (StateTreeIds::parameters));
    EXPECT_EQ (live["orlixVersion"].toString(), "3");
    EXPECT_EQ (live.getNumChildren(), kNumParameters);

    for (int i : { 1, 2 })
    {
        const auto slot = root.getChild (i);
        EXPECT_TRUE (slot.hasType (i == 1 ? StateIds::slotA : StateIds::slotB));
        // A slot carries no properties of its own; all its data sits in the one parameter tree it
        // wraps.
        EXPECT_EQ (slot.getNumProperties(), 0);
        ASSERT_EQ (slot.getNumChildren(), 1);
        // In a new instance both snapshots equal the live defaults.
        EXPECT_TRUE (slot.getChild (0).isEquivalentTo (live));
    }
}

TEST (StateBlob, RoundTripRestoresParametersSnapshotsSlotAndName)
{
    ZentrelAudioProcessor source;
    makeDistinctive (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    ZentrelAudioProcessor restored;
    load (restored, blob);

    EXPECT_EQ (allValues (restored), allValues (source));
    // The source was on B when it was written.
    EXPECT_FALSE (restored.isSlotA());
    EXPECT_EQ (restored.getPresetName(), "Warm");
    EXPECT_FALSE (restored.legacyDynamicTiming.load());
    EXPECT_TRUE (nothingToUndo (restored));
    // The quality parameter was set to 2 in the source, and the loaded index follows it.
    EXPECT_EQ (restored.qualityIndex.load(), 2);

    expectSameParameterValues (restored.slotA, source.slotA);
    expectSameParameterValues (restored.slotB, source.slotB);
    EXPECT_FLOAT_EQ ((float) paramChild (restored.slotA, bandId (0, bandGain))["value"], 4.5f);
    // B's edits were never stored, so slotB still holds the default while the live value is -7.25.
    EXPECT_FLOAT_EQ ((float) paramChild (restored.slotB, bandId (0, bandGain))["value"], 0.0f);
    EXPECT_FLOAT_EQ (rawValue (restored, bandId (0, bandGain)), -7.25f);

    // Writing the restored instance gives the same tree again.
    EXPECT_TRUE (stateTreeOf (restored).isEquivalentTo (stateTreeOf (source)));
}

TEST (StateBlob, DynamicTimingMarker)
{
    struct Case { const char* dynTiming; bool legacy; };
    // An absent marker or "0" loads as legacy timing; "1" and "2" both load as the current timing.
    for (auto [dynTiming, legacy] : { Case { nullptr, true }, Case { "0", true }, Case { "1", false }, Case { "2", false } })
    {
        SCOPED_TRACE (dynTiming == nullptr ? "absent" : dynTiming);
        ZentrelAudioProcessor source;
        auto tree = stateTreeOf (source);
        // Removed first, so that in the absent case the tree really lacks the marker.
        tree.removeProperty ("dynTiming", nullptr);
        if (dynTiming != nullptr)
            tree.setProperty ("dynTiming", dynTiming, nullptr);

        ZentrelAudioProcessor p;
        load (p, makeBlob (tree));
        EXPECT_EQ (p.legacyDynamicTiming.load(), legacy);

        // A legacy state is written without the marker and so loads as legacy again.
        EXPECT_EQ (stateTreeOf (p).hasProperty ("dynTiming"), ! legacy);
    }
}

TEST (StateBlob, BareParameterStateFromOlderVersions)
{
    ZentrelAudioProcessor source;
    setParameter (source, bandId (2, bandGain), 3.0f);
    setParameter (source, bandId (5, bandDynSource), 1.0f);
    auto bare = source.parameters.copyState();
    bare.removeChild (paramChild (bare, bandId (5, bandDynSource)), nullptr);   // written before the source switch existed

    ZentrelAudioProcessor p;
    // Set to 1 so that the migrated default of 0 for the missing switch is visible after loading.
    setParameter (p, bandId (5, bandDynSource), 1.0f);
    // This step gives p an undoable edit, so the test can show that a bare load clears it.
    p.undoManager.beginNewTransaction();
    setParameter (p, bandId (4, bandGain), 1.0f);
    p.parameters.copyState();
    ASSERT_TRUE (p.undoManager.canUndo());

    load (p, makeBlob (bare));

    EXPECT_FLOAT_EQ (rawValue (p, bandId (2, bandGain)), 3.0f);
    // The bare tree has a PARAM for band 4's gain at its default, so that value replaces p's 1.0.
    EXPECT_FLOAT_EQ (rawValue (p, bandId (4, bandGain)), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (5, bandDynSource)), 0.0f);   // migrated: internal detector
    expectSameParameterValues (p.slotA, p.parameters.copyState());
    EXPECT_TRUE (p.slotB.isEquivalentTo (p.slotA));
    // Equal contents are not enough here: the two snapshots must be separate trees, compared by
    // identity.
    EXPECT_FALSE (p.slotB == p.slotA) << "the snapshots must not share one tree";
    EXPECT_TRUE (p.isSlotA());
    // A bare tree has no dynTiming marker, so it loads as legacy.
    EXPECT_TRUE (p.legacyDynamicTiming.load());
    EXPECT_TRUE (nothingToUndo (p));
}

TEST (StateBlob, IncompleteFullStates)
{
    ZentrelAudioProcessor source;
    makeDistinctive (source);
    const auto full = stateTreeOf (source);

    // Without the live parameters: they stay, the snapshots and the flags are read.
    {
        auto tree = full.createCopy();
        tree.removeChild (tree.getChildWithName (StateTreeIds::parameters), nullptr);
        ZentrelAudioProcessor p;
        // With no live parameters in the blob, this value must survive the load.
        setParameter (p, bandId (7, bandGain), 2.0f);
        load (p, makeBlob (tree));
        EXPECT_FLOAT_EQ (rawValue (p, bandId (7, bandGain)), 2.0f);
        // The source's live -7.25 is not applied because the blob has no live tree, so p keeps its
        // own default.
        EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 0.0f);
        expectSameParameterValues (p.slotA, source.slotA);
        expectSameParameterValues (p.slotB, source.slotB);
        // slotIsA is still read from the root, and the source was on B.
        EXPECT_FALSE (p.isSlotA());
        EXPECT_TRUE (nothingToUndo (p));
    }

    // A missing or empty snapshot becomes a copy of the live state; a missing slotIsA keeps the flag.
    {
        auto tree = full.createCopy();
        tree.removeChild (tree.getChildWithName (StateIds::slotA), nullptr);
        tree.getChildWithName (StateIds::slotB).removeAllChildren (nullptr);
        tree.removeProperty ("slotIsA", nullptr);
        ZentrelAudioProcessor p;
        load (p, makeBlob (tree));
        EXPECT_EQ (allValues (p), allValues (source));
        expectSameParameterValues (p.slotA, p.parameters.copyState());
        expectSameParameterValues (p.slotB, p.parameters.copyState());
        EXPECT_FALSE (p.slotA == p.slotB);
        // A new instance starts on A, and with slotIsA removed that stays.
        EXPECT_TRUE (p.isSlotA());
    }

    // A PARAM without a value gives the default; a missing PARAM keeps the current value.
    {
        auto tree = full.createCopy();
        auto live = tree.getChildWithName (StateTreeIds::parameters);
        paramChild (live, bandId (3, bandFreq)).removeProperty ("value", nullptr);
        live.removeChild (paramChild (live, ParameterIds::output), nullptr);
        ZentrelAudioProcessor p;
        setParameter (p, ParameterIds::output, 3.0f);
        load (p, makeBlob (tree));
        // The PARAM with no value falls back to band 3's default frequency of 2500, not the value
        // p held.
        EXPECT_FLOAT_EQ (rawValue (p, bandId (3, bandFreq)), 2500.0f);
        // The missing PARAM leaves p's 3.0 in place rather than the blob's -6.
        EXPECT_FLOAT_EQ (rawValue (p, ParameterIds::output), 3.0f);
    }
}

TEST (StateBlob, NonFiniteValuesFallBackToDefaults)
{
    ZentrelAudioProcessor source;
    auto tree = stateTreeOf (source);
    // Texts that parse to non-finite or out-of-range numbers: "1e999" overflows a double, and
    // "-1e40" lies beyond float range.
    const std::pair<juce::String, const char*> poison[] {
        { bandId (0, bandGain), "nan" }, { bandId (0, bandFreq), "inf" }, { bandId (1, bandQ), "-inf" },
        { bandId (2, bandDynAttack), "1e999" }, { ParameterIds::output, "NaN" }, { bandId (3, bandDynThresh), "-1e40" },
    };

    // The live tree is poisoned directly; each slot is poisoned through its single wrapped
    // parameter tree.
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto state = tree.getChild (i);
        if (! state.hasType (StateTreeIds::parameters))
            state = state.getChild (0);
        for (const auto& [id, text] : poison)
            paramChild (state, id).setProperty ("value", text, nullptr);
    }

    ZentrelAudioProcessor p;
    for (const auto& [id, text] : poison)
        setParameter (p, id, (float) p.parameters.getParameter (id)->convertFrom0to1 (0.9f));
    load (p, makeBlob (tree));

    expectFiniteState (p);
    ZentrelAudioProcessor defaults;
    for (const auto& [id, text] : poison)
        EXPECT_FLOAT_EQ (rawValue (p, id), rawValue (defaults, id)) << id << " " << text;

    // The snapshots carry no poison either: recalling one leaves the audio values finite.
    p.recallSlot (true);
    expectFiniteState (p);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 0.0f);
}

TEST (StateBlob, RejectedBlobsChangeNothing)
{
    ZentrelAudioProcessor source;
    const auto good = stateTreeOf (source);

    auto lowerCaseRoot = juce::String (good.getChildWithName (StateTreeIds::parameters).toXmlString());
    // A bare tree whose root type differs only in case; migration accepts only "PARAMETERS".
    lowerCaseRoot = lowerCaseRoot.replace ("<PARAMETERS", "<parameters").replace ("</PARAMETERS>", "</parameters>");

    juce::String deep;
    // Builds 200 nested PARAMETERS elements, which must be rejected as too deep.
    for (int i = 0; i < 200; ++i) deep << "<PARAMETERS>";
    for (int i = 0; i < 200; ++i) deep << "</PARAMETERS>";

    juce::MemoryBlock zeroLength = makeBlob (good);
    // Zeroes all four bytes of the length field.
    static_cast<char*> (zeroLength.getData())[4] = 0;
    static_cast<char*> (zeroLength.getData())[5] = 0;
    static_cast<char*> (zeroLength.getData())[6] = 0;
    static_cast<char*> (zeroLength.getData())[7] = 0;

    juce::MemoryBlock wrongMagic = makeBlob (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    juce::MemoryBlock negativeLength = makeBlob (good);
    // Byte 7 is the high byte of the little-endian length, so 0xff there makes it negative as a
    // signed 32-bit value.
    static_cast<unsigned char*> (negativeLength.getData())[7] = 0xff;

    // 0xc3 must be followed by a UTF-8 continuation byte, and 0x28 is not one.
    const char invalidUtf8[] { '<', 'O', 'R', 'L', 'I', 'X', 'E', 'Q', ' ', 'a', '=', '"', (char) 0xc3, (char) 0x28, '"', '/', '>', 0 };
    juce::MemoryBlock badText;
    badText.append ("VC2!", 4);
    // The length counts the text without its closing zero; sizeof then appends that zero after the
    // text.
    const auto badLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) std::strlen (invalidUtf8));
    badText.append (&badLength, 4);
    badText.append (invalidUtf8, sizeof (invalidUtf8));

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "six bytes", juce::MemoryBlock ("VC2!\x10\0", 6) },
        { "length of zero", zeroLength },
        { "negative length", negativeLength },
        { "wrong magic", wrongMagic },
        { "not XML", makeBlob (juce::String ("this is not XML")) },
        { "other root", makeBlob (juce::String ("<SOMETHING><PARAMETERS/></SOMETHING>")) },
        { "lower-case bare root", makeBlob (lowerCaseRoot) },
        { "invalid UTF-8", badText },
        { "document type", makeBlob (juce::String ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><PARAMETERS/>")) },
        { "too deep", makeBlob (deep) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        ZentrelAudioProcessor p;
        // Each case starts from a processor that differs from the defaults, has the legacy flag
        // set and holds an undoable edit, so a partial load would show in any of them.
        makeDistinctive (p);
        p.legacyDynamicTiming = true;
        p.undoManager.beginNewTransaction();
        setParameter (p, bandId (6, bandGain), 5.0f);
        p.parameters.copyState();
        ASSERT_TRUE (p.undoManager.canUndo());

        const auto valuesBefore = allValues (p);
        const auto slotABefore = p.slotA.createCopy();
        const auto slotBBefore = p.slotB.createCopy();
        const auto undoBefore = p.undoManager.getUndoDescriptions();

        load (p, blob);

        EXPECT_EQ (allValues (p), valuesBefore);
        EXPECT_TRUE (p.parameters.state.isValid());
        EXPECT_TRUE (p.parameters.state.hasType (StateTreeIds::parameters));
        EXPECT_TRUE (p.slotA.isEquivalentTo (slotABefore));
        EXPECT_TRUE (p.slotB.isEquivalentTo (slotBBefore));
        EXPECT_FALSE (p.isSlotA());
        EXPECT_TRUE (p.legacyDynamicTiming.load());
        EXPECT_EQ (p.getPresetName(), "Warm");
        // A rejected blob keeps the undo history; only a successful load clears it.
        EXPECT_EQ (p.undoManager.getUndoDescriptions(), undoBefore);
        EXPECT_TRUE (p.undoManager.canUndo());
    }
}

TEST (StateBlob, ThreadedStateCallsKeepTheSnapshotsWhole)
{
    // A host may save and load from its own thread while the editor switches A/B.
    ZentrelAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        juce::MemoryBlock mine;
        while (! stop)
        {
            p.getStateInformation (mine);
            // The host thread saves and loads in a loop while the test thread switches and stores
            // below.
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // Alternates the slot each pass and stores into B two passes in three, so stores and
        // switches interleave with the host's calls.
        p.switchToSlot (i % 2 == 0);
        p.storeSlot (i % 3 == 0);
    }

    stop = true;
    host.join();

    // Checks only that no snapshot or live tree was left with another type.
    EXPECT_TRUE (p.slotA.hasType (StateTreeIds::parameters));
    EXPECT_TRUE (p.slotB.hasType (StateTreeIds::parameters));
    EXPECT_TRUE (p.parameters.state.hasType (StateTreeIds::parameters));
}

TEST (StateBlob, NothingToUndoOnceTheLoadedValuesAreRecorded)
{
    // The parameter state writes the loaded values back into its tree on its
    // next flush; values it had to change on the way (dropped, clamped, missing)
    // must not turn up in the undo history then.
    ZentrelAudioProcessor source;
    makeDistinctive (source);
    auto tree = stateTreeOf (source);
    auto live = tree.getChildWithName (StateTreeIds::parameters);
    // The four edits each take a different path: nan is dropped to the default, 1e30 is clamped, a
    // missing value gives the default, and "4321.000" is text that the flush writes back in
    // another form.
    paramChild (live, bandId (0, bandGain)).setProperty ("value", "nan", nullptr);
    paramChild (live, bandId (1, bandGain)).setProperty ("value", "1e30", nullptr);
    paramChild (live, bandId (2, bandQ)).removeProperty ("value", nullptr);
    paramChild (live, bandId (3, bandFreq)).setProperty ("value", "4321.000", nullptr);

    for (const auto bare : { false, true })
    {
        SCOPED_TRACE (bare ? "bare parameter state" : "full state");
        ZentrelAudioProcessor p;
        load (p, makeBlob (bare ? live : tree));
        // The flush here is where any change made during loading would become an undo step.
        p.parameters.copyState();

        // 1e30 comes back clamped to 30.
        EXPECT_FLOAT_EQ (rawValue (p, bandId (1, bandGain)), 30.0f);
        EXPECT_TRUE (nothingToUndo (p)) << p.undoManager.getUndoDescriptions().joinIntoString (", ");
    }
}
