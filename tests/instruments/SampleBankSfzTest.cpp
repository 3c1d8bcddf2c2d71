/*
 * Tests how SampleBankSfz reads SFZ text and samples out of an in-memory zip, and how it picks the
 * sounds a track plays. readText stores the text as bank.sfz beside any sample entries and builds
 * the bank from the zip's root node. The ZipTree is destroyed when readText returns, so every
 * later assertion relies on the bank having read its text and samples during construction. Most
 * tests check only the first parsed sound through expectSound.
 */
#include "instruments/SampleBankSfz.h"

#include "SamplerFixtures.h"
#include "core/ZipArchive.h"
#include "engine/score/Track.h"

#include <gtest/gtest.h>

using namespace sampler_fixtures;

namespace
{
// A zip in memory opened as an archive tree; the root node is the bank's source.
struct ZipTree
{
    // The members are declared in dependency order, so they are built in that order and destroyed
    // in reverse: root goes first, then the stream it reads, then the bytes under that stream.
    explicit ZipTree(const std::map<juce::String, juce::MemoryBlock>& entries)
        : data(makeZip(entries)), stream(data, false),
          root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)))
    {
    }
    juce::MemoryBlock data;
    juce::MemoryInputStream stream;
    std::unique_ptr<ZipArchive> root;
};

SampleBankSfz::Ptr readText(const juce::String& sfz, std::map<juce::String, juce::MemoryBlock> samples = {})
{
    // This overwrites any sample entry that is also named bank.sfz.
    samples["bank.sfz"] = text(sfz);
    ZipTree tree(samples);
    return new SampleBankSfz(tree.root.get());
}

// Holds one sound's expected key range, root key and velocity range, in the order expectSound
// checks them.
struct Expected
{
    int low, high, root, lowVelocity, highVelocity;
};

void expectSound(const Sampler::Sound& s, const Expected& e, const juce::String& what)
{
    EXPECT_EQ(s.lowKey, e.low) << what;
    EXPECT_EQ(s.highKey, e.high) << what;
    EXPECT_EQ(s.rootKey, e.root) << what;
    EXPECT_EQ(s.lowVelocity, e.lowVelocity) << what;
    EXPECT_EQ(s.highVelocity, e.highVelocity) << what;
}
} // namespace

// Note names count C4 as 60, so the value is 12 times the octave plus 12 plus the pitch class: D#4
// is 48+12+3 = 63 and b7 is 84+12+11 = 107. Flats, octaves outside 2 to 7, trailing spaces and
// empty text give 0, while digits are read as a leading integer, so "  12x" gives 12.
TEST(SampleBankSfz, KeyValuesAreNumbersOrSharpNamesOfOctavesTwoToSeven)
{
    const std::pair<const char*, int> cases[] = {
        {"D#4", 63}, {"63", 63}, {"c4", 60}, {"c2", 36}, {"b7", 107}, {"a#3", 58},  {"db4", 0},
        {"c8", 0},   {"b1", 0},  {"c4 ", 0}, {"", 0},    {"-3", -3},  {"  12x", 12}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SampleBankSfz::parseKey(value), expected) << "'" << value << "'";
}

// Default regions span keys 0 to 0 with root 60 and velocities 1 to 127. A lone lokey or hivel
// also sets its partner, but a lone hikey or lovel does not. Repeated key opcodes behave like
// StereoSound::addKey: 60, 64, 62 give a 60 to 64 range rooted at 62.
TEST(SampleBankSfz, OpcodeRulesShapeTheRegions)
{
    struct Case
    {
        const char* sfz;
        Expected first;
    } cases[] = {
        {"<region>\nlokey=40", {40, 40, 60, 1, 127}},
        {"<region>\nlokey=40\nhikey=45", {40, 45, 60, 1, 127}},
        {"<region>\nhikey=45", {0, 45, 60, 1, 127}},
        {"<region>\nhivel=100", {0, 0, 60, 100, 100}},
        {"<region>\nlovel=20\nhivel=100", {0, 0, 60, 20, 100}},
        {"<region>\nhivel=100\nlovel=20", {0, 0, 60, 20, 100}},
        {"<region>\nlovel=0", {0, 0, 60, 1, 1}},
        {"<group>\nlovel=80\n<region>\nkey=50", {50, 50, 50, 80, 127}},
        {"<group>\nhivel=200\nlovel=-4\n<region>", {0, 0, 60, 1, 127}},
        {"<region>\npitch_keycenter=c3", {0, 0, 48, 1, 127}},
        {"<region>\nkey=60\nkey=64\nkey=62", {60, 64, 62, 1, 127}},
        // The first listed opcode in a line wins; the value is the rest of the line.
        {"<region>\nlokey=40 hikey=50", {40, 40, 60, 1, 127}},
        {"<region>\nhikey=50 lokey=40", {40, 40, 60, 1, 127}},
        {"<region> lokey=44", {44, 44, 60, 1, 127}},
        // Header tags on comment lines are not headers, but their opcodes count.
        {"<region>\n// <region> hikey=70", {0, 70, 60, 1, 127}},
        // Headers and opcode names are case-sensitive; unknown opcodes are ignored.
        {"<region>\nLOKEY=40\nampeg_release=1\nlokey=41", {41, 41, 60, 1, 127}},
        // Values outside MIDI's ranges are kept; such a region never answers a played note.
        {"<region>\nlokey=300\nhivel=999", {300, 300, 60, 999, 999}},
        {"<region>\nhikey=-5\nlovel=-20", {-5, -5, 60, 1, 1}},
        // Opcodes before any region are dropped.
        {"lokey=30\n<region>\nhikey=35", {0, 35, 60, 1, 127}},
    };
    for (const auto& c : cases)
    {
        auto bank = readText(c.sfz);
        // Asserting here stops the loop before sounds[0] is dereferenced on a bank that parsed no
        // region.
        ASSERT_GE(bank->sounds.size(), 1) << c.sfz;
        expectSound(*bank->sounds[0], c.first, c.sfz);
    }
}

// The second region ends only at the third <region>, so the second group's hivel=79 and lovel=0
// read in between apply to it, giving 1 to 79 instead of the first group's 80 to 127. CRLF line
// endings parse the same as LF.
TEST(SampleBankSfz, RegionsCloseWithTheGroupValuesCurrentThen)
{
    auto bank = readText("<group>\r\nlovel=80\r\n<region>\r\nkey=50\r\n<region>\r\nkey=52\r\n"
                         "<group>\r\nhivel=79\r\nlovel=0\r\n<region>\r\nkey=54");
    ASSERT_EQ(bank->sounds.size(), 3);
    expectSound(*bank->sounds[0], {50, 50, 50, 80, 127}, "first");
    expectSound(*bank->sounds[1], {52, 52, 52, 1, 79}, "closed under the second group");
    expectSound(*bank->sounds[2], {54, 54, 54, 1, 79}, "last");
}

// loopLength is end minus start plus one when end lies past start: 1999 - 1000 + 1 = 1000, and 10
// - 0 + 1 = 11. Equal ends or an unreadable end give 0. A length past int's range is capped at
// 2147483647, and tune accepts a leading plus.
TEST(SampleBankSfz, LoopsAndTune)
{
    struct Case
    {
        const char* sfz;
        int loopStart, loopLength, tune;
    } cases[] = {
        {"<region>\nloop_start=1000\nloop_end=1999\ntune=-12", 1000, 1000, -12},
        {"<region>\nloop_start=1000\nloop_end=1000", 1000, 0, 0},
        {"<region>\nloop_end=10", 0, 11, 0},
        {"<region>\nloop_start=50\nloop_end=abc\ntune=+7", 50, 0, 7},
        {"<region>\nloop_start=-5\nloop_end=2147483647", -5, 2147483647, 0}, // a length beyond int's range
    };
    for (const auto& c : cases)
    {
        auto bank = readText(c.sfz);
        ASSERT_EQ(bank->sounds.size(), 1);
        EXPECT_EQ(bank->sounds[0]->loopStart, c.loopStart) << c.sfz;
        EXPECT_EQ(bank->sounds[0]->loopLength, c.loopLength) << c.sfz;
        EXPECT_EQ(bank->sounds[0]->tune, c.tune) << c.sfz;
    }
}

// Each case still yields one sound even when its sample is missing or bad, and such a sound has
// zero frames.
TEST(SampleBankSfz, SamplesLoadWhereFoundAndBadOnesStaySilent)
{
    // Two channels of 20000 frames at 440 Hz feed every encoded sample, so a sample that loads in
    // full reports 20000 frames.
    const auto audio = tone(2, 20000, 440.0);
    const auto ogg = encodeOgg(audio);
    juce::MemoryBlock truncated(ogg.getData(), 200);
    const auto wav = encodeWav(audio);
    juce::MemoryBlock cutWav(wav.getData(), 1000); // its header still claims 20000 frames
    std::map<juce::String, juce::MemoryBlock> samples = {
        {"a.ogg", ogg},
        {"dir/b.wav", encodeWav(audio)},
        {"cut.ogg", truncated},
        {"cut.wav", cutWav},
        {"noise.wav", text("RIFF garbage that is no wave file")},
    };
    struct Case
    {
        const char* line;
        int expectedSamples;
    } cases[] = {
        {"sample=a.ogg", 20000},
        {"sample=A.OGG", 20000},
        {"sample=\\a.ogg", 20000},
        {"sample=dir/b.wav", 20000},
        {"sample=dir\\b.wav", 0},
        {"sample=a.ogg // main layer", 0},
        {"sample=missing.ogg", 0},
        {"sample=cut.ogg", -1},  // whatever decodes, never more than the file
                                 // holds
        {"sample=cut.wav", 250}, // at most the frames 1000 bytes of 16-bit stereo can hold
        {"sample=noise.wav", 0},
        {"sample=../a.ogg", 0},
    };
    for (const auto& c : cases)
    {
        auto bank = readText(juce::String("<region>\n") + c.line, samples);
        ASSERT_EQ(bank->sounds.size(), 1) << c.line;
        if (c.expectedSamples >= 0)
            EXPECT_EQ(bank->sounds[0]->getNumSamples(), c.expectedSamples) << c.line;
        else
            EXPECT_LE(bank->sounds[0]->getNumSamples(), 20000) << c.line;
    }
}

// A folder node yields its first child ending in .sfz in any case, ignoring other files and deeper
// folders, while a file node is read directly. A null node or an archive built from bytes that are
// no zip gives an empty bank.
TEST(SampleBankSfz, PicksTheNodeOrItsFirstSfzChild)
{
    std::map<juce::String, juce::MemoryBlock> entries = {{"readme.txt", text("<region>\nkey=1")},
                                                         {"inner/x.SFZ", text("<region>\nkey=70")}};
    {
        ZipTree tree(entries);
        SampleBankSfz rootBank(tree.root.get());
        EXPECT_EQ(rootBank.sounds.size(), 0); // the root has no SFZ child
        SampleBankSfz folderBank(tree.root->findChild("inner"));
        ASSERT_EQ(folderBank.sounds.size(), 1);
        EXPECT_EQ(folderBank.sounds[0]->rootKey, 70);
        SampleBankSfz fileBank(tree.root->findChild("inner/x.sfz"));
        EXPECT_EQ(fileBank.sounds.size(), 1);
    }
    SampleBankSfz none(nullptr);
    EXPECT_EQ(none.sounds.size(), 0);

    juce::MemoryBlock garbage("definitely not a zip", 20);
    juce::MemoryInputStream stream(garbage, false);
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));
    EXPECT_EQ(SampleBankSfz(root.get()).sounds.size(), 0);
}

// Notes 40 and 42 are at velocities 110 and 100, so both pick loud, which is listed once; soft's 1
// to 79 never matches them. Note 45 at velocity 60 picks high, the first sound covering it, so
// shadowed is never used.
TEST(SampleBankSfz, ExtractUsedSoundsSharesTheFirstMatchingSoundOnce)
{
    SampleBankSfz bank(nullptr);
    auto soft = makeSound(tone(2, 6000, 200.0), 40, 44);
    soft->lowVelocity = 1;
    soft->highVelocity = 79;
    auto loud = makeSound(tone(2, 6000, 300.0), 40, 44);
    loud->lowVelocity = 80;
    loud->highVelocity = 127;
    auto high = makeSound(tone(2, 6000, 400.0), 45, 50);
    auto shadowed = makeSound(tone(2, 6000, 500.0), 45, 50);
    for (auto& s : {soft, loud, high, shadowed})
        bank.sounds.add(s);

    Track track;
    auto chord = std::make_unique<TabChord>();
    chord->kind = Track::noteChord;
    for (auto [stringIndex, fret, velocity] : {std::tuple{0, 0, 100}, {0, 2, 110}, {1, 0, 60}, {2, 5, 100}})
    {
        auto* n = new TabNote();
        n->stringIndex = (uint8_t)stringIndex;
        n->fret = (uint8_t)fret;
        n->velocity = (uint8_t)velocity;
        chord->notes.add(n);
    }
    track.addChord(std::move(chord)); // notes 40, 42, 45 and 55 (which no sound covers)

    auto used = bank.extractUsedSounds(track);
    // Each result entry is the bank's own sound object, and the result carries a non-empty encoded
    // audio block.
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->sounds.size(), 2);
    EXPECT_EQ(used->sounds[0], loud.get());
    EXPECT_EQ(used->sounds[1], high.get());
    EXPECT_GT(used->audioBlock.getSize(), 0u);

    // A track with no chords yields no bank at all.
    EXPECT_EQ(bank.extractUsedSounds(Track()), nullptr);
}
