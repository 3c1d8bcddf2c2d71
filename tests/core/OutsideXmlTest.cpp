#include "core/OutsideXml.h"

#include "support/CraftedXml.h"
#include "support/ThreadWithStack.h"

#include <gtest/gtest.h>

#include <string>

// The framework's parser never returns from the instruction cases (a regression here hangs the test) and
// reads past the text's end in some of the open references.
TEST(OutsideXml, ProcessingInstructionsAndOpenHexReferencesAreRefusedAndEverythingElseParses)
{
    const struct
    {
        const char* text;
        bool parses;
    } cases[] = {
        {"<A/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<A b=\"1\"><C/>text</A>", true},
        {"  \n<?xml version=\"1.0\"?><A/>", true},
        {"<A b=\"&lt;?x?&gt;\">&lt;?y?&gt; text ?&gt;</A>", true}, // escaped, it is only text
        {"<A><!-- <?x?> -->t</A>", true},                          // and so inside a comment
        {"<A><?x?>text</A>", false},
        {"<?xml version=\"1.0\"?><A><B><?x y?>text</B></A>", false},
        {"<?xml version=\"1.0\"?><?other?><A/>", false},
        {"<A/><?x?>", false},
        {"<!DOCTYPE A [ <!ENTITY e \"<B><?x?>t</B>\"> ]><A>&e;</A>", false},
        {"<A b=\"&#x41;\">&#x43;&#67;</A>", true},
        {"<A b=\"&#X42;\"/>", false},
        {"<A b=\"&#x;\"/>", false},
        {"<A>&#x", false}, // the parser reads past the end of these
        {"<A>&#x4", false},
        {"<!DOCTYPE A [ <!ENTITY e \"<B>&#x\"> ]><A>&e;</A>", false},
        {"<A b=\"&#x4\"/>", false},
        {"<A>&#x4g;</A>", false},
        {"<A>&AMP;&unknown;</A>", false},
        {"<A b=\"\xc3\xa9\">\xf0\x9f\x8e\xb8</A>", true},
        {"<A>\xff\xff\xff\xff</A>", false}, // and past the end of a broken sequence
        {"<A/>text after the root", false},
        {"<A/><B/>", false},
        {"<A/>\n<!-- a comment after the root -->\n", true},
        {"not xml", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOutsideXml(juce::String::fromUTF8(c.text)) != nullptr, c.parses) << c.text;
}

// Entities expand inside the parser, to any depth: no document type gets through, however small.
TEST(OutsideXml, DocumentTypesAreRefusedWhateverTheyDeclare)
{
    juce::String laughs = "<!DOCTYPE L [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i)
        laughs << "<!ENTITY l" << i << " \""
               << juce::String::repeatedString("&l" + juce::String(i - 1) + ";", 10) << "\">";
    laughs << "]><L>&l9;</L>";
    for (const auto& text :
         {laughs, juce::String("<!DOCTYPE R><R/>"), juce::String("<!DOCTYPE R SYSTEM \"r.dtd\"><R/>")})
        EXPECT_EQ(parseOutsideXml(text), nullptr) << text;
}

// The text is UTF-8, whatever its declaration says: the parser reads it so, and so does the check.
TEST(OutsideXml, AnEncodingDeclarationIsNotFollowed)
{
    const auto document = parseOutsideXml(
        juce::String::fromUTF8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A b=\"\xc3\xa9\"/>"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getStringAttribute("b"), juce::String::fromUTF8("\xc3\xa9"));
    EXPECT_NE(parseOutsideXml("<?xml version=\"1.0\" encoding=\"UTF-16\"?><A/>"), nullptr);
}

TEST(OutsideXml, TagMatchIsRequiredWhenAsked)
{
    EXPECT_NE(parseOutsideXmlIfTagMatches("<PROPERTIES/>", "PROPERTIES"), nullptr);
    EXPECT_EQ(parseOutsideXmlIfTagMatches("<PROJECT/>", "PROPERTIES"), nullptr);
    EXPECT_EQ(parseOutsideXmlIfTagMatches("<PROPERTIES><?x?>t</PROPERTIES>", "PROPERTIES"), nullptr);
}

namespace
{
juce::String nested(int depth, const std::string& open = "<A>", const std::string& close = "</A>")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return juce::String(text);
}
} // namespace

// The parser recurses once per level: thirty thousand levels overflow any stack, a thousand a host
// thread's small one. Only the nesting of elements counts, however the text around it reads.
TEST(OutsideXml, DocumentsNestedDeeperThanTheBoundAreRefused)
{
    const struct
    {
        juce::String text;
        bool parses;
    } cases[] = {
        {nested(maxOutsideXmlDepth), true},
        {nested(maxOutsideXmlDepth + 1), false},
        {nested(30000), false},
        {"<R>" + juce::String::repeatedString("<B/><C></C>", 5000) + "</R>", true}, // wide, not deep
        {"<R>" + nested(maxOutsideXmlDepth - 1, "<A b=\"/>\" c='>'>") + "</R>", true},
        {"<R>" + nested(maxOutsideXmlDepth, "<A b=\"/>\" c='>'>") + "</R>", false},
        {"<R><!-- " + nested(500) + " --><![CDATA[" + nested(500) + "]]></R>", true},
        {"<R><!-- never closed </R>", false},
        {"<R a=\"never closed/></R>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOutsideXml(c.text) != nullptr, c.parses) << c.text.substring(0, 120);
}

// Nesting hidden from a reader other than the framework's parser reaches the parser's recursion at any
// depth unless the reader that decides is a conformant one; both texts are no XML at all.
TEST(OutsideXml, NestingHiddenInCommentsOrQuotesIsRefusedAtAnyDepth)
{
    for (const auto& crafted : craftedNestings)
        for (const int depth : craftedDepths)
            EXPECT_EQ(parseOutsideXml("<R>" + crafted.make(depth) + "</R>"), nullptr)
                << crafted.trick << " at " << depth;
}

// A text with a zero byte ends there for the parser and for the check alike.
TEST(OutsideXml, WhatFollowsAZeroByteIsSeenByNeither)
{
    const auto deep = "<R>" + craftedNestings[1].make(craftedDepths[1]) + "</R>";
    std::string bytes = "<A/>";
    bytes += '\0';
    bytes += deep.toStdString();
    const auto document = parseOutsideXml(juce::String::fromUTF8(bytes.data(), (int)bytes.size()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getNumChildElements(), 0);
}

TEST(OutsideXml, OnASmallStackCraftedNestingIsRefusedAndOrdinaryDocumentsParse)
{
    for (const auto& crafted : craftedNestings)
    {
        bool refused = false;
        ASSERT_TRUE(onThreadWithStack(
            smallStackBytes,
            [&] {
                refused = parseOutsideXml("<R>" + crafted.make(craftedSmallStackDepth) + "</R>") == nullptr;
            }));
        EXPECT_TRUE(refused) << crafted.trick;
    }
    bool parsed = false;
    ASSERT_TRUE(onThreadWithStack(smallStackBytes,
                                  [&] { parsed = parseOutsideXml(nested(maxOutsideXmlDepth)) != nullptr; }));
    EXPECT_TRUE(parsed);
}

// The framework writes characters that XML leaves out (control characters, U+FFFE, U+FFFF, and the
// surrogates and values beyond U+10FFFF of a text made of unchecked bytes) as references its parser reads
// back: a document of ours holding them reads back as the parser reads it.
TEST(OutsideXml, WhatTheFrameworkWritesReadsBackUnchanged)
{
    juce::String every;
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        every += juce::String::charToString(c);
    for (const juce::juce_wchar c : {0xe9, 0xfffe, 0xffff, 0x1f3b8})
        every += juce::String::charToString(c);
    // A lone surrogate, a CESU-8 pair, U+110000 and the highest value a four-byte sequence holds.
    for (const char* unchecked :
         {"a\xed\xa0\x80z", "\xed\xa0\xbc\xed\xbe\xb8", "\xf4\x90\x80\x80", "\xf7\xbf\xbf\xbf"})
        every += juce::String(juce::CharPointer_UTF8(unchecked));

    juce::XmlElement written("PROPERTIES");
    auto* value = written.createNewChildElement("VALUE");
    value->setAttribute("name", "every character");
    value->setAttribute("val", every);
    auto* nestedValue = written.createNewChildElement("VALUE")->createNewChildElement("DEVICESETUP");
    nestedValue->addTextElement(every);
    nestedValue->createNewChildElement("CHILD")->setAttribute("a", every);

    for (const auto& format :
         {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader()})
    {
        const auto text = written.toString(format);
        const auto read = parseOutsideXml(text);
        ASSERT_NE(read, nullptr) << text;
        EXPECT_TRUE(read->isEquivalentTo(juce::parseXML(text).get(), false));
        EXPECT_EQ(read->getChildElement(0)->getStringAttribute("val"), every);
    }
}

// References the framework never writes stay refused: beyond what a four-byte sequence holds.
TEST(OutsideXml, ReferencesBeyondTheFrameworksTextAreRefused)
{
    for (const char* text : {"<A b=\"&#2097152;\"/>", "<A>&#4294967295;</A>", "<A>&#1114112;</A>"})
        EXPECT_EQ(parseOutsideXml(text) != nullptr, juce::String(text).contains("1114112")) << text;
}
