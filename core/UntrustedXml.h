#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Reading XML from bytes that may be damaged or hostile: plug-in state blobs
// handed over by a host and preset files found on disk. Everything here fails
// by returning nothing; nothing here trips the framework's debug assertions.

namespace UntrustedXml
{
    // Deepest element nesting accepted. The trees this plug-in writes are three
    // levels deep; the limit keeps the recursive parser off a deep stack.
    inline constexpr int maxElementDepth = 64;

    // True when the bytes are well-formed UTF-8 with no zero byte: no overlong
    // forms, no surrogates, nothing above U+10FFFF, no sequence cut short.
    // (The framework's own check lets overlong forms through, and its strings
    // then miscount their length and write past their buffers.)
    bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept;

    // Parses UTF-8 XML text (an optional byte-order mark is skipped). Returns
    // null for text that is not valid UTF-8, declares another encoding, or
    // strays from the plain XML the plug-in writes: one element tree with ASCII
    // names, quoted attributes, character data, comments, CDATA and character
    // references, properly closed and nested no deeper than maxElementDepth.
    // No document type declarations (the framework expands their entities
    // without bound) and no processing instructions after the declaration (the
    // framework's parser loops forever on some of them).
    std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

    // The XML inside a state blob written by juce::AudioProcessor::copyXmlToBinary:
    // "VC2!", a 32-bit little-endian text length, the text. Accepted as the
    // framework's reader accepts it (more than 8 bytes, the magic, a positive
    // length, the shorter of that length and the bytes present), then parsed as above.
    std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

    // Parses a whole file as above; null when it is missing, a folder or unreadable.
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

    // juce::ValueTree::fromXml for untrusted elements: text content is skipped;
    // repeated attributes keep their first value; attributes whose names would
    // make empty identifiers, or whose values the framework's number reader
    // would overflow on (an exponent of more than four digits), are dropped.
    juce::ValueTree toValueTree (const juce::XmlElement& xml);
}
