#include "core/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace UntrustedXml
{
namespace
{
    constexpr juce::uint32 stateBlobMagic = 0x21324356; // "VC2!" read as little-endian

    // Checks that text stays within the plain XML this plug-in writes, before the
    // framework's parser sees it: an optional declaration, comments, then one
    // element tree with ASCII names, quoted attribute values, character data,
    // CDATA, the five named entities and numeric character references, properly
    // nested and closed, no deeper than maxElementDepth. The framework's parser
    // loops forever on some malformed input (a processing instruction inside
    // an element), recurses once per nesting level and asserts on odd names;
    // text that passes here gives it none of those.
    class PlainXmlChecker
    {
    public:
        PlainXmlChecker (const char* textToCheck, size_t numBytes) noexcept : text (textToCheck), length (numBytes) {}

        bool check()
        {
            // Prolog: white space, the declaration and comments.
            for (;;)
            {
                skipWhitespace();

                if (startsWith ("<?"))
                {
                    if (! skipConstruct ("<?", "?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipConstruct ("<!--", "-->"))
                        return false;
                }
                else
                {
                    break;
                }
            }

            // The parser reads the root element and stops there.
            return peek() == '<' && element (1);
        }

    private:
        const char* text;
        size_t length;
        size_t pos = 0;

        char peek (size_t ahead = 0) const noexcept { return pos + ahead < length ? text[pos + ahead] : 0; }

        bool startsWith (const char* prefix) const noexcept
        {
            const auto n = std::strlen (prefix);
            return pos + n <= length && std::memcmp (text + pos, prefix, n) == 0;
        }

        // Skips a construct that starts at pos with `opener`: its end is looked
        // for after the opener, as the framework's parser looks for it ("<?>"
        // does not close itself).
        bool skipConstruct (const char* opener, const char* terminator) noexcept
        {
            pos += std::strlen (opener);
            return skipPast (terminator);
        }

        bool skipPast (const char* terminator) noexcept
        {
            const auto n = std::strlen (terminator);
            for (; pos + n <= length; ++pos)
            {
                if (std::memcmp (text + pos, terminator, n) == 0)
                {
                    pos += n;
                    return true;
                }
            }
            return false;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
        static bool isNameStart (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
        static bool isNameBody (char c) noexcept { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

        void skipWhitespace() noexcept
        {
            while (isSpace (peek()))
                ++pos;
        }

        // Returns the name's length, 0 when there is no valid name here.
        size_t name() noexcept
        {
            if (! isNameStart (peek()))
                return 0;

            const auto start = pos;
            while (isNameBody (peek()))
                ++pos;
            return pos - start;
        }

        // At '&': one of the five named entities or a reference to a valid code point.
        bool reference() noexcept
        {
            ++pos;

            for (auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (named))
                {
                    pos += std::strlen (named);
                    return true;
                }
            }

            if (peek() != '#')
                return false;

            ++pos;
            const auto hex = peek() == 'x';
            if (hex)
                ++pos;

            juce::int64 code = 0;
            int digits = 0;

            for (; peek() != ';'; ++pos, ++digits)
            {
                const auto c = peek();
                const auto digit = (c >= '0' && c <= '9') ? c - '0'
                                 : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                 : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;

                if (digit < 0 || digits >= 8)
                    return false;

                code = code * (hex ? 16 : 10) + digit;
            }

            ++pos;
            return digits > 0 && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        }

        // At '<' of a start tag: the element with its content and end tag.
        bool element (int depth)
        {
            if (depth > maxElementDepth)
                return false;

            ++pos;
            const auto nameStart = pos;
            const auto nameLength = name();

            if (nameLength == 0)
                return false;

            for (;;)
            {
                skipWhitespace();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    return true;
                }

                if (peek() == '>')
                {
                    ++pos;
                    break;
                }

                if (name() == 0)
                    return false;

                skipWhitespace();
                if (peek() != '=')
                    return false;
                ++pos;
                skipWhitespace();

                const auto quote = peek();
                if (quote != '"' && quote != '\'')
                    return false;

                for (++pos; peek() != quote; ++pos)
                {
                    if (peek() == 0 || peek() == '<')
                        return false;
                    if (peek() == '&')
                    {
                        if (! reference())
                            return false;
                        --pos;
                    }
                }
                ++pos;
            }

            // Content up to the matching end tag.
            for (;;)
            {
                const auto c = peek();

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! reference())
                        return false;
                    continue;
                }

                if (c != '<')
                {
                    ++pos;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipConstruct ("<!--", "-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipConstruct ("<![CDATA[", "]]>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    pos += 2;
                    const auto closeStart = pos;
                    if (name() != nameLength || std::memcmp (text + closeStart, text + nameStart, nameLength) != 0)
                        return false;
                    skipWhitespace();
                    if (peek() != '>')
                        return false;
                    ++pos;
                    return true;
                }
                else if (! element (depth + 1))
                {
                    return false;
                }
            }
        }
    };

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

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // True when the framework's number reader, given this text (as it is when
    // a property is read as a number), would add up an exponent past what an
    // int holds: a leading number followed by an exponent of more than four
    // significant digits.  No value of ours needs one.
    bool overflowsNumberReader (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        if (*p == '-' || *p == '+')
            ++p;

        bool mantissaDigits = false;
        for (; isDigit (*p) || *p == '.'; ++p)
            mantissaDigits = mantissaDigits || isDigit (*p);

        if (! mantissaDigits || (*p != 'e' && *p != 'E'))
            return false;

        ++p;
        if (*p == '-' || *p == '+')
            ++p;

        while (*p == '0')
            ++p;

        int significant = 0;
        for (; isDigit (*p); ++p)
            ++significant;

        return significant > 4;
    }

    void dropUnsafeContent (juce::XmlElement& xml)
    {
        // A repeated attribute would be read by its first occurrence but written
        // back as its last: keep the first only. "base64:" alone would become a
        // property with an empty name. A value the framework's number reader
        // would overflow on is dropped as well.
        std::vector<std::pair<juce::String, juce::String>> kept;

        for (int i = 0; i < xml.getNumAttributes(); ++i)
        {
            const auto name = xml.getAttributeName (i);
            const auto value = xml.getAttributeValue (i);
            const auto seen = std::any_of (kept.begin(), kept.end(), [&name] (const auto& a) { return a.first == name; });

            if (name != "base64:" && ! seen && ! overflowsNumberReader (value))
                kept.emplace_back (name, value);
        }

        if ((int) kept.size() != xml.getNumAttributes())
        {
            xml.removeAllAttributes();

            for (const auto& [name, value] : kept)
                xml.setAttribute (name, value);
        }

        xml.deleteAllTextElements();

        for (auto* child : xml.getChildIterator())
            dropUnsafeContent (*child);
    }
}

bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Length of the sequence and the range its second byte must fall in
        // (which rules out overlong forms, surrogates and code points beyond
        // U+10FFFF).
        size_t length = 0;
        juce::uint8 low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
        else if (lead == 0xed)                  { length = 3; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
        else if (lead == 0xf0)                  { length = 4; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
        else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
        else                                    return false;

        if (numBytes - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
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

    if (length == 0 || ! isWellFormedUtf8 (text, length))
        return {};

    if (! PlainXmlChecker (text, length).check())
        return {};

    const auto string = juce::String::fromUTF8 (text, (int) length);

    if (declaresForeignEncoding (string))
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
