/*
 * Builds ZIP archives in memory with the framework's ZipFile builder and checks the tree
 * ZipArchive makes of them: one lower-case node per path part, lookups that ignore case and take
 * only single forward slashes, streams that outlive the tree, Latin-1 names, and damaged input
 * that must not crash. Parameterised suites carry entry lists and paths as data, and describe
 * prints a whole tree as text for one comparison.
 */
#include "core/ZipArchive.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
struct ZipEntrySpec
{
    juce::String name;
    juce::String content;
    int compression = 0; // 0 stored, 1..9 deflated
};

juce::MemoryBlock buildZip(const std::vector<ZipEntrySpec>& entries)
{
    // Each entry's stream keeps its own copy of the text, and every entry gets the same fixed
    // time, so equal specs give equal bytes.
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
        builder.addEntry(
            new juce::MemoryInputStream(entry.content.toRawUTF8(), entry.content.getNumBytesAsUTF8(), true),
            entry.compression, entry.name, juce::Time(2024, 0, 1, 12, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

std::unique_ptr<ZipArchive> openTree(const juce::MemoryBlock& data)
{
    // The temporary copy of data is moved into the input stream, and the ZipFile is told to delete
    // that stream, so the tree does not depend on data staying alive.
    return std::unique_ptr<ZipArchive>(ZipArchive::createFromZipFile(
        new juce::ZipFile(new juce::MemoryInputStream(juce::MemoryBlock(data)), true)));
}

// "name(entry index)[children]" for every child of node, in child order.
juce::String describe(const Archive& node)
{
    juce::StringArray parts;
    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        const auto* child = dynamic_cast<const ZipArchive*>(node.getChild(i));
        // For the nested case this gives piano(-1)[grand.sfz(0), samples(-1)[c4.ogg(1)]]: a folder
        // with no entry of its own shows -1.
        juce::String text = child->getName() + "(" + juce::String(child->getEntryIndex()) + ")";
        if (child->getNumChildren() > 0)
            text << "[" << describe(*child) << "]";
        parts.add(text);
        // Checking the back link on each child makes every describe call also test that parents
        // are set.
        EXPECT_EQ(child->getParent(), &node);
    }
    return parts.joinIntoString(", ");
}

// Takes ownership of stream; an empty optional, not an empty string, marks a null stream, so a
// missing entry and an empty one are told apart.
std::optional<juce::String> readAll(juce::InputStream* stream)
{
    if (stream == nullptr)
        return std::nullopt;
    std::unique_ptr<juce::InputStream> owned(stream);
    return owned->readEntireStreamAsString();
}

struct TreeCase
{
    const char* name;
    std::vector<juce::String> entries;
    juce::String tree;
};

class ZipArchiveTree : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(ZipArchiveTree, HasOneLowerCaseNodePerPathPart)
{
    // Entry indices follow the order of this list, so the numbers in the expected tree are
    // positions in it.
    std::vector<ZipEntrySpec> entries;
    for (const auto& name : GetParam().entries)
        entries.push_back({name, "data of " + name});

    const auto root = openTree(buildZip(entries));
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(root->getEntryIndex(), -2);
    EXPECT_EQ(describe(*root), GetParam().tree);
}

// In case_variants_share_folders, dir/file.txt (index 1) is dropped as its lower-case path equals
// that of index 0, while DIR/Other still joins the same dir node; a folder entry such as piano/
// gives the folder its index only when it comes before the folder's files.
INSTANTIATE_TEST_SUITE_P(
    Entries, ZipArchiveTree,
    ::testing::Values(
        TreeCase{"nested",
                 {"Piano/Grand.sfz", "Piano/Samples/C4.ogg"},
                 "piano(-1)[grand.sfz(0), samples(-1)[c4.ogg(1)]]"},
        TreeCase{"siblings_join_their_folder", {"a/x", "b/y", "a/z"}, "a(-1)[x(0), z(2)], b(-1)[y(1)]"},
        TreeCase{"folder_entry_first_names_the_folder", {"piano/", "piano/c4.ogg"}, "piano(0)[c4.ogg(1)]"},
        TreeCase{"folder_entry_later_adds_nothing", {"piano/c4.ogg", "piano/"}, "piano(-1)[c4.ogg(0)]"},
        TreeCase{"first_of_equal_lower_case_names_wins", {"A.wav", "a.wav"}, "a.wav(0)"},
        TreeCase{"case_variants_share_folders",
                 {"Dir/File.TXT", "dir/file.txt", "DIR/Other"},
                 "dir(-1)[file.txt(0), other(2)]"},
        TreeCase{"backslash_is_an_ordinary_character", {"a\\b.txt"}, "a\\b.txt(0)"},
        TreeCase{"no_entries", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct LookupCase
{
    const char* path;
    std::optional<juce::String> nodeName; // the node findChild finds, if any
    std::optional<juce::String> content;  // what createInputStream reads, if anything
};

class ZipArchiveLookup : public ::testing::TestWithParam<LookupCase>
{
protected:
    static std::unique_ptr<ZipArchive> makeTree()
    {
        // Levels 0, 9 and 6, so lookups meet stored and deflated data; the ogg text is "ogg data "
        // 500 times, 4500 bytes.
        return openTree(buildZip({{"Piano/Grand.sfz", "<region> sample=samples/c4.ogg", 0},
                                  {"Piano/Samples/C4.ogg", juce::String::repeatedString("ogg data ", 500), 9},
                                  {"readme.txt", "hello", 6}}));
    }
};

TEST_P(ZipArchiveLookup, IgnoresCaseAndFollowsSlashes)
{
    const auto& c = GetParam();
    const auto root = makeTree();

    const auto* node = root->findChild(c.path);
    if (c.nodeName)
    {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getName(), *c.nodeName);
    }
    else
    {
        EXPECT_EQ(node, nullptr);
    }

    // A folder node can be found but gives no stream, so for piano and piano/samples only the
    // findChild check expects something.
    EXPECT_EQ(readAll(root->createInputStream(c.path)), c.content);
}

// A trailing, leading or doubled slash, a backslash, a path through a file, an empty path and a
// path that starts with root all find nothing.
INSTANTIATE_TEST_SUITE_P(Paths, ZipArchiveLookup,
                         ::testing::Values(LookupCase{"PIANO/SAMPLES/C4.OGG", juce::String("c4.ogg"),
                                                      juce::String::repeatedString("ogg data ", 500)},
                                           LookupCase{"piano/grand.sfz", juce::String("grand.sfz"),
                                                      juce::String("<region> sample=samples/c4.ogg")},
                                           LookupCase{"ReadMe.TXT", juce::String("readme.txt"),
                                                      juce::String("hello")},
                                           LookupCase{"piano", juce::String("piano"), std::nullopt},
                                           LookupCase{"piano/", std::nullopt, std::nullopt},
                                           LookupCase{"piano/samples", juce::String("samples"), std::nullopt},
                                           LookupCase{"root/piano/grand.sfz", std::nullopt, std::nullopt},
                                           LookupCase{"/piano", std::nullopt, std::nullopt},
                                           LookupCase{"piano//grand.sfz", std::nullopt, std::nullopt},
                                           LookupCase{"piano\\grand.sfz", std::nullopt, std::nullopt},
                                           LookupCase{"piano/grand.sfz/more", std::nullopt, std::nullopt},
                                           LookupCase{"", std::nullopt, std::nullopt},
                                           LookupCase{"missing/c4.ogg", std::nullopt, std::nullopt}));

TEST(ZipArchive, PathsResolveBelowTheNodeAsked)
{
    const auto root = openTree(buildZip({{"Piano/Grand.sfz", "sfz"}, {"Piano/Samples/C4.ogg", "c4"}}));
    auto* piano = root->findChild("piano");
    ASSERT_NE(piano, nullptr);

    auto* sfz = piano->findChild("GRAND.SFZ");
    ASSERT_NE(sfz, nullptr);
    EXPECT_EQ(sfz->getParent(), piano);
    EXPECT_EQ(readAll(sfz->getParent()->createInputStream("Samples/C4.ogg")), juce::String("c4"));
    EXPECT_EQ(readAll(sfz->createEntryStream()), juce::String("sfz"));
    // Paths start below the node asked, so from piano this looks for a piano folder inside it.
    EXPECT_EQ(piano->findChild("piano/grand.sfz"), nullptr);
}

TEST(ZipArchive, RootAndFolderNodesHaveNoEntryStream)
{
    const auto root = openTree(buildZip({{"Piano/Grand.sfz", "sfz"}}));
    // Only nodes made for an entry of the archive give an entry stream; the root and the piano
    // folder, which has no entry, give null.
    EXPECT_EQ(root->createEntryStream(), nullptr);
    ASSERT_NE(root->findChild("piano"), nullptr);
    EXPECT_EQ(root->findChild("piano")->createEntryStream(), nullptr);
}

TEST(ZipArchive, GetChildOutsideTheRangeIsNull)
{
    const auto root = openTree(buildZip({{"a.txt", "a"}, {"b.txt", "b"}}));
    ASSERT_EQ(root->getNumChildren(), 2);
    EXPECT_EQ(root->getChild(-1), nullptr);
    EXPECT_EQ(root->getChild(2), nullptr);
    EXPECT_EQ(root->getChild(1)->getName(), "b.txt");
}

TEST(ZipArchive, StreamsMayOutliveTheTree)
{
    const auto content = juce::String::repeatedString("sample frames ", 2000);
    // 2000 copies of a 14-byte text, 28000 bytes, once stored and once deflated, so both ways of
    // reading are checked after the tree is gone.
    auto root = openTree(buildZip({{"bank/stored.raw", content, 0}, {"bank/packed.raw", content, 9}}));

    std::unique_ptr<juce::InputStream> stored(root->createInputStream("bank/stored.raw"));
    std::unique_ptr<juce::InputStream> packed(root->createInputStream("bank/packed.raw"));
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(packed, nullptr);

    root.reset();

    EXPECT_EQ(stored->readEntireStreamAsString(), content);
    EXPECT_EQ(packed->readEntireStreamAsString(), content);
}

TEST(ZipArchive, NullZipGivesALoneRoot)
{
    // A null ZipFile still gives a root, with no children and no streams.
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(nullptr));
    EXPECT_EQ(root->getNumChildren(), 0);
    EXPECT_EQ(root->createInputStream("a"), nullptr);
}

TEST(ZipArchive, NamesThatAreNoUtf8AreReadAsLatin1)
{
    // The placeholder "~" in both copies of the name (local header and directory) becomes a lone UTF-8
    // lead byte at the end of the name.
    auto zip = buildZip({{"Dir/Abc~", "content"}});
    auto* bytes = static_cast<char*>(zip.getData());
    int replaced = 0;
    for (size_t i = 0; i < zip.getSize(); ++i)
        if (bytes[i] == '~')
        {
            bytes[i] = '\xe2';
            ++replaced;
        }
    // Exactly two '~' bytes must be found, the name's two copies; any other count means the search
    // also hit other bytes of the archive.
    ASSERT_EQ(replaced, 2);

    const auto root = openTree(zip);
    // Read as Latin-1, byte 0xe2 is the character U+00E2, whose UTF-8 form is 0xc3 0xa2; the
    // lookup finds it with the rest of the path upper-cased.
    EXPECT_EQ(describe(*root), juce::String::fromUTF8("dir(-1)[abc\xc3\xa2(0)]"));
    EXPECT_EQ(readAll(root->createInputStream(juce::String::fromUTF8("DIR/ABC\xc3\xa2"))), "content");
}

// Damaged archives: never a crash; what can be listed is listed and every stream reads to its end.
struct DamageCase
{
    const char* name;
    std::function<juce::MemoryBlock(const juce::MemoryBlock&)> damage;
    // When false, the test does not check the tree's size, only that building it and reading it
    // end without a crash.
    bool expectEmptyTree;
};

class ZipArchiveDamaged : public ::testing::TestWithParam<DamageCase>
{
};

// Walks the whole tree and reads every entry stream in 256-byte blocks; the guard of 100000 reads,
// 25.6 MB, ends a stream that never reports exhaustion, and a read of zero or fewer bytes ends it
// too.
void readEveryStream(Archive& node)
{
    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        auto* child = node.getChild(i);
        if (std::unique_ptr<juce::InputStream> stream{child->createEntryStream()})
        {
            char buffer[256];
            for (int guard = 0; guard < 100000 && !stream->isExhausted(); ++guard)
                if (stream->read(buffer, (int)sizeof(buffer)) <= 0)
                    break;
        }
        readEveryStream(*child);
    }
}

TEST_P(ZipArchiveDamaged, GivesATreeWithoutCrashing)
{
    // A good archive with a deflated sfz and a 3000-byte stored sample, the input each damage case
    // changes.
    const auto good = buildZip({{"Piano/Grand.sfz", "<region> sample=c4.ogg", 9},
                                {"Piano/C4.ogg", juce::String::repeatedString("x", 3000), 0}});
    const auto root = openTree(GetParam().damage(good));
    ASSERT_NE(root, nullptr);
    if (GetParam().expectEmptyTree)
    {
        EXPECT_EQ(root->getNumChildren(), 0);
    }
    readEveryStream(*root);
}

// Copies size bytes from start; each use here takes a prefix of the block.
juce::MemoryBlock slice(const juce::MemoryBlock& block, size_t start, size_t size)
{
    return juce::MemoryBlock(static_cast<const char*>(block.getData()) + start, size);
}

// The block is taken by copy, so the good archive stays intact, and the range is clipped at the
// block's end.
juce::MemoryBlock overwrite(juce::MemoryBlock block, size_t start, size_t size, char value)
{
    for (size_t i = start; i < start + size && i < block.getSize(); ++i)
        block[(int)i] = value;
    return block;
}

// Cut or noisy input loses the end record, so nothing can be listed; trashed directory or entry
// bytes may leave entries, so those cases accept any tree. The end record's last six bytes are the
// directory offset and the comment length, so with no archive comment the last case sets the
// offset to 0x7f7f7f7f.
INSTANTIATE_TEST_SUITE_P(
    Damage, ZipArchiveDamaged,
    ::testing::Values(
        DamageCase{"empty", [](const juce::MemoryBlock&) { return juce::MemoryBlock(); }, true},
        DamageCase{"no_entries", [](const juce::MemoryBlock&) { return buildZip({}); }, true},
        DamageCase{"not_a_zip",
                   [](const juce::MemoryBlock&)
                   {
                       juce::MemoryBlock noise(4096);
                       juce::Random random(42);
                       random.fillBitsRandomly(noise.getData(), noise.getSize());
                       return noise;
                   },
                   true},
        DamageCase{"cut_in_half", [](const juce::MemoryBlock& b) { return slice(b, 0, b.getSize() / 2); },
                   true},
        DamageCase{"last_bytes_missing",
                   [](const juce::MemoryBlock& b) { return slice(b, 0, b.getSize() - 10); }, true},
        DamageCase{"directory_trashed",
                   [](const juce::MemoryBlock& b) { return overwrite(b, b.getSize() - 140, 110, '\xff'); },
                   false},
        DamageCase{"entry_data_trashed",
                   [](const juce::MemoryBlock& b) { return overwrite(b, 0, 200, '\x5a'); }, false},
        DamageCase{"directory_offset_out_of_range",
                   [](const juce::MemoryBlock& b) { return overwrite(b, b.getSize() - 6, 4, '\x7f'); },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
