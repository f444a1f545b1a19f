#include "core/UntrustedXml.h"

#include <cstring>
#include <limits>
#include <vector>

namespace UntrustedXml
{
namespace
{
    constexpr juce::uint32 stateBlobMagic = 0x21324356; // "VC2!" read as little-endian

    bool startsWithAt (const char* text, size_t length, size_t pos, const char* prefix) noexcept
    {
        const auto n = std::strlen (prefix);
        return pos + n <= length && std::memcmp (text + pos, prefix, n) == 0;
    }

    size_t find (const char* text, size_t length, size_t from, const char* needle) noexcept
    {
        const auto n = std::strlen (needle);
        for (auto i = from; i + n <= length; ++i)
            if (std::memcmp (text + i, needle, n) == 0)
                return i;
        return length;
    }

    // Walks the markup the way the parser will (comments, CDATA, declarations,
    // quoted attribute values) and tells whether the element nesting stays
    // within the limit. Only ASCII markup characters matter, so bytes will do.
    bool nestingWithinLimit (const char* text, size_t length) noexcept
    {
        int depth = 0;
        size_t i = 0;

        while (i < length)
        {
            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWithAt (text, length, i, "<!--"))
            {
                i = find (text, length, i + 4, "-->") + 3;
                continue;
            }

            if (startsWithAt (text, length, i, "<![CDATA["))
            {
                i = find (text, length, i + 9, "]]>") + 3;
                continue;
            }

            if (i + 1 < length && (text[i + 1] == '?' || text[i + 1] == '!' || text[i + 1] == '/'))
            {
                if (text[i + 1] == '/')
                    depth = juce::jmax (0, depth - 1);

                i = find (text, length, i + 1, ">") + 1;
                continue;
            }

            if (++depth > maxElementDepth)
                return false;

            char quote = 0;
            char previous = 0;

            for (++i; i < length; ++i)
            {
                const auto c = text[i];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (previous == '/')
                        depth = juce::jmax (0, depth - 1);
                    break;
                }

                previous = c;
            }

            ++i;
        }

        return true;
    }

    // An XML declaration naming an encoding other than UTF-something: the text
    // would be misread (and the framework asserts on it in debug builds).
    bool declaresForeignEncoding (const juce::String& text)
    {
        const auto trimmed = text.trimStart();

        if (! trimmed.startsWith ("<?xml"))
            return false;

        const auto header = trimmed.upToFirstOccurrenceOf ("?>", false, false);
        const auto encoding = header.fromFirstOccurrenceOf ("encoding", false, true)
                                    .fromFirstOccurrenceOf ("=", false, false)
                                    .fromFirstOccurrenceOf ("\"", false, false)
                                    .upToFirstOccurrenceOf ("\"", false, false)
                                    .trim();

        return encoding.isNotEmpty() && ! encoding.startsWithIgnoreCase ("utf-");
    }

    void dropUnsafeContent (juce::XmlElement& xml)
    {
        // "base64:" alone would become a property with an empty name.
        xml.removeAttribute ("base64:");
        xml.deleteAllTextElements();

        for (auto* child : xml.getChildIterator())
            dropUnsafeContent (*child);
    }
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max() - 16)
        return {};

    // A private, NUL-padded copy: the framework's UTF-8 decoder may look a few
    // bytes past a truncated sequence, and the text stops at the first NUL anyway.
    std::vector<char> bytes (numBytes + 4, 0);
    std::memcpy (bytes.data(), data, numBytes);

    auto* text = bytes.data();
    auto length = std::strlen (text);

    if (length >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        length -= 3;
    }

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    if (! nestingWithinLimit (text, length))
        return {};

    const auto string = juce::String::fromUTF8 (text, (int) length);

    if (string.containsIgnoreCase ("<!DOCTYPE") || declaresForeignEncoding (string))
        return {};

    juce::XmlDocument document (string);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != stateBlobMagic)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (storedLength <= 0)
        return {};

    return parse (juce::addBytesToPointer (data, 8), (size_t) juce::jmin (sizeInBytes - 8, storedLength));
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    juce::MemoryBlock content;

    if (! file.loadFileAsData (content) || content.getSize() == 0)
        return {};

    return parse (content.getData(), content.getSize());
}

juce::ValueTree toValueTree (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    juce::XmlElement copy (xml);
    dropUnsafeContent (copy);
    return juce::ValueTree::fromXml (copy);
}
}
