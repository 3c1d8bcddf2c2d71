#include "app/SettingsFile.h"
#include "app/ProjectFile.h"

#include "support/CraftedXml.h"
#include "support/FileSizeLimit.h"
#include "support/ThreadWithStack.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct SettingsFileTest : ::testing::Test
{
    juce::TemporaryFile temporary{".settings"};
    SettingsFile settings{temporary.getFile()};
};

// A processing instruction followed by text inside an element stops the framework's parser for good;
// these documents must never reach it, neither as the file nor as a value stored in it.
TEST_F(SettingsFileTest, AFileWithAProcessingInstructionIsKeptAsideUnparsed)
{
    const juce::String text = "<PROPERTIES><VALUE name=\"a\"><X><?p?>text</X></VALUE></PROPERTIES>";
    ASSERT_TRUE(temporary.getFile().replaceWithText(text));
    juce::PropertySet values(false);
    juce::File aside;
    EXPECT_FALSE(settings.read(values, aside));
    EXPECT_EQ(values.getAllProperties().size(), 0);
    EXPECT_EQ(aside.loadFileAsString(), text);
    aside.deleteFile();
}

// Read on a thread with a small stack, as the settings of a plug-in instance can be: nesting hidden in
// comments or quotes overflows it in the framework's parser unless a conformant reader refuses it first.
TEST_F(SettingsFileTest, AFileOfCraftedNestingIsKeptAsideUnparsedEvenOnASmallStack)
{
    for (const auto& crafted : craftedNestings)
    {
        const auto text = "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>" + crafted.make(craftedSmallStackDepth) +
                          "</PROPERTIES>";
        ASSERT_TRUE(temporary.getFile().replaceWithText(text));
        juce::PropertySet values(false);
        juce::File aside;
        bool read = true;
        ASSERT_TRUE(onThreadWithStack(smallStackBytes, [&] { read = settings.read(values, aside); }));
        EXPECT_FALSE(read) << crafted.trick;
        EXPECT_EQ(values.getAllProperties().size(), 0) << crafted.trick;
        EXPECT_EQ(aside.loadFileAsString(), text) << crafted.trick;
        aside.deleteFile();
    }
}

// The framework writes control characters and U+FFFE and U+FFFF as references that XML leaves out; the
// file must still read back, values and nested documents alike.
TEST_F(SettingsFileTest, ValuesHoldingCharactersXmlLeavesOutAreWrittenAndReadBack)
{
    juce::String controls;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        controls += juce::String::charToString(c);
    controls += juce::String::charToString(0xfffe) + juce::String::charToString(0xffff);
    juce::XmlElement device("DEVICESETUP");
    device.setAttribute("audioOutputDeviceName", controls);
    juce::PropertySet values(false);
    values.setValue("lastproject", "/home/u/" + controls + ".tnproject");
    values.setValue("audiosystem",
                    device.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    // Text made of unchecked bytes: a surrogate, and a value beyond U+10FFFF.
    values.setValue("pluginname", juce::String(juce::CharPointer_UTF8("a\xed\xa0\x80z \xf7\xbf\xbf\xbf")));
    ASSERT_TRUE(settings.write(values));
    EXPECT_TRUE(temporary.getFile().loadFileAsString().contains("a&#55296;z &#2097151;"));

    juce::PropertySet reread(false);
    juce::File aside;
    ASSERT_TRUE(settings.read(reread, aside));
    EXPECT_EQ(reread.getValue("lastproject"), values.getValue("lastproject"));
    EXPECT_EQ(reread.getValue("audiosystem"), values.getValue("audiosystem"));
    EXPECT_EQ(reread.getValue("pluginname"), values.getValue("pluginname"));
}

TEST_F(SettingsFileTest, AValueHoldingAProcessingInstructionIsWrittenAndReadBackAsText)
{
    const juce::String value = "<DEVICESETUP><?p?>text</DEVICESETUP>";
    juce::PropertySet values(false);
    values.setValue("audiosystem", value);
    values.setValue("plugins", "<KNOWNPLUGINS><PLUGIN name=\"K\"/></KNOWNPLUGINS>");
    ASSERT_TRUE(settings.write(values));

    juce::PropertySet reread(false);
    juce::File aside;
    ASSERT_TRUE(settings.read(reread, aside));
    EXPECT_EQ(reread.getValue("audiosystem"), value);
    EXPECT_NE(reread.getXmlValue("plugins"), nullptr); // an XML value is still kept as an element
}
// The framework's single-line writer crashes on an element that follows text once its attributes are
// long enough to wrap, or once it has children of its own.
TEST_F(SettingsFileTest, NestedValuesWithTextBeforeAnElementAreKept)
{
    const juce::String longValue = juce::String::repeatedString("x", 80);
    ASSERT_TRUE(
        temporary.getFile().replaceWithText("<PROPERTIES><VALUE name=\"a\"><X>text<Y b=\"" + longValue +
                                            "\" c=\"1\"/></X></VALUE><VALUE name=\"b\"><X>t<Y><Z/></Y></X>"
                                            "</VALUE></PROPERTIES>"));
    juce::PropertySet values(false);
    juce::File aside;
    ASSERT_TRUE(settings.read(values, aside));

    const auto a = values.getXmlValue("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getAllSubText().trim(), "text");
    ASSERT_NE(a->getChildByName("Y"), nullptr);
    EXPECT_EQ(a->getChildByName("Y")->getStringAttribute("b"), longValue);
    const auto b = values.getXmlValue("b");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->getChildByName("Y"), nullptr);
    EXPECT_NE(b->getChildByName("Y")->getChildByName("Z"), nullptr);
}
} // namespace

// A file that holds the very values to write, in whatever order, is left as it is, so that a quit that
// changed nothing loses nothing where no file can be written (here a limit on the size of the program's
// files, as a full disk); a file with one value other is written.
TEST(SavedValues, AFileThatHoldsTheVeryValuesInAnyOrderIsLeftAsItIs)
{
    const struct
    {
        const char* what;
        const char* root;
        std::function<bool(const juce::File&, juce::PropertySet&)> write;
    } writers[] = {
        {"the settings", "PROPERTIES",
         [](const juce::File& file, juce::PropertySet& values)
         {
             return SettingsFile(file).write(values);
         }},
        {"a project", "PROJECT",
         [](const juce::File& file, juce::PropertySet& values)
         {
             return ProjectFile::write(file, values);
         }},
    };
    for (const auto& w : writers)
    {
        SCOPED_TRACE(w.what);
        const juce::TemporaryFile temporary;
        const auto file = temporary.getFile();
        // Set in an order of their own (a key added in a run comes last), written in another.
        juce::PropertySet values(false);
        values.setValue("beta", "two words");
        values.setValue("gamma", "<3");
        values.setValue("alpha", "1");
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<" + juce::String(w.root) +
                          ">\n  <VALUE name=\"gamma\" val=\"&lt;3\"/>\n  <VALUE name=\"beta\" val=\"two "
                          "words\"/>\n  <VALUE name=\"alpha\" val=\"1\"/>\n</" +
                          w.root + ">\n";
        ASSERT_TRUE(file.replaceWithText(text, false, false, "\n"));
        {
            const FileSizeLimit limit(0);
            EXPECT_TRUE(w.write(file, values));
        }
        EXPECT_EQ(file.loadFileAsString(), text);

        values.setValue("beta", "changed");
        {
            const FileSizeLimit limit(0);
            EXPECT_FALSE(w.write(file, values));
        }
        EXPECT_TRUE(w.write(file, values));
        EXPECT_TRUE(file.loadFileAsString().contains("changed"));
    }
}
