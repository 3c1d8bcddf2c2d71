// The plug-in library under a host that renders a song as fast as it can right after loading it, as an
// export does, whether it says it renders offline or answers nothing (as some hosts do while exporting):
// what the host set before a block is in effect in that block, however slowly the plug-in's own loop runs,
// and the plug-in's own instrument sounds from the first block, so two renders of a song are the same. A
// real-time host's blocks never wait, neither for the loop nor for the instrument.

#include "PluginHome.h"
#include "TestPaths.h"
#include "RawHost.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
constexpr int pitchShift = 5;
constexpr int blockSize = 256;

float normalisedShift(int semitones)
{
    return (float)(semitones + 24) / 48.0f;
}

// Slows the plug-in's own loop, for the instances made while it lives, by a pause after each pass.
class SlowedLoop
{
public:
    explicit SlowedLoop(int pauseMs)
    {
        if (pauseMs > 0)
            setenv("TONVERRA_LOOP_PAUSE_MS", std::to_string(pauseMs).c_str(), 1);
    }
    ~SlowedLoop() { unsetenv("TONVERRA_LOOP_PAUSE_MS"); }
};

// The all-notes-off of each block, counted per channel.
using AllNotesOff = std::vector<std::map<int, int>>;

AllNotesOff allNotesOffOf(const std::vector<std::vector<RawHost::SentEvent>>& blocks)
{
    AllNotesOff found;
    for (const auto& block : blocks)
    {
        found.emplace_back();
        for (const auto& event : block)
            if (event.message.isControllerOfType(123))
                ++found.back()[event.message.getChannel()];
    }
    return found;
}

// A song of silent blocks with the pitch shift automated at some of them, rendered offline once the
// instance has settled; each change ends the notes of every channel once, in its own block.
AllNotesOff renderSong(const std::map<int, int>& shiftAtBlock, int blocks)
{
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    if (!host.isOpen())
        return {};
    host.setProcessLevel(kVstProcessLevelOffline);
    host.start(44100.0f, blockSize);
    const std::vector<float> silence((size_t)blockSize, 0.0f);
    AllNotesOff rendered;
    onOtherThread(
        [&]
        {
            for (int i = 0; i < 4; ++i)
                host.process(silence.data(), blockSize);
            host.takeMidi();
            for (int block = 0; block < blocks; ++block)
            {
                if (const auto change = shiftAtBlock.find(block); change != shiftAtBlock.end())
                    host.setParameter(pitchShift, normalisedShift(change->second));
                host.process(silence.data(), blockSize);
            }
            rendered = allNotesOffOf(host.takeMidi());
        });
    return rendered;
}

const struct
{
    const char* loop;
    int pauseMs;
} loopPaces[] = {{"the loop at its own pace", 0}, {"the loop slowed", 300}};

TEST(PluginRenderingOffline, AValueSetBeforeABlockIsInEffectInThatBlock)
{
    // Changes in the first block, in two blocks in a row, and after a long stretch without any.
    const std::map<int, int> shiftAtBlock{{0, 12}, {5, -7}, {6, 3}, {20, 0}};
    constexpr int blocks = 24;
    std::map<int, int> everyChannelOnce;
    for (int channel = 1; channel <= 16; ++channel)
        everyChannelOnce[channel] = 1;

    for (const auto& pace : loopPaces)
    {
        SCOPED_TRACE(pace.loop);
        PluginHome home;
        const SlowedLoop slowed(pace.pauseMs);
        for (int render = 0; render < 2; ++render)
        {
            SCOPED_TRACE("render " + std::to_string(render + 1));
            const auto rendered = renderSong(shiftAtBlock, blocks);
            ASSERT_EQ(rendered.size(), (size_t)blocks);
            for (int block = 0; block < blocks; ++block)
            {
                const auto expected = shiftAtBlock.count(block) > 0 ? everyChannelOnce : std::map<int, int>{};
                EXPECT_EQ(rendered[(size_t)block], expected) << "block " << block;
            }
        }
    }
}

// The waits a block takes on the processing thread, with a pitch shift set just before it or not.
long waitsOfBlock(RawHost& host, bool valueSetBefore, int semitones)
{
    const std::vector<float> silence((size_t)blockSize, 0.0f);
    long waits = 0;
    onOtherThread(
        [&]
        {
            host.process(silence.data(), blockSize); // a processing thread from here on
            if (valueSetBefore)
                host.setParameter(pitchShift, normalisedShift(semitones));
            const LockCounter counter;
            host.process(silence.data(), blockSize);
            waits = counter.getCount();
        });
    return waits;
}

TEST(PluginRenderingOffline, OnlyABlockOfAHostRenderingOfflineWaitsForTheLoop)
{
    if (!LockCounter::isAvailable())
        GTEST_SKIP() << "no lock counter in this build";
    // The loop makes no pass while the test runs: a block that waited for it would wait in vain.
    const SlowedLoop stopped(10 * 60 * 1000);
    const struct
    {
        VstInt32 level;
        bool waits;
    } cases[] = {{kVstProcessLevelRealtime, false},
                 {kVstProcessLevelUnknown, false},
                 {kVstProcessLevelPrefetch, false},
                 {kVstProcessLevelOffline, true}};
    int semitones = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE("process level " + std::to_string(c.level));
        PluginHome home;
        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        host.setProcessLevel(c.level);
        host.start(44100.0f, blockSize);
        const long withoutValue = waitsOfBlock(host, false, 0);
        EXPECT_EQ(waitsOfBlock(host, false, 0), withoutValue) << "the count of a block is not its own";
        const long withValue = waitsOfBlock(host, true, semitones++);
        if (c.waits)
            EXPECT_GT(withValue, withoutValue);
        else
            EXPECT_EQ(withValue, withoutValue);
    }
}

// Songs of silent guitar and the host's notes, each block's first sample a note's start: what the
// plug-in's own instrument (the Test Piano, as a new instance has it) plays of them, block by block.
using Notes = std::vector<std::pair<int, juce::MidiMessage>>;

Notes noteAt(int note)
{
    return {{0, juce::MidiMessage::noteOn(1, note, (juce::uint8)100)}};
}

double energyOf(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float s : samples)
        sum += (double)s * s;
    return sum;
}

// The process levels a host answers: real time, nothing (some hosts while they export), offline.
const VstInt32 processLevels[] = {kVstProcessLevelRealtime, kVstProcessLevelUnknown, kVstProcessLevelOffline};

struct Rendered
{
    std::vector<std::vector<float>> audio;
    std::vector<long> waits; // of each block, when the lock counter is there
};

// An instance made, started and played at once, as an export that loads its project and renders it.
Rendered renderAtOnce(VstInt32 level, const std::vector<Notes>& song)
{
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    if (!host.isOpen())
        return {};
    host.setProcessLevel(level);
    host.start(44100.0f, blockSize);
    const std::vector<float> silence((size_t)blockSize, 0.0f);
    Rendered rendered;
    onOtherThread(
        [&]
        {
            for (const auto& notes : song)
            {
                std::optional<LockCounter> counter;
                if (LockCounter::isAvailable())
                    counter.emplace();
                host.process(silence.data(), blockSize, notes);
                rendered.waits.push_back(counter ? counter->getCount() : 0);
                rendered.audio.push_back(host.left);
            }
        });
    return rendered;
}

TEST(PluginRenderingAtOnce, ARenderRightAfterLoadingSoundsFromItsFirstNoteAndTwiceTheSame)
{
    // A note as the song begins, others later, each heard for a while. (The first block carries the
    // all-notes-off of the plug-in's start.)
    std::vector<Notes> song(200);
    song[1] = noteAt(60);
    song[87] = noteAt(67);
    for (const auto level : processLevels)
    {
        SCOPED_TRACE("process level " + std::to_string(level));
        PluginHome home;
        const auto first = renderAtOnce(level, song);
        ASSERT_EQ(first.audio.size(), song.size());
        EXPECT_GT(energyOf(first.audio[1]), 0.0) << "the first note's first block";
        EXPECT_GT(energyOf(first.audio[2]), 0.0) << "the first note's second block";
        if (level != kVstProcessLevelOffline && LockCounter::isAvailable())
            EXPECT_EQ(first.waits[1], first.waits[87]) << "the first note's block waits for nothing";

        // A new instance decodes the bank again: the second render starts as soon after loading.
        const auto second = renderAtOnce(level, song);
        ASSERT_EQ(second.audio.size(), song.size());
        for (size_t block = 0; block < song.size(); ++block)
            ASSERT_EQ(first.audio[block], second.audio[block]) << "block " << block;
    }
}
} // namespace

#endif
