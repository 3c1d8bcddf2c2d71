// The plug-in library under a host that renders a song offline, calling blocks as fast as it can: what
// the host set before a block is in effect in that block, however slowly the plug-in's own loop runs, so
// two renders of a song are the same. A real-time host's blocks never wait for the loop.

#include "PluginHome.h"
#include "RawHost.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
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
} // namespace

#endif
