// The song-file reader takes untrusted bytes. These tests replay a fixed corpus of inputs derived from the
// seed songs by deterministic mutations: every input must be read without a crash or a hang, a song that is
// accepted must be a complete song, and what the writer makes of it must read back the same.

#include "SongFileBytes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace songtest;

namespace
{
// xorshift64*: the same sequence on every machine.
struct Sequence
{
    uint64_t state;

    uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    size_t below(size_t n) { return n == 0 ? 0 : (size_t)(next() % n); }
};

std::vector<std::vector<uint8_t>> seedFiles()
{
    std::vector<std::vector<uint8_t>> seeds;
    const juce::File folder(juce::String(TN_SOURCE_DIR) + "/tests/engine/score/songfile-seeds");
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.ttab"))
    {
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        const auto* bytes = static_cast<const uint8_t*>(data.getData());
        seeds.emplace_back(bytes, bytes + data.getSize());
    }
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

void mutate(std::vector<uint8_t>& data, Sequence& random, const std::vector<std::vector<uint8_t>>& seeds)
{
    static const uint8_t interestingBytes[] = {0, 1, 2, 7, 8, 16, 18, 26, 29, 31, 32, 36, 43, 127, 128, 255};
    static const int interestingInts[] = {0, -1, 1, 255, 256, 0x7fffffff, (int)0x80000000, 100000};

    const size_t count = 1 + random.below(4);
    for (size_t m = 0; m < count; ++m)
    {
        const size_t at = random.below(data.size() + 1);
        switch (random.below(7))
        {
        case 0:
            if (at < data.size())
                data[at] ^= (uint8_t)(1u << random.below(8));
            break;
        case 1:
            if (at < data.size())
                data[at] = interestingBytes[random.below(sizeof(interestingBytes))];
            break;
        case 2:
        {
            const int value = interestingInts[random.below(sizeof(interestingInts) / sizeof(int))];
            for (size_t i = 0; i < 4 && at + i < data.size(); ++i)
                data[at + i] = (uint8_t)((uint32_t)value >> (8 * i));
            break;
        }
        case 3:
        {
            const size_t n = 1 + random.below(8);
            for (size_t i = 0; i < n; ++i)
                data.insert(data.begin() + (long)at,
                            interestingBytes[random.below(sizeof(interestingBytes))]);
            break;
        }
        case 4:
            if (at < data.size())
                data.erase(data.begin() + (long)at,
                           data.begin() + (long)std::min(data.size(), at + 1 + random.below(16)));
            break;
        case 5:
            data.resize(at);
            break;
        default:
        {
            // Splice in a piece of another seed.
            const auto& other = seeds[random.below(seeds.size())];
            const size_t from = random.below(other.size());
            const size_t n = std::min(other.size() - from, 1 + random.below(64));
            data.insert(data.begin() + (long)at, other.begin() + (long)from,
                        other.begin() + (long)(from + n));
            break;
        }
        }
    }
}

// What a reader may hand out: a complete song whose chords are in time order under tunings it can hold.
void expectWellFormed(const Song& song, const std::string& what)
{
    ASSERT_GT(song.getNumTracks(), 0) << what;
    EXPECT_TRUE(song.firstText.isNotEmpty()) << what;
    EXPECT_TRUE(song.secondText.isNotEmpty()) << what;
    for (int t = 0; t < song.getNumTracks(); ++t)
    {
        const auto& track = *song.getTrack(t);
        EXPECT_EQ(track.song, &song) << what;
        EXPECT_LE(track.tuning.stringCount, Tuning::maxStrings) << what;
        for (int c = 1; c < track.getNumChords(); ++c)
            ASSERT_LE(track.getChord(c - 1)->time, track.getChord(c)->time) << what;
    }
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 400; ++i)
        text += juce::String::toHexString(bytes[i]).paddedLeft('0', 2).toStdString() + " ";
    return text;
}

std::vector<uint8_t> rewrite(const Song& song)
{
    bool ok = false;
    auto bytes = writtenBody(song, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

void replay(const std::vector<uint8_t>& input, const std::string& what)
{
    (void)readSongBytes(input, true);
    const auto song = readSongBytes(input);
    if (song == nullptr)
        return;

    expectWellFormed(*song, what);

    // Writing settles what the file may say in more than one way; from then on a song reads back and
    // writes out the same bytes.
    const auto first = readSongBytes(rewrite(*song));
    ASSERT_NE(first, nullptr) << what << ": the writer made a file the reader refuses from " << hex(input);
    const auto settled = rewrite(*first);
    const auto second = readSongBytes(settled);
    ASSERT_NE(second, nullptr) << what;
    EXPECT_EQ(rewrite(*second), settled) << what;
}
} // namespace

TEST(SongFileCorpus, SeedsAreSongs)
{
    const auto seeds = seedFiles();
    ASSERT_GE(seeds.size(), 4u) << "the seed folder is missing";
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const auto song = readSongBytes(seeds[i]);
        ASSERT_NE(song, nullptr) << "seed " << i;
        replay(seeds[i], "seed " + std::to_string(i));
    }
}

TEST(SongFileCorpus, MutatedSeedsAreReadSafely)
{
    auto seeds = seedFiles();
    seeds.push_back(minimalSongFile().data);
    seeds.push_back(writtenBody(*richSong()));

    Sequence random{0x9e3779b97f4a7c15ull};
    int accepted = 0;
    for (size_t s = 0; s < seeds.size(); ++s)
    {
        for (int round = 0; round < 2000; ++round)
        {
            auto input = seeds[s];
            mutate(input, random, seeds);
            const auto what = "seed " + std::to_string(s) + ", round " + std::to_string(round);
            replay(input, what);
            if (::testing::Test::HasFatalFailure())
                return;
            accepted += readSongBytes(input) != nullptr ? 1 : 0;
        }
    }

    // The corpus must reach past the header checks, or it tests nothing beyond them.
    EXPECT_GT(accepted, 1000);
}

TEST(SongFileCorpus, EveryPrefixOfASongIsReadSafely)
{
    const auto full = writtenBody(*richSong());
    for (size_t n = 0; n <= full.size(); ++n)
        replay(std::vector<uint8_t>(full.begin(), full.begin() + (long)n), "prefix " + std::to_string(n));
}
