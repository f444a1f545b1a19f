/*
 * Checks the UntrustedXml reader from both sides. What the plugin writes and ordinary XML must
 * parse. Input that the framework's own parser hangs on, nests too deeply, expands or misreads
 * must come back null. Further cases fix how a parsed element becomes a ValueTree, which numeric
 * property texts are dropped, how the length-prefixed state blob is read, and which byte runs
 * count as well-formed UTF-8.
 */
#include "core/UntrustedXml.h"
#include "tests/core/StateTestHelpers.h"

namespace
{
    std::unique_ptr<juce::XmlElement> parseText (const std::string& text)
    {
        return UntrustedXml::parse (text.data(), text.size());
    }
}

TEST (UntrustedXml, AcceptsWhatThePluginWritesAndPlainXml)
{
    ZentrelAudioProcessor p;
    // A name with tabs, quotes, ampersands, angle brackets and non-ASCII bytes makes the writer
    // escape them, so the round trip shows the reader undoes every escape the framework emits.
    p.setPresetName (juce::String::fromUTF8 ("Tab\there & \"quotes\" <angles> \xc3\xa9\x01"));
    const auto written = p.parameters.copyState().toXmlString();
    const auto utf8 = std::string (written.toRawUTF8());
    const auto xml = parseText (utf8);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*xml).isEquivalentTo (p.parameters.copyState()));

    // Covers a byte order mark, a declaration followed by CRLF, comments, character references,
    // CDATA, and text after the root, which is ignored rather than refused.
    for (const std::string text : std::initializer_list<std::string> {
             "<a/>", "  <a b='1' c=\"2\"></a>", "\xef\xbb\xbf<a/>", "<?xml version=\"1.0\"?>\r\n<!-- c --><a/>",
             "<a>text &amp; &lt; &#65; &#x1F600;<![CDATA[<raw>]]><!-- <b> --><b/></a>", "<a/>trailing text is not read",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>" })
        EXPECT_NE (parseText (text), nullptr) << text;
}

TEST (UntrustedXml, RejectsWhatTheFrameworkParserMishandles)
{
    std::string deep, deepEnough;
    for (int i = 0; i < 100; ++i) deep += "<a>";
    for (int i = 0; i < 100; ++i) deep += "</a>";
    // Exactly maxElementDepth levels must pass while 100 levels must fail, so the test relies on
    // the limit being below 100.
    for (int i = 0; i < UntrustedXml::maxElementDepth; ++i) deepEnough += "<a>";
    for (int i = 0; i < UntrustedXml::maxElementDepth; ++i) deepEnough += "</a>";
    EXPECT_NE (parseText (deepEnough), nullptr);

    // Among these are processing instructions inside a tag or element, a self-referencing entity,
    // bad names and quoting, unknown or out-of-range character references, unbalanced tags,
    // unterminated sections, a DTD declaration, leading text, empty input and a non-UTF-8 encoding
    // declaration.
    for (const std::string text : std::initializer_list<std::string> {
             "<a><b x=\"1\"/<?pi?>></a>",         // the framework's parser never returns from this one
             "<a> <?pi?>x</a>",
             deep,
             "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>",
             "<1a/>", "<a 1b=\"x\"/>", "<a b=\"x\" \"<c>\"/>", "< a/>", "<a b=x/>", "<a b=\"<\"/>",
             "<a>&unknown;</a>", "<a>&#0;</a>", "<a>&#x110000;</a>", "<a>&#xD800;</a>", "<a>&#;</a>", "<a>&</a>",
             "<a></b>", "<a>", "<a><!-- unterminated</a>", "<a><![CDATA[ unterminated</a>", "<a><!ELEMENT x></a>",
             "text before <a/>", "", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "<\xc3\xa9/>",
             "<?><V/>?><-",                          // "<?>" does not close itself (found by fuzzing)
             "<!--><a/>--><-/>" })
        EXPECT_EQ (parseText (text), nullptr) << text;

    // A comment or CDATA section ends only after its opener, as the framework reads it.
    for (const std::string text : { "<a><!--></a>--></a>", "<a><![CDATA[]></a>]]></a>" })
    {
        const auto xml = parseText (text);
        ASSERT_NE (xml, nullptr) << text;
        EXPECT_TRUE (xml->hasTagName ("a"));
        // The comment runs to the later '-->' and swallows the first '</a>', leaving no children.
        // The CDATA section runs to ']]>' and becomes one text child, which getNumChildElements
        // counts.
        EXPECT_EQ (xml->getNumChildElements(), text.find ("CDATA") != std::string::npos ? 1 : 0) << text;
    }

    // Bad UTF-8 inside an attribute value is refused, and so is a multi-byte sequence cut off by
    // the end of the input.
    const unsigned char invalidUtf8[] { '<', 'a', ' ', 'b', '=', '"', 0xc3, 0x28, '"', '/', '>' };
    EXPECT_EQ (UntrustedXml::parse (invalidUtf8, sizeof (invalidUtf8)), nullptr);
    const unsigned char truncatedUtf8[] { '<', 'a', '/', '>', 0xe2, 0x82 };
    EXPECT_EQ (UntrustedXml::parse (truncatedUtf8, sizeof (truncatedUtf8)), nullptr);
}

TEST (UntrustedXml, ValueTreeConversionDropsWhatTreesCannotHold)
{
    const auto xml = parseText ("<PARAMETERS value=\"first\" value=\"second\" base64:=\"AAAA\" base64:blob=\"AQI=\">"
                                "text<PARAM id=\"x\"/>more</PARAMETERS>");
    ASSERT_NE (xml, nullptr);
    const auto tree = UntrustedXml::toValueTree (*xml);
    ASSERT_TRUE (tree.isValid());

    // A repeated attribute counts once, as the first: written back it says the same.
    EXPECT_EQ (tree["value"].toString(), "first");
    // Two properties remain. One is value, from its first occurrence. The other is the named
    // base64 attribute, under either key. The attribute with nothing after 'base64:' is dropped,
    // and the text around PARAM is not kept as children.
    EXPECT_EQ (tree.getNumProperties(), 2);
    EXPECT_TRUE (tree.hasProperty ("base64:blob") || tree.hasProperty ("blob"));
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (tree.getChild (0).hasType ("PARAM"));
}

// The framework reads a property as a number with an int exponent that a long
// exponent overflows (found by fuzzing state blobs): such values are dropped,
// every other text stays as it is.
TEST (UntrustedXml, ValuesThatWouldOverflowTheNumberReaderAreDropped)
{
    // Leading zeros alone cause no drop ('1e0000000000009'), nor do long digit runs with no
    // exponent or an 'e' with no number before it. An empty value is kept as well.
    const struct { const char* value; bool kept; } cases[] = {
        { "1e9999999999", false }, { " -2.5E+3637543251", false }, { "1e-00012345", false }, { ".5e99999", false },
        { "1e9999", true }, { "1e0000000000009", true }, { "12345678901234567890", true },
        { "Take e1234567890", true }, { "e1234567890", true }, { "0.5", true }, { "", true },
    };

    for (const auto& c : cases)
    {
        const auto xml = parseText (std::string ("<PARAM id=\"x\" value=\"") + c.value + "\"/>");
        ASSERT_NE (xml, nullptr) << c.value;
        const auto tree = UntrustedXml::toValueTree (*xml);
        EXPECT_EQ (tree.hasProperty ("value"), c.kept) << c.value;
        EXPECT_EQ (tree["id"].toString(), "x");
        if (c.kept)
            EXPECT_EQ (tree["value"].toString(), juce::String (c.value)) << c.value;
    }
}

TEST (UntrustedXml, StateBlobEnvelope)
{
    using orlix::test::makeBlob;
    const auto blob = makeBlob (juce::String ("<a/>"));
    EXPECT_NE (UntrustedXml::readStateBlob (blob.getData(), (int) blob.getSize()), nullptr);
    // Eight bytes hold only the header and the length field, so there is no text to parse.
    EXPECT_EQ (UntrustedXml::readStateBlob (blob.getData(), 8), nullptr);
    EXPECT_EQ (UntrustedXml::readStateBlob (nullptr, 100), nullptr);

    // The text is the shorter of the stored length and the bytes present.
    EXPECT_EQ (UntrustedXml::readStateBlob (blob.getData(), (int) blob.getSize() - 2), nullptr);
    auto longer = makeBlob (juce::String ("<a/>junk"));
    // Offset 4 is the low byte of the little-endian length written by writeInt. Setting it to 4
    // limits the text to '<a/>' and leaves 'junk' unread, so the blob parses.
    static_cast<char*> (longer.getData())[4] = 4;
    EXPECT_NE (UntrustedXml::readStateBlob (longer.getData(), (int) longer.getSize()), nullptr);
}

TEST (UntrustedXml, OnlyWellFormedUtf8IsText)
{
    const struct { std::string bytes; bool wellFormed; const char* what; } cases[] = {
        { "plain", true, "ASCII" },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true, "two, three and four bytes" },
        { "\xf4\x8f\xbf\xbf", true, "U+10FFFF" },
        { "\xc1\x87", false, "an overlong two-byte form (found by fuzzing: the framework's strings then overran)" },
        { "\xc0\x80", false, "an overlong zero" },
        { "\xe0\x81\x81", false, "an overlong three-byte form" },
        { "\xf0\x81\x81\x81", false, "an overlong four-byte form" },
        { "\xed\xa0\x80", false, "a surrogate" },
        { "\xf4\x90\x80\x80", false, "beyond U+10FFFF" },
        { "\xf5\x80\x80\x80", false, "a lead byte that never starts anything" },
        { "\xe2\x82", false, "a sequence cut short" },
        { "\x80", false, "a continuation byte alone" },
        { "\xe2\x28\xa1", false, "a bad continuation" },
        { std::string ("a\0b", 3), false, "a zero byte" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UntrustedXml::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;

    // An overlong form inside a document is refused before any string is made of it.
    const std::string overlong = "\t<?xml <!--\x01s.\x22?\xc1\x87?--><a/>";
    // Null is expected even though the bad bytes sit inside a comment that the element tree would
    // never keep.
    EXPECT_EQ (UntrustedXml::parse (overlong.data(), overlong.size()), nullptr);
}
