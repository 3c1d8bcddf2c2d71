#include "core/OutsideXml.h"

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
        {"<A><!-- <?x?> -->t</A>", false},                         // refused even inside a comment
        {"<A><?x?>text</A>", false},
        {"<?xml version=\"1.0\"?><A><B><?x y?>text</B></A>", false},
        {"<?xml version=\"1.0\"?><?other?><A/>", false},
        {"<!DOCTYPE A [ <!ENTITY e \"<B><?x?>t</B>\"> ]><A>&e;</A>", false},
        {"<A b=\"&#x41;&#X42;&#x;\">&#x43;&#67;</A>", true},
        {"<A>&#x", false}, // the parser reads past the end of these
        {"<A>&#x4", false},
        {"<!DOCTYPE A [ <!ENTITY e \"<B>&#x\"> ]><A>&e;</A>", false},
        {"<A b=\"&#x4\"/>", false},
        {"<A>&#x4g;</A>", false},
        {"<A b=\"\xc3\xa9\">\xf0\x9f\x8e\xb8</A>", true},
        {"<A>\xff\xff\xff\xff</A>", false}, // and past the end of a broken sequence
        {"not xml", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOutsideXml(juce::String::fromUTF8(c.text)) != nullptr, c.parses) << c.text;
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
        {"<!DOCTYPE R><R/>", false},
        {"<R><!-- never closed </R>", false},
        {"<R a=\"never closed/></R>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOutsideXml(c.text) != nullptr, c.parses) << c.text.substring(0, 120);
}
