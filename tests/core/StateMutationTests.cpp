// Thousands of damaged state blobs and preset files, made from real ones by a
// seeded random mutator: none may crash, trip an assertion or leave a value
// that is not finite for the audio path.

#include "tests/support/TestHelpers.h"
#include "tests/core/StateInputExercise.h"
#include "tests/core/StateTestHelpers.h"

using namespace orlix::test;

namespace
{
    using Bytes = std::vector<char>;

    // Copies the whole blob, envelope included, so mutations can address header and text by index.
    Bytes bytesOf (const juce::MemoryBlock& block)
    {
        const auto* begin = static_cast<const char*> (block.getData());
        return Bytes (begin, begin + block.getSize());
    }

    Bytes bytesOf (const juce::String& text)
    {
        // getNumBytesAsUTF8 excludes the terminator, so the preset bytes end with the last
        // character of text.
        return Bytes (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
    }

    // Fragments inserted at random positions: number texts that parse as non-finite, XML markup
    // and escapes, bytes that are not valid UTF-8 on their own, and elements and attributes the
    // state reader looks for.
    const char* const tokens[] {
        "nan", "inf", "-inf", "1e999", "-1e39", "NaN", "0x7f", "\"", "'", "<", ">", "/>", "&", "&amp;", "&#0;",
        "&#x110000;", "&unknown;", "base64:", "\xc3", "\xff", "\xe2\x82", "<PARAMETERS>", "</PARAMETERS>",
        "<parameters/>", "<SLOT_A><PARAMETERS/></SLOT_A>", "<PARAM id=\"band0_gain\" value=\"nan\"/>",
        "<!--", "-->", "<![CDATA[", "]]>", "<?xml version=\"1.0\" encoding=\"latin-1\"?>", "text", " ",
        "id=\"output\"", "value=\"inf\"", "dynTiming=\"-5\"", "slotIsA=\"nan\"", "<!DOCTYPE a>",
    };

    // Replacement texts for one value attribute. "" and "x" are not numbers; "1e38" and "1e-45"
    // sit near the edges of float range.
    const char* const poisonValues[] { "nan", "inf", "-inf", "1e999", "-1e999", "1e38", "-0", "", "x", "1e-45" };

    int pick (juce::Random& r, size_t n) { return r.nextInt ((int) n); }

    void replaceAValue (Bytes& b, juce::Random& r)
    {
        static const std::string key = "value=\"";
        std::vector<size_t> positions;
        // Collects the offset just past every value=" so that one is picked uniformly.
        for (size_t i = 0; i + key.size() <= b.size(); ++i)
            if (std::equal (key.begin(), key.end(), b.begin() + (ptrdiff_t) i))
                positions.push_back (i + key.size());
        // An earlier truncation or cut may have removed every value attribute.
        if (positions.empty())
            return;

        const auto start = positions[(size_t) pick (r, positions.size())];
        auto end = start;
        // Stops at the closing quote, or at the end of the buffer if the attribute was cut off.
        while (end < b.size() && b[end] != '"')
            ++end;
        const std::string poison = poisonValues[pick (r, std::size (poisonValues))];
        // Only the text between the quotes is replaced, so the quotes and the XML around them are
        // kept.
        b.erase (b.begin() + (ptrdiff_t) start, b.begin() + (ptrdiff_t) end);
        b.insert (b.begin() + (ptrdiff_t) start, poison.begin(), poison.end());
    }

    // One to four random edits of the text, keeping a blob's envelope in place.
    Bytes mutate (const Bytes& source, const std::vector<Bytes>& others, juce::Random& r, size_t headerSize)
    {
        auto b = source;
        // Returns an offset in [headerSize, size], so edits never start inside the envelope
        // header; for example, header 8 and size 100 give 8 to 100. It reads b's current size each
        // time it is called.
        const auto position = [&] { return headerSize + (size_t) r.nextInt ((int) (b.size() - headerSize + 1)); };

        for (int edits = 1 + r.nextInt (4); --edits >= 0;)
        {
            switch (r.nextInt (8))
            {
                case 0:  // flip bits
                    // Flips one random bit at up to 8 positions; the modulo wraps the end position
                    // back into the buffer.
                    for (int n = 1 + r.nextInt (8); --n >= 0 && b.size() > headerSize;)
                        b[position() % b.size()] ^= (char) (1 << r.nextInt (8));
                    break;
                case 1:  // truncate
                    b.resize (position());
                    break;
                case 2:  // cut a range
                {
                    const auto from = position();
                    // Cuts up to 199 bytes, clamped to the end of the buffer.
                    const auto to = juce::jmin (b.size(), from + (size_t) r.nextInt (200));
                    b.erase (b.begin() + (ptrdiff_t) from, b.begin() + (ptrdiff_t) to);
                    break;
                }
                case 3:  // insert a token
                {
                    const std::string token = tokens[pick (r, std::size (tokens))];
                    b.insert (b.begin() + (ptrdiff_t) position(), token.begin(), token.end());
                    break;
                }
                case 4:  // duplicate a range
                {
                    const auto from = position();
                    // Copies up to 399 bytes from one position and inserts them at a second,
                    // independent position.
                    const Bytes chunk (b.begin() + (ptrdiff_t) from, b.begin() + (ptrdiff_t) juce::jmin (b.size(), from + (size_t) r.nextInt (400)));
                    b.insert (b.begin() + (ptrdiff_t) position(), chunk.begin(), chunk.end());
                    break;
                }
                case 5:  // splice with another seed
                {
                    const auto& other = others[(size_t) pick (r, others.size())];
                    // Skips the other seed's header, so the tail of b is replaced by the text of
                    // the other seed from a random point.
                    const auto from = headerSize + (size_t) r.nextInt ((int) (other.size() - headerSize));
                    b.resize (position());
                    b.insert (b.end(), other.begin() + (ptrdiff_t) from, other.end());
                    break;
                }
                default: // poison values, keeping the XML well formed
                    // Cases 6 and 7 both land here, so poisoning a value is picked 2 times in 8,
                    // twice as often as each other edit.
                    replaceAValue (b, r);
                    break;
            }
        }

        return b;
    }

    // Puts the mutated text back into the envelope: usually with a length that
    // matches, sometimes one that does not.
    void fixEnvelope (Bytes& blob, juce::Random& r)
    {
        // A blob shorter than the header has no full length field to write, so it is fed as it is.
        if (blob.size() < 8)
            return;

        // The matching length is the size minus magic, length field and closing zero; a 500-byte
        // blob gets 491.
        auto length = (juce::int32) (blob.size() - 9);
        // Two cases in eight write a wrong length: fully random, or shifted by -32 to 31; the rest
        // keep the match.
        switch (r.nextInt (8))
        {
            case 0:  length = r.nextInt(); break;
            case 1:  length += r.nextInt (64) - 32; break;
            default: break;
        }
        // The length is stored little-endian at bytes 4 to 7 whatever the host byte order.
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (blob.data() + 4, &le, 4);
    }
}

TEST (StateMutation, DamagedBlobsAndPresetsLeaveTheProcessorUsable)
{
    const auto temp = orlix::test::createUniqueTemporaryFolder ("orlix-mutation");
    // Redirects the application data folder to a fresh temporary one, so the preset saved below
    // goes there; the override is lifted at the end.
    overridePlatformApplicationDataFolder (temp);

    // Seeds: a full state with distinct snapshots, a bare parameter state, a user preset.
    ZentrelAudioProcessor source;
    setParameter (source, bandId (0, bandGain), 4.5f);
    setParameter (source, bandId (2, bandDyn), 1.0f);
    // A keeps the gain and dynamics edits, and B is edited live after the switch, so the full blob
    // holds distinct snapshots.
    source.switchToSlot (true);
    setParameter (source, bandId (1, bandFreq), 250.0f);
    source.setPresetName ("Seed");
    juce::MemoryBlock full;
    source.getStateInformation (full);
    // An empty string means the preset was saved.
    ASSERT_EQ (saveUserPreset ("Seed", source.parameters.copyState()), "");
    const auto presetText = getUserPresetFolder().getChildFile ("Seed.olx").loadFileAsString();

    // The second seed is the bare live tree wrapped in the same envelope.
    const std::vector<Bytes> blobs { bytesOf (full), bytesOf (makeBlob (source.parameters.copyState())) };
    const std::vector<Bytes> presets { bytesOf (presetText) };

    StateInputExercise exercise (temp.getChildFile ("mutant.olx"));
    // A fixed seed makes every run produce the same mutants, so a failing round can be reproduced.
    juce::Random random (20240611);
    int failures = 0;

    // Stops after five failures to keep the output readable.
    for (int round = 0; round < 3000 && failures < 5; ++round)
    {
        // Rounds 3, 7, 11 and so on feed a preset file with no header; the other rounds alternate
        // between the full blob on even rounds and the bare blob on odd ones.
        if (round % 4 == 3)
        {
            const auto preset = mutate (presets[0], presets, random, 0);
            exercise.feedPresetFile (preset.data(), preset.size());
        }
        else
        {
            // A header size of 8 keeps the magic and length out of the text edits; fixEnvelope
            // decides the length separately.
            auto blob = mutate (blobs[(size_t) (round % 2)], blobs, random, 8);
            fixEnvelope (blob, random);
            exercise.feedBlob (blob.data(), blob.size());
        }

        // Every eighth round switches slots, so snapshots brought in by a blob reach the live
        // state and the audio path.
        if (round % 8 == 0)
            exercise.switchSlot();

        if (! exercise.stillFinite())
        {
            ++failures;
            ADD_FAILURE() << "round " << round << " left a value that is not finite";
        }

        // What the processor writes after taking damaged input loads back unchanged.
        if (round % 64 == 0)
        {
            juce::MemoryBlock written;
            exercise.processor.getStateInformation (written);
            ZentrelAudioProcessor reloaded;
            load (reloaded, written);
            const auto expected = allValues (exercise.processor);
            const auto actual = allValues (reloaded);
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ (actual[i], expected[i]) << "round " << round << ", " << reloaded.getParameters()[(int) i]->getName (64);
        }
    }

    overridePlatformApplicationDataFolder ({});
    // The temporary folder is removed only after the override is lifted.
    temp.deleteRecursively();
}
