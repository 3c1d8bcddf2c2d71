/*
 * Checks the help page table that makeHelpPageTable builds for the standalone and plugin flavours.
 * The table holds 61 pages keyed 0 to 60, with exact texts for quoted pages and Linux MIDI routing
 * advice. Only ids 33 to 35 differ between flavours, and both flavours have the same placeholder
 * counts. The table keeps %product% and %instrument% unresolved. The process-wide helpPages copy
 * is rebuilt by buildHelpPageTable, and replaceHelpPlaceholders and resolveHelpPage resolve
 * placeholders only on copies, in a fixed order.
 */
#include "ui/help/HelpPageTable.h"

#include "core/ProductInfo.h"

#include <gtest/gtest.h>

namespace
{
constexpr auto standalone = HelpPageFlavour::standalone;
constexpr auto plugin = HelpPageFlavour::plugin;

// Counts every occurrence, including overlapping ones, by restarting the search one character past
// each hit. For example, "%" in "%product%" counts 2.
int countOf(const std::map<int, HelpPage>& table, const char* word, bool inTitles)
{
    int count = 0;
    for (const auto& [id, page] : table)
    {
        const auto& text = inTitles ? page.title : page.text;
        for (int at = text.indexOf(word); at >= 0; at = text.indexOf(at + 1, word))
            ++count;
    }
    return count;
}
} // namespace

// Iterating the map visits keys in ascending order, so the running counter proves the keys run 0
// to 60 without gaps. Each page's id must equal its key.
TEST(HelpPageTable, HoldsIdsZeroToSixtyEachUnderItsOwnKeyWithTitleAndText)
{
    for (auto flavour : {standalone, plugin})
    {
        const auto table = makeHelpPageTable(flavour);
        ASSERT_EQ(table.size(), 61u);
        int expected = 0;
        for (const auto& [key, page] : table)
        {
            EXPECT_EQ(key, expected++);
            EXPECT_EQ(page.id, key);
            EXPECT_TRUE(page.title.isNotEmpty()) << key;
            EXPECT_TRUE(page.text.isNotEmpty()) << key;
        }
    }
    // The end marker is one past the last id, equal to the table size.
    EXPECT_EQ(helpPageListEnd, 61);
}

TEST(HelpPageTable, DefaultPageAndCreatingLookupOfMissingIdGiveTheEndMarker)
{
    // A default HelpPage carries the end marker id and empty strings.
    const HelpPage made;
    EXPECT_EQ(made.id, 61);
    EXPECT_TRUE(made.title.isEmpty());
    EXPECT_TRUE(made.text.isEmpty());

    // The table is not const because map operator[] inserts a default page for a missing key.
    // Every missing key, including negative ones and ones far past the end, therefore reads back
    // with id 61.
    auto table = makeHelpPageTable(standalone);
    for (int missing : {61, 62, -1, 1000})
    {
        const HelpPage page = table[missing];
        EXPECT_EQ(page.id, 61) << missing;
        EXPECT_TRUE(page.title.isEmpty()) << missing;
        EXPECT_TRUE(page.text.isEmpty()) << missing;
    }
}

// The pages keep their texts but for plain typos, which are mended, and Windows-only advice, which gives way
// to what works on Linux.
TEST(HelpPageTable, QuotedPagesAreKeptExactlyButForMendedTypos)
{
    // Each case names a flavour, an id and the exact title and text expected for it, placeholders
    // included.
    struct Case
    {
        HelpPageFlavour flavour;
        int id;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {standalone, 3, "Plugin with Digital Audio Workstation",
         "The %product% VST plugin can output both MIDI and audio from its own hosted instrument."},
        {standalone, 6, "Audio Device",
         "Select your input device; the device your %instrument% is connected to and your output "
         "device; the device you want to output sound."},
        {standalone, 9, "Buffer size",
         "Select a buffer size of 128 or 256 at 44100 Hz or 48000 Hz for best results. Always use a "
         "multiple of 128. If you hear crackling your CPU, audio device or audio driver cannot "
         "handle the selected buffer size."},
        {standalone, 11, "Instance name", "Name of this plugin instance"},
        {standalone, 13, "Input channels", "The number of input channels sent this instance of the plugin."},
        {standalone, 15, "Presets",
         "Recognition presets allow you to create a setup that matches each of your "
         "%instrument%s."},
        {standalone, 16, "Pitch Prediction",
         "The pitch prediction levels are different ways in which the recognition interprets your "
         "%instrument% signal to give the best possible result. Higher values give lower latency. "
         "Level 3 is recommended."},
        {standalone, 17, "Sensitivity",
         "Defines how sensitive the recognition is to your %instrument%. Higher values allow more "
         "notes to be recognized."},
        {standalone, 19, "Pitch Sensitivity",
         "Pitch sensitivity lets you set up the sensitivity for each pitch of your "
         "%instrument%. Recommended for advanced users only."},
        {standalone, 20, "Tuning",
         "%product% supports any kind of tuning that is within a given pitch range. Here you select "
         "the lowest pitch that %product% should track. Note that lower pitches generally cause "
         "more latency."},
        {standalone, 23, "Visualisations",
         "Different visualisations of your %instrument% input. Waveform shows how the recognition "
         "interprets your %instrument% signal. Poly Tuner is a polyphonic tuner."},
        {standalone, 32, "Velocity Gain", "Controls MIDI output velocity"},
        {standalone, 33, "Output Route",
         "Select a MIDI Output route. To play another program, choose the ALSA \"Midi Through\" port "
         "here and as that program's MIDI input, or use JACK MIDI with a2jmidid, which bridges the "
         "ALSA ports to JACK."},
        {standalone, 34, "Not used", "Not used in application"},
        {standalone, 35, "Not used", "Not used in application"},
        {standalone, 36, "Velocity Curve",
         "%product% interprets the velocity with which the strings are picked but some instruments "
         "benefit from harder or softer velocity curves which can be set here."},
        {standalone, 8, "Sample Rate",
         "Use 44100 Hz or 48000 Hz if possible. 88200, 96000 and 192000 Hz work too, at a higher CPU "
         "load. At any other sample rate no notes are recognised."},
        {standalone, 44, "Output Settings",
         "To play another program with MIDI only, choose None as instrument and as effect, so that "
         "%product% makes no sound of its own, and choose the ALSA \"Midi Through\" port as MIDI "
         "Output route."},
        {standalone, 47, "Plugin Categories", "The plugins you add will be grouped by type here."},
        {standalone, 50, "User Interface",
         "Here you can inspect the user interface of your Notewright. It is automatically generated "
         "on the basis of the Notewright's script."},
        {standalone, 53, "Panic",
         "This will turn off all sounding notes and can come in handy when developing in case your "
         "Notewright produces more note-ons than note-offs."},
        {standalone, 58, "Notewright Selector",
         "This is a list of all available Notewrights. Selecting a script will show it in the editor "
         "and activate it."},
        {plugin, 20, "Tuning",
         "%product% supports any kind of tuning that is within a given pitch range. Here you select "
         "the lowest pitch that %product% should track. Note that lower pitches generally cause "
         "more latency."},
        {plugin, 33, "Not used", "Not used in plugin"},
        {plugin, 34, "MIDI Output", "Enable and disable sending MIDI output to the host/DAW."},
        {plugin, 35, "MIDI Output",
         "Enable and disable sending MIDI output to the host/DAW. V-MIDI opens a Virtual MIDI "
         "output device and sends MIDI to it while disabling direct MIDI Output from the plugin."},
    };
    // at() throws on a missing id, which fails the test rather than inserting a page.
    const auto standaloneTable = makeHelpPageTable(standalone);
    const auto pluginTable = makeHelpPageTable(plugin);
    for (const auto& c : cases)
    {
        const auto& page = (c.flavour == plugin ? pluginTable : standaloneTable).at(c.id);
        EXPECT_EQ(page.title, juce::String(c.title)) << c.id;
        EXPECT_EQ(page.text, juce::String(c.text)) << c.id;
    }
}

TEST(HelpPageTable, PartlyQuotedPagesKeepTheirQuotedLinesAndShape)
{
    const auto table = makeHelpPageTable(standalone);

    // Page 5 is one introductory paragraph and four numbered items, separated by blank lines. Each
    // "\n\n" becomes a single separator character so that addTokens splits on paragraphs only, and
    // the empty quote-character argument stops quotes from joining tokens.
    const auto& checklist = table.at(5).text;
    EXPECT_TRUE(checklist.startsWith(
        "If you experience problems with tracking quality please look through this checklist:\n\n"));
    juce::StringArray paragraphs;
    paragraphs.addTokens(checklist.replace("\n\n", "\x01"), "\x01", "");
    ASSERT_EQ(paragraphs.size(), 5);
    for (int item = 1; item <= 4; ++item)
        EXPECT_TRUE(paragraphs[item].startsWith(juce::String(item) + ". ")) << paragraphs[item];

    juce::StringArray options;
    // Page 49 is four single-line options, each written as "name - description".
    options.addLines(table.at(49).text);
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options[0], "Clear - Remove all instruments and effects from the list.");
    EXPECT_TRUE(options[1].startsWith("Scan - "));
    EXPECT_TRUE(options[2].startsWith("Manage Folders - "));
    EXPECT_EQ(options[3], "Add File - Add a single plugin.");

    // The trailing space after the final full stop is kept as it is.
    EXPECT_TRUE(table.at(60).text.endsWith(". "));

    // Sending MIDI to another program: what Linux offers, not Windows-only drivers.
    for (int route : {2, 4, 33})
    {
        const auto& text = table.at(route).text;
        EXPECT_TRUE(text.contains("\"Midi Through\"") && text.contains("a2jmidid")) << text;
        EXPECT_FALSE(text.containsIgnoreCase("loopMIDI") || text.containsIgnoreCase("loopBe")) << text;
    }
    EXPECT_EQ(table.at(4).title, "Standalone with Another Program");
    EXPECT_TRUE(table.at(4).text.contains("JACK MIDI")) << table.at(4).text;

    // No page speaks of a program of another system, of a button the program lacks, or of resampling,
    // which the program never does.
    for (const auto& [id, page] : table)
        for (const char* word : {"GarageBand", "Shortcut button", "resampl", "Khz"})
            EXPECT_FALSE(page.title.contains(word) || page.text.contains(word)) << id << ": " << word;

    // The pickup to play on has one name on every page.
    for (const auto& [id, page] : table)
        EXPECT_FALSE(page.text.contains("backmost pickup")) << id;
    EXPECT_TRUE(table.at(0).text.contains("bridge pickup")) << table.at(0).text;
    EXPECT_TRUE(table.at(5).text.contains("bridge pickup")) << table.at(5).text;

    // Each of these pages has exactly one blank-line break: the first and last "\n\n" coincide,
    // and the text does not start with one.
    for (int twoParagraphs : {0, 1, 2, 4, 26})
    {
        const auto& text = table.at(twoParagraphs).text;
        EXPECT_EQ(text.indexOf("\n\n"), text.lastIndexOf("\n\n")) << twoParagraphs;
        EXPECT_GT(text.indexOf("\n\n"), 0) << twoParagraphs;
    }
}

TEST(HelpPageTable, SharedTitlesAndFlavoursDifferOnlyInTheMidiOutputPages)
{
    const auto standaloneTable = makeHelpPageTable(standalone);
    // These id pairs share a title in the standalone table.
    for (auto [a, b] : {std::pair{19, 46}, {21, 53}, {38, 42}, {40, 43}})
        EXPECT_EQ(standaloneTable.at(a).title, standaloneTable.at(b).title) << a << " " << b;

    const auto pluginTable = makeHelpPageTable(plugin);
    // Pages must match in both title and text across flavours exactly when the id lies outside 33
    // to 35.
    for (int id = 0; id < 61; ++id)
    {
        const bool same = standaloneTable.at(id).title == pluginTable.at(id).title &&
                          standaloneTable.at(id).text == pluginTable.at(id).text;
        EXPECT_EQ(same, id < 33 || id > 35) << id;
    }
}

TEST(HelpPageTable, PlaceholderCountsAreTheSameInBothFlavours)
{
    for (auto flavour : {standalone, plugin})
    {
        const auto table = makeHelpPageTable(flavour);
        // Both flavours hold 17 of each lower-case placeholder. No page uses the capitalised
        // %Instrument%, and no title contains a "%" at all.
        EXPECT_EQ(countOf(table, "%product%", false), 17);
        EXPECT_EQ(countOf(table, "%instrument%", false), 17);
        EXPECT_EQ(countOf(table, "%Instrument%", false), 0);
        EXPECT_EQ(countOf(table, "%", true), 0);
    }
}

TEST(HelpPageTable, ProcessWideTableFollowsTheChosenFlavour)
{
    // The process-wide table is already filled before this test builds it.
    EXPECT_EQ(helpPages().size(), 61u);
    buildHelpPageTable(plugin);
    EXPECT_EQ(helpPages().at(33).text, "Not used in plugin");
    // With no argument, buildHelpPageTable builds the standalone flavour, as the standalone title
    // of id 33 shows. That also leaves the process-wide table standalone for later tests.
    buildHelpPageTable();
    EXPECT_EQ(helpPages().at(33).title, "Output Route");
    EXPECT_EQ(helpPages().size(), 61u);
}

// %product% is replaced first, then %instrument% with the instrument in lower case, then
// %Instrument% with the instrument as given. Matching is literal and case-sensitive. For example,
// "your %instrument%s" with "Bass" gives "your basss", and "%%product%%" keeps its outer percent
// signs.
TEST(HelpPlaceholders, ReplacesLiterallyCaseSensitivelyAndInTableOrder)
{
    struct Case
    {
        const char* text;
        const char* product;
        const char* instrument;
        const char* expected;
    };
    const Case cases[] = {
        {"No placeholders here.", "Tonverra", "Guitar", "No placeholders here."},
        {"", "Tonverra", "Guitar", ""},
        {"%product% and %product%", "Tonverra", "Guitar", "Tonverra and Tonverra"},
        {"your %instrument%s and %instrument%", "Grumbell", "Bass", "your basss and bass"},
        {"%Instrument% Settings", "Tonverra", "Guitar", "Guitar Settings"},
        {"%instrument%/%Instrument%", "Tonverra", "UNDEFINED INSTRUMENT",
         "undefined instrument/UNDEFINED INSTRUMENT"},
        {"%Product% %INSTRUMENT% %product %instrument", "Tonverra", "Guitar",
         "%Product% %INSTRUMENT% %product %instrument"},
        {"%%product%%", "Tonverra", "Guitar", "%Tonverra%"},
        // The product name is placed first, so placeholders inside it are replaced after it...
        {"%product%", "%instrument% %Instrument%", "Violin", "violin Violin"},
        // ...while the instrument word comes later and is left as it is.
        {"%instrument%", "Arcolet", "%product%", "%product%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceHelpPlaceholders(c.text, c.product, c.instrument), juce::String(c.expected))
            << c.text;
}

// Rebuilds the standalone table so that page 20 holds its placeholder text.
TEST(HelpPlaceholders, ResolvedPageKeepsItsIdAndLeavesTheTableUnchanged)
{
    buildHelpPageTable();
    // The same name given as product and instrument shows the order: only %product% keeps the
    // name's case.
    const auto shown = resolveHelpPage(helpPages().at(20), "Skelvane", "Skelvane");
    EXPECT_EQ(shown.id, 20);
    EXPECT_EQ(shown.title, "Tuning");
    EXPECT_TRUE(shown.text.startsWith("Skelvane supports any kind of tuning"));
    EXPECT_TRUE(shown.text.contains("lowest pitch that Skelvane should track"));
    EXPECT_TRUE(helpPages().at(20).text.startsWith("%product% supports"));

    const auto presets = resolveHelpPage(helpPages().at(15), "Tonverra", "Guitar");
    EXPECT_TRUE(presets.text.endsWith("each of your guitars."));

    // Every standalone page resolves to text without a "%", so the table holds no placeholder
    // other than the handled ones.
    for (const auto& [id, page] : helpPages())
    {
        const auto resolved = resolveHelpPage(page, "Tonverra", "Guitar");
        EXPECT_FALSE(resolved.text.contains("%")) << id;
    }
}

TEST(HelpPlaceholders, ShownPagesNameTheRunningEdition)
{
    // Each case gives a product kind and the expected start of page 20 and end of page 15.
    struct Case
    {
        int kind;
        const char* tuning;
        const char* presets;
    };
    // Kind 10 names a guitar and kind 20 a bass. Kind 100 uses its own product name, lower-cased,
    // as the instrument. Kind 7 keeps kind 10's product name but resolves the instrument to
    // "undefined instrument".
    const Case cases[] = {
        {10, "Tonverra supports", "each of your guitars."},
        {20, "Grumbell supports", "each of your basss."},
        {100, "Skelvane supports", "each of your skelvanes."},
        {7, "Tonverra supports", "each of your undefined instruments."},
    };
    const auto table = makeHelpPageTable(standalone);
    for (const auto& c : cases)
    {
        setProductInfo(c.kind, "1.0", "Standalone");
        // With no names passed, resolveHelpPage takes the product and instrument from the product
        // info set just above.
        EXPECT_TRUE(resolveHelpPage(table.at(20)).text.startsWith(c.tuning)) << c.kind;
        EXPECT_TRUE(resolveHelpPage(table.at(15)).text.endsWith(c.presets)) << c.kind;
    }
    // Restores kind 10, which the overlay tests also set in their SetUp.
    setProductInfo(10, "1.0", "Standalone");
}
