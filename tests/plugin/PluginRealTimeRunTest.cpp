// The plug-in library through whole real-time runs, several at once as a host runs several tracks:
// strummed guitar chords and the host's own chords go through every block, and no block after a run's
// first allocates, nor the first block after a resume.

#include "PluginHome.h"
#include "RawHost.h"
#include "support/TestPaths.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
constexpr int blockSize = 256;
constexpr double rate = 44100.0;

// Twelve seconds of guitars: single notes, then dense chords (two guitars strumming twelve strings at
// once) that change every third of a second, the old ones damped as the new ones ring.
std::vector<float> strummedSong()
{
    std::vector<float> audio((size_t)(rate * 12.0), 0.0f);
    const int chords[][12] = {{40, 45, 50, 55, 59, 64, 52, 57, 62, 67, 71, 76},
                              {43, 47, 50, 55, 59, 67, 55, 59, 62, 67, 71, 79},
                              {45, 52, 57, 60, 64, 69, 57, 64, 69, 72, 76, 81}};
    guitar_audio::addPluck(audio, rate, 0.1, 52, 0.3, 0.5);
    guitar_audio::addPluck(audio, rate, 0.6, 57, 0.3, 1.0);
    for (int i = 0; i < 32; ++i)
    {
        const double start = 1.2 + 0.33 * i;
        for (int s = 0; s < 12; ++s)
            guitar_audio::addPluck(audio, rate, start + 0.002 * s, chords[i % 3][s], 0.06, start + 0.33);
    }
    return audio;
}

using Midi = std::vector<std::pair<int, juce::MidiMessage>>;

// The host's chords: eight notes struck together every forty blocks, let go twenty blocks later.
Midi hostChordAt(int block)
{
    Midi midi;
    if (block % 40 == 5 || block % 40 == 25)
        for (int n = 0; n < 8; ++n)
        {
            const int note = 48 + 3 * n + (block / 40) % 5;
            midi.emplace_back(n * 7, block % 40 == 5
                                         ? juce::MidiMessage::noteOn(1 + n % 4, note, (juce::uint8)90)
                                         : juce::MidiMessage::noteOff(1 + n % 4, note));
        }
    return midi;
}

struct RunAllocations
{
    long afterFirstBlock = 0; // over every block of the run but its first
    long firstAfterResume = 0;
    int blocksThatAllocated = 0;
};

// Blocks of the song, the host's chords among them: what every block but the first allocated.
void playSong(RawHost& host, const std::vector<float>& song, RunAllocations& counted)
{
    const int blocks = (int)(song.size() / blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        const long allocations =
            host.process(song.data() + (size_t)block * blockSize, blockSize, hostChordAt(block));
        if (block > 0 && allocations != 0)
        {
            counted.afterFirstBlock += allocations;
            ++counted.blocksThatAllocated;
        }
    }
}

TEST(PluginRealTimeRun, NoBlockAfterARunsFirstAllocatesWithManyRunsAtOnce)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    const auto song = strummedSong();
    PluginHome home;
    for (const VstInt32 level : {kVstProcessLevelRealtime, kVstProcessLevelUnknown})
    {
        SCOPED_TRACE("process level " + std::to_string(level));
        // Opened, started and stopped on this thread, as a host's interface thread does; each plays on a
        // processing thread of its own, all at once.
        constexpr int runsAtOnce = 6;
        std::vector<std::unique_ptr<RawHost>> hosts;
        for (int i = 0; i < runsAtOnce; ++i)
        {
            hosts.push_back(std::make_unique<RawHost>(pluginFile));
            ASSERT_TRUE(hosts.back()->isOpen());
            hosts.back()->setProcessLevel(level);
            hosts.back()->setParameter(2, 1.0f); // polyphonic recognition
            hosts.back()->getChunk();            // applies it
            hosts.back()->start((float)rate, blockSize);
        }
        std::vector<RunAllocations> runs(runsAtOnce);
        std::vector<std::thread> players;
        for (int i = 0; i < runsAtOnce; ++i)
            players.emplace_back([&, i] { playSong(*hosts[(size_t)i], song, runs[(size_t)i]); });
        for (auto& thread : players)
            thread.join();
        for (int i = 0; i < runsAtOnce; ++i)
        {
            auto& host = *hosts[(size_t)i];
            host.stop();
            host.start((float)rate, blockSize);
            onOtherThread(
                [&]
                { runs[(size_t)i].firstAfterResume = host.process(song.data(), blockSize, hostChordAt(5)); });
            host.stop();
        }
        for (int i = 0; i < runsAtOnce; ++i)
        {
            SCOPED_TRACE("run " + std::to_string(i + 1));
            EXPECT_EQ(runs[(size_t)i].afterFirstBlock, 0)
                << "in " << runs[(size_t)i].blocksThatAllocated << " blocks";
            EXPECT_EQ(runs[(size_t)i].firstAfterResume, 0);
        }
    }
}
} // namespace

#endif
