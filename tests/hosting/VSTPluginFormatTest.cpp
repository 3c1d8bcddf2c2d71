/*
 * Checks that VSTPluginFormat turns fixture libraries into plug-in descriptions, refuses files
 * that hold none, creates instances from those descriptions and finds libraries in folders. Most
 * tests go through describe(), which scans a file with a fresh format object, so no scan depends
 * on state left by another. Fixture paths come from fixturePlugin. Tests that write temporary
 * files or folders remove them at the end, and the VST_PATH test puts the variable back as it
 * found it.
 */
#include "HostingTestSupport.h"
#include "support/TestPaths.h"

#include "hosting/vst2/VSTPluginFormat.h"

namespace
{
// One expected description: the fixture library to load, the name to pick among that library's
// descriptions, and the value each field of the matching PluginDescription must carry.
struct Described
{
    const char* fixture;
    const char* name;
    const char* manufacturer;
    int inputs, outputs;
    bool instrument;
    // True for the sub-plug-ins of a shell library; it is compared with hasSharedContainer.
    bool shared;
    int uniqueId;
};

// Packs four characters into one int with the first character in the top byte; for example
// fourCC(1, 2, 3, 4) is 0x01020304.
constexpr int fourCC(char a, char b, char c, char d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Builds a new format on each call, so every result comes from its own scan of the file; an empty
// array means the format refused the file.
juce::OwnedArray<juce::PluginDescription> describe(const juce::String& file)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    return found;
}
} // namespace

TEST(VSTPluginFormat, DescribesEveryPluginOfAFile)
{
    // The shell fixture appears three times, once per sub-plug-in, each with its own channel
    // counts and id but the same file.
    const Described cases[] = {
        {"fx_effect", "TN Test Effect", "Tonverra Tests", 2, 2, false, false, fourCC('T', 'n', 'F', 'x')},
        {"fx_synth", "TN Test Synth", "Tonverra Tests", 0, 2, true, false, fourCC('T', 'n', 'S', 'y')},
        {"fx_printer", "TN Printer", "", 2, 2, false, false, fourCC('T', 'n', 'P', 'r')},
        {"fx_shell", "Shell Alpha", "Tonverra Tests", 2, 2, false, true, fourCC('T', 'n', 'S', '1')},
        {"fx_shell", "Shell Beta", "Tonverra Tests", 0, 2, true, true, fourCC('T', 'n', 'S', '2')},
        {"fx_shell", "Shell Gamma", "Tonverra Tests", 1, 1, false, true, fourCC('T', 'n', 'S', '3')},
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.name);
        const auto file = fixturePlugin(expected.fixture);
        const auto found = describe(file);
        const juce::PluginDescription* match = nullptr;
        // Matching by name rather than by position keeps the test independent of the order in
        // which sub-plug-ins are reported; a later duplicate name would replace an earlier match.
        for (auto* d : found)
            if (d->name == expected.name)
                match = d;
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(match->pluginFormatName, "VST");
        EXPECT_EQ(match->manufacturerName, expected.manufacturer);
        EXPECT_EQ(match->numInputChannels, expected.inputs);
        EXPECT_EQ(match->numOutputChannels, expected.outputs);
        EXPECT_EQ(match->isInstrument, expected.instrument);
        EXPECT_EQ(match->hasSharedContainer, expected.shared);
        EXPECT_EQ(match->uniqueId, expected.uniqueId);
        // Sub-plug-ins of a shell keep the library's path as their identifier, so their uniqueId
        // is what tells them apart.
        EXPECT_EQ(match->fileOrIdentifier, file);
    }

    // The counts catch extra descriptions that the name search above would not notice.
    EXPECT_EQ(describe(fixturePlugin("fx_shell")).size(), 3);
    EXPECT_EQ(describe(fixturePlugin("fx_effect")).size(), 1);
}

TEST(VSTPluginFormat, RefusesFilesWithoutPlugins)
{
    const auto temp = juce::File::createTempFile(".so");
    temp.replaceWithText("not a library");
    const auto dll = juce::File::createTempFile(".dll");
    // A working library saved under a .dll name; it is refused below, so the extension alone is
    // enough to turn a file away.
    juce::File(fixturePlugin("fx_effect")).copyFileTo(dll);

    // Each entry is refused for a different reason: no entry point, a missing file, text under a
    // library extension, the wrong extension, a bare relative name, a folder and an empty path.
    const juce::String refused[] = {fixturePlugin("fx_noentry"),
                                    fixturePlugin("does_not_exist"),
                                    temp.getFullPathName(),
                                    dll.getFullPathName(),
                                    "fx_effect.so",
                                    juce::String(TN_VST_FIXTURE_DIR),
                                    ""};
    for (const auto& file : refused)
    {
        SCOPED_TRACE(file);
        EXPECT_TRUE(describe(file).isEmpty());
    }

    VSTPluginFormat format;
    // The real library passes, while its .dll copy and the folder fail, even though the copy holds
    // the same bytes.
    EXPECT_TRUE(format.fileMightContainThisPluginType(fixturePlugin("fx_effect")));
    EXPECT_FALSE(format.fileMightContainThisPluginType(dll.getFullPathName()));
    EXPECT_FALSE(format.fileMightContainThisPluginType(juce::String(TN_VST_FIXTURE_DIR)));
    temp.deleteFile();
    dll.deleteFile();
}

TEST(VSTPluginFormat, CreatesShellSubPluginsByIdentifier)
{
    VSTPluginFormat format;
    const auto found = describe(fixturePlugin("fx_shell"));
    ASSERT_EQ(found.size(), 3);

    for (auto* description : found)
    {
        SCOPED_TRACE(description->name);
        juce::String error;
        // The shell's descriptions share one file, so telling the sub-plug-ins apart is left to
        // each description's id.
        auto instance = format.createInstanceFromDescription(*description, 48000.0, 256, error);
        ASSERT_NE(instance, nullptr) << error;
        EXPECT_EQ(instance->getName(), description->name);
        EXPECT_EQ(instance->getTotalNumInputChannels(), description->numInputChannels);
        EXPECT_EQ(instance->getTotalNumOutputChannels(), description->numOutputChannels);
        EXPECT_EQ(instance->getPluginDescription().uniqueId, description->uniqueId);
    }

    // A description whose sub-plug-in the shell no longer has is refused, not crashed on.
    auto gone = *found[0];
    // Both id fields are set to an id the shell does not report.
    gone.uniqueId = gone.deprecatedUid = fourCC('N', 'o', 'n', 'e');
    juce::String error;
    EXPECT_EQ(format.createInstanceFromDescription(gone, 44100.0, 256, error), nullptr);
    EXPECT_TRUE(error.isNotEmpty());
}

TEST(VSTPluginFormat, ScansFoldersWithTheFrameworkLists)
{
    // A folder of copies, leaving out the plug-in that crashes on purpose.
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vstscan", "");
    // The folder gets three libraries and a text file at its top and one library in a subfolder;
    // the fx_noentry copy has no entry point.
    folder.getChildFile("sub").createDirectory();
    for (const char* name : {"fx_effect", "fx_shell", "fx_noentry"})
        juce::File(fixturePlugin(name)).copyFileTo(folder.getChildFile(juce::String(name) + ".so"));
    juce::File(fixturePlugin("fx_synth")).copyFileTo(folder.getChildFile("sub/fx_synth.so"));
    folder.getChildFile("readme.txt").replaceWithText("not a plug-in");

    VSTPluginFormat format;
    const juce::FileSearchPath path(folder.getFullPathName());
    // A recursive search finds all four .so files. Without recursion it misses the synth in the
    // subfolder, which leaves three. The text file counts in neither.
    EXPECT_EQ(format.searchPathsForPlugins(path, true).size(), 4);
    EXPECT_EQ(format.searchPathsForPlugins(path, false).size(), 3);

    juce::KnownPluginList list;
    juce::PluginDirectoryScanner scanner(list, format, path, true, juce::File());
    juce::String name;
    // Each call scans one file, so the loop body is empty; the loop ends when the scanner reports
    // that no file is left.
    while (scanner.scanNextFile(true, name))
    {
    }
    // fx_noentry gives no type and lands in the failed list instead.
    EXPECT_EQ(list.getNumTypes(), 5); // effect, synth and three shell plug-ins
    EXPECT_EQ(scanner.getFailedFiles().size(), 1);
    EXPECT_TRUE(scanner.getFailedFiles()[0].endsWith("fx_noentry.so"));

    // The list survives its XML form and can create what it lists.
    juce::KnownPluginList restored;
    // The copy is rebuilt from XML alone, so creating instances from it shows that the stored
    // identifiers are enough to find the libraries again.
    restored.recreateFromXml(*list.createXml());
    ASSERT_EQ(restored.getNumTypes(), 5);
    juce::AudioPluginFormatManager manager;
    manager.addFormat(new VSTPluginFormat());
    for (const auto& description : restored.getTypes())
    {
        juce::String error;
        EXPECT_NE(manager.createPluginInstance(description, 44100.0, 128, error), nullptr)
            << description.name;
    }
    folder.deleteRecursively();
}

TEST(VSTPluginFormat, DefaultFoldersFollowVstPath)
{
    // Both the value and whether the variable existed are kept, because an unset variable and a
    // set one are restored differently at the end.
    const auto saved = juce::SystemStats::getEnvironmentVariable("VST_PATH", {});
    const bool wasSet = std::getenv("VST_PATH") != nullptr;

    // Three colon-separated entries, one of them relative: the relative entry is dropped, which
    // leaves two.
    setenv("VST_PATH", "/first/folder:relative:/second", 1);
    const auto fromPath = VSTPluginFormat::getDefaultFolders();
    ASSERT_EQ(fromPath.getNumPaths(), 2);
    EXPECT_EQ(fromPath[0].getFullPathName(), "/first/folder");
    EXPECT_EQ(fromPath[1].getFullPathName(), "/second");

    unsetenv("VST_PATH");
    const auto defaults = VSTPluginFormat::getDefaultFolders();
    // Without VST_PATH, every default folder reported must exist; /usr/lib/vst is required only on
    // machines that have it.
    for (int i = 0; i < defaults.getNumPaths(); ++i)
        EXPECT_TRUE(defaults[i].isDirectory());
    if (juce::File("/usr/lib/vst").isDirectory())
    {
        EXPECT_TRUE(defaults.toString().contains("/usr/lib/vst"));
    }

    if (wasSet)
        setenv("VST_PATH", saved.toRawUTF8(), 1);
}

// A file name that is not UTF-8 could not be stored and read back as the same path: a search leaves it out.
TEST(VSTPluginFormat, ASearchLeavesOutPathsThatAreNotUtf8)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto good = folder.getFile().getChildFile("good.so");
    // Built from raw bytes so that the name on disk holds a sequence that is not well-formed
    // UTF-8.
    const juce::File bad(folder.getFile().getFullPathName() +
                         juce::String(juce::CharPointer_UTF8("/bad\xed\xa0\x80.so")));
    for (const auto& file : {good, bad})
        ASSERT_TRUE(juce::File(fixturePlugin("fx_effect")).copyFileTo(file));

    VSTPluginFormat format;
    // Both files hold the same library, so the only difference the search sees is the name.
    EXPECT_EQ(
        format.searchPathsForPlugins(juce::FileSearchPath(folder.getFile().getFullPathName()), false, false),
        juce::StringArray(good.getFullPathName()));
    bad.deleteFile();
    folder.getFile().deleteRecursively();
}
