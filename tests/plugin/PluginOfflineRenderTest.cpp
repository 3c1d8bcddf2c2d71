// The plug-in library under a host that renders a song as fast as it can right after loading it, as an
// export does, whether it says it renders offline or answers nothing (as some hosts do while exporting):
// what the host set before a block is in effect in that block, however slowly the plug-in's own loop runs,
// and the plug-in's own instrument sounds from the first block, so two renders of a song are the same. No
// block waits, neither for the loop nor for the instrument, at any level.

#include "PluginHome.h"
#include "RawHost.h"
#include "platform/TaskOwnTime.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/LockCounter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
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

// A song of silent blocks with the pitch shift automated at some of them, rendered at once at a process
// level once the instance has settled; each change ends the notes of every channel once, in its own block.
AllNotesOff renderSong(VstInt32 level, const std::map<int, int>& shiftAtBlock, int blocks)
{
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    if (!host.isOpen())
        return {};
    host.setProcessLevel(level);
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

// The process levels a host answers: real time, nothing (some hosts while they export), offline.
const VstInt32 processLevels[] = {kVstProcessLevelRealtime, kVstProcessLevelUnknown, kVstProcessLevelOffline};

TEST(PluginRenderingAtOnce, AValueSetBeforeABlockIsInEffectInThatBlockAtEveryLevel)
{
    // Changes in the first block, in two blocks in a row, and after a long stretch without any.
    const std::map<int, int> shiftAtBlock{{0, 12}, {5, -7}, {6, 3}, {20, 0}};
    constexpr int blocks = 24;
    std::map<int, int> everyChannelOnce;
    for (int channel = 1; channel <= 16; ++channel)
        everyChannelOnce[channel] = 1;

    for (const auto level : processLevels)
        for (const auto& pace : loopPaces)
        {
            SCOPED_TRACE(std::string(pace.loop) + ", process level " + std::to_string(level));
            PluginHome home;
            const SlowedLoop slowed(pace.pauseMs);
            for (int render = 0; render < 2; ++render)
            {
                SCOPED_TRACE("render " + std::to_string(render + 1));
                const auto rendered = renderSong(level, shiftAtBlock, blocks);
                ASSERT_EQ(rendered.size(), (size_t)blocks);
                for (int block = 0; block < blocks; ++block)
                {
                    const auto expected =
                        shiftAtBlock.count(block) > 0 ? everyChannelOnce : std::map<int, int>{};
                    EXPECT_EQ(rendered[(size_t)block], expected) << "block " << block;
                }
            }
        }
}

// The waits a block takes on the processing thread with a value set just before it, waiting for the loop or
// (appliedFirst) applied already by a host call that reads the state: the same block with the same change.
// What the block allocated goes to allocations, where it can be counted.
long waitsOfBlock(RawHost& host, int parameter, float value, bool appliedFirst, long* allocations = nullptr)
{
    const std::vector<float> silence((size_t)blockSize, 0.0f);
    long waits = 0;
    onOtherThread(
        [&]
        {
            host.process(silence.data(), blockSize); // a processing thread from here on
            host.setParameter(parameter, value);
            if (appliedFirst)
                host.getChunk();
            const LockCounter counter;
            const long allocated = host.process(silence.data(), blockSize);
            waits = counter.getCount();
            if (allocations != nullptr)
                *allocations = allocated;
        });
    return waits;
}

TEST(PluginRenderingAtOnce, NoBlockWaitsForTheLoopOrAllocatesWhateverTheValueAndTheLevel)
{
    if (!LockCounter::isAvailable())
        GTEST_SKIP() << "no lock counter in this build";
    // The loop makes no pass while the test runs: a block that waited for it would wait in vain.
    const SlowedLoop stopped(10 * 60 * 1000);
    for (const auto level : processLevels)
        for (int parameter = 0; parameter < 10; ++parameter)
        {
            SCOPED_TRACE("process level " + std::to_string(level) + ", parameter " +
                         std::to_string(parameter));
            PluginHome home;
            RawHost host(pluginFile);
            ASSERT_TRUE(host.isOpen());
            host.setProcessLevel(level);
            host.start(44100.0f, blockSize);
            // Two changes of each kind, from the default: first applied before the block, then not.
            const long applied = waitsOfBlock(host, parameter, 0.3f, true);
            EXPECT_EQ(waitsOfBlock(host, parameter, 0.2f, true), applied)
                << "the count of a block is not its own";
            long allocations = -1;
            EXPECT_EQ(waitsOfBlock(host, parameter, 0.3f, false, &allocations), applied);
            if (allocations >= 0)
            {
                EXPECT_EQ(allocations, 0) << "the block that set the value allocated";
            }
        }
}

// What the plug-in sends on of a block of the host's MIDI, with a setting set right before that block while
// the loop makes no pass, or applied long before by a host call that reads the state, or not changed at
// all: the pitch wheel as the bend settings scale it, where a note let go under the pedal ends as the
// sustain has it.
TEST(PluginRenderingAtOnce, ASettingSetBeforeABlockShapesThatBlocksMidiAtEveryLevel)
{
    using HostMidi = std::vector<std::pair<int, juce::MidiMessage>>;
    const SlowedLoop stopped(10 * 60 * 1000);
    constexpr int pitchBends = 3, pitchBendRange = 4, sustain = 6;
    enum class Set
    {
        rightBefore,
        longBefore,
        never
    };
    const auto wheels = [](const std::vector<RawHost::SentEvent>& block)
    {
        std::vector<int> found;
        for (const auto& event : block)
            if (event.message.isPitchWheel())
                found.push_back(event.message.getPitchWheelValue());
        return found;
    };
    const auto noteOffs = [](const std::vector<RawHost::SentEvent>& block)
    {
        std::vector<int> found;
        for (const auto& event : block)
            if (event.message.isNoteOff())
                found.push_back(event.position);
        return found;
    };
    const HostMidi wheel{{0, juce::MidiMessage::pitchWheel(1, 8704)}};
    // A note let go at 10 while the pedal is down, which rises at 200.
    const HostMidi underThePedal{{0, juce::MidiMessage::controllerEvent(1, 64, 127)},
                                 {0, juce::MidiMessage::noteOn(1, 60, (juce::uint8)100)},
                                 {10, juce::MidiMessage::noteOff(1, 60)},
                                 {200, juce::MidiMessage::controllerEvent(1, 64, 0)}};
    // Bends are off in a new instance; the range is 2 semitones. The range is changed with bends on. The
    // sustain is the instrument's own: the stacking one holds the note until the pedal rises.
    const struct
    {
        const char* name;
        int parameter;
        float value;
        bool bendsOnFirst;
        const HostMidi& midi;
        std::vector<int> (*seen)(const std::vector<RawHost::SentEvent>&);
    } cases[] = {{"bends on", pitchBends, 1.0f, false, wheel, wheels},
                 {"a range of 6", pitchBendRange, 5.0f / 11.0f, true, wheel, wheels},
                 {"the stacking sustain", sustain, 0.5f, false, underThePedal, noteOffs}};
    for (const auto level : processLevels)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", process level " + std::to_string(level));
            PluginHome home;
            const auto seenOf = [&](Set set)
            {
                RawHost host(pluginFile);
                EXPECT_TRUE(host.isOpen());
                host.setProcessLevel(level);
                host.start(44100.0f, blockSize);
                if (c.bendsOnFirst)
                {
                    host.setParameter(pitchBends, 1.0f);
                    host.getChunk();
                }
                const std::vector<float> silence((size_t)blockSize, 0.0f);
                std::vector<int> seen;
                onOtherThread(
                    [&]
                    {
                        for (int i = 0; i < 3; ++i)
                            host.process(silence.data(), blockSize);
                        if (set != Set::never)
                            host.setParameter(c.parameter, c.value);
                        if (set == Set::longBefore)
                            host.getChunk();
                        host.takeMidi();
                        host.process(silence.data(), blockSize, c.midi);
                        for (const auto& block : host.takeMidi())
                            for (const int value : c.seen(block))
                                seen.push_back(value);
                    });
                return seen;
            };
            const auto rightBefore = seenOf(Set::rightBefore);
            EXPECT_EQ(rightBefore, seenOf(Set::longBefore));
            EXPECT_NE(rightBefore, seenOf(Set::never)) << "the setting changes nothing to be seen";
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

// What a host sets before a block: the pitch shift's semitones or the instrument's gain.
struct Automation
{
    int parameter;
    float value;
};

struct Rendered
{
    std::vector<std::vector<float>> audio;
    std::vector<std::vector<RawHost::SentEvent>> midi;
    std::vector<long> waits; // of each block, when the lock counter is there
};

// An instance made, started and played at once, as an export that loads its project and renders it.
Rendered renderAtOnce(VstInt32 level, const std::vector<Notes>& song,
                      const std::map<int, Automation>& automation = {})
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
            for (size_t block = 0; block < song.size(); ++block)
            {
                if (const auto change = automation.find((int)block); change != automation.end())
                    host.setParameter(change->second.parameter, change->second.value);
                std::optional<LockCounter> counter;
                if (LockCounter::isAvailable())
                    counter.emplace();
                host.process(silence.data(), blockSize, song[block]);
                rendered.waits.push_back(counter ? counter->getCount() : 0);
                rendered.audio.push_back(host.left);
            }
            rendered.midi = host.takeMidi();
        });
    return rendered;
}

// The note-ons of a block, in order, and whether all the notes were ended before the first of them.
std::vector<int> noteOnsIn(const std::vector<RawHost::SentEvent>& block)
{
    std::vector<int> notes;
    for (const auto& event : block)
        if (event.message.isNoteOn())
            notes.push_back(event.message.getNoteNumber());
    return notes;
}

int allNotesOffIn(const std::vector<RawHost::SentEvent>& block)
{
    int count = 0;
    for (const auto& event : block)
        count += event.message.isControllerOfType(123) ? 1 : 0;
    return count;
}

TEST(PluginRenderingAtOnce, ARenderRightAfterLoadingSoundsFromItsFirstNoteWithItsAutomationAndTwiceTheSame)
{
    constexpr int instrumentGain = 8;
    // A note as the song begins, others later; the pitch shift changes with a note in its block, the
    // instrument is made silent and loud again, each in its own block. (The first block carries the
    // all-notes-off of the plug-in's start.)
    std::vector<Notes> song(200);
    song[1] = noteAt(60);
    song[40] = noteAt(60);
    song[70] = noteAt(64);
    song[87] = noteAt(67);
    song[120] = noteAt(62);
    const std::map<int, Automation> automation{{40, {pitchShift, normalisedShift(12)}},
                                               {60, {instrumentGain, 0.0f}},
                                               {70, {instrumentGain, 0.5f}},
                                               {120, {pitchShift, normalisedShift(-5)}}};
    for (const auto level : processLevels)
        for (const auto& pace : loopPaces)
        {
            SCOPED_TRACE(std::string(pace.loop) + ", process level " + std::to_string(level));
            PluginHome home;
            const SlowedLoop slowed(pace.pauseMs);
            const auto first = renderAtOnce(level, song, automation);
            ASSERT_EQ(first.audio.size(), song.size());
            ASSERT_EQ(first.midi.size(), song.size());
            EXPECT_GT(energyOf(first.audio[1]), 0.0) << "the first note's first block";
            EXPECT_GT(energyOf(first.audio[2]), 0.0) << "the first note's second block";
            // The shift's block ends the old notes first, then plays its note shifted.
            EXPECT_EQ(allNotesOffIn(first.midi[40]), 16);
            EXPECT_EQ(noteOnsIn(first.midi[40]), std::vector<int>{72});
            EXPECT_EQ(noteOnsIn(first.midi[120]), std::vector<int>{57});
            EXPECT_GT(energyOf(first.audio[59]), 0.0);
            EXPECT_EQ(energyOf(first.audio[60]), 0.0) << "the instrument made silent";
            EXPECT_GT(energyOf(first.audio[70]), 0.0) << "the instrument loud again";
            if (level != kVstProcessLevelOffline && LockCounter::isAvailable())
            {
                EXPECT_EQ(first.waits[1], first.waits[87]) << "the first note's block waits for nothing";
            }

            // A new instance decodes the bank again: the second render starts as soon after loading.
            const auto second = renderAtOnce(level, song, automation);
            ASSERT_EQ(second.audio.size(), song.size());
            for (size_t block = 0; block < song.size(); ++block)
                ASSERT_EQ(first.audio[block], second.audio[block]) << "block " << block;
        }
}

// A host that inserts the plug-in or loads a project waits for the new instance's resume or restore, its
// window frozen meanwhile; some hosts call them from their processing thread. Both return at once for an
// instance that is the only one in its process, and a render started right after them sounds from its
// first note. The bound is far above what either takes, even with sanitizers; it counts the calling
// thread's own time, without its waits for a processor, so that a busy machine's load does not count as
// the plug-in's.
TEST(PluginRenderingAtOnce, ANewInstanceResumesAndRestoresAtOnceAndSoundsFromItsFirstNote)
{
    constexpr std::int64_t boundMs = 500;
    PluginHome home;
    juce::MemoryBlock saved;
    {
        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        saved = host.getChunk();
    }
    ASSERT_FALSE(saved.isEmpty());
    for (const bool restore : {false, true})
    {
        SCOPED_TRACE(restore ? "a project loaded" : "inserted");
        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        host.setProcessLevel(kVstProcessLevelUnknown);
        if (restore)
        {
            TaskOwnTime restoring(gettid());
            EXPECT_EQ(host.setChunk(saved), 1);
            EXPECT_LT(restoring.elapsedMs(), boundMs) << "the restore";
        }
        TaskOwnTime resuming(gettid());
        host.start(44100.0f, blockSize);
        EXPECT_LT(resuming.elapsedMs(), boundMs) << "the resume";
        const std::vector<float> silence((size_t)blockSize, 0.0f);
        double energy = 0.0;
        onOtherThread(
            [&]
            {
                host.process(silence.data(), blockSize, noteAt(60));
                energy = energyOf(host.left);
            });
        EXPECT_GT(energy, 0.0) << "the first note's first block";
    }
}

// A real-time host sends a pitch shift and a note for the same block, at small and large blocks (which the
// plug-in plays in pieces): the note sounds shifted and goes on sounding once the loop has applied the
// change; the old notes end before it. Against a run in which the shift was set long before.
TEST(PluginRenderingAtOnce, ANoteInTheBlockOfAPitchShiftSoundsShiftedAndIsNotCut)
{
    for (const auto level : {kVstProcessLevelRealtime, kVstProcessLevelUnknown})
        for (const int size : {256, 4096})
        {
            SCOPED_TRACE("process level " + std::to_string(level) + ", blocks of " + std::to_string(size));
            PluginHome home;
            const std::vector<float> silence((size_t)size, 0.0f);
            // The energy of the note's block and the blocks after it, and the MIDI they sent.
            auto play = [&](bool shiftWithTheNote, std::vector<std::vector<RawHost::SentEvent>>& midi)
            {
                RawHost host(pluginFile);
                EXPECT_TRUE(host.isOpen());
                host.setProcessLevel(level);
                host.start(44100.0f, size);
                double energy = 0.0;
                if (!shiftWithTheNote)
                {
                    host.setParameter(pitchShift, normalisedShift(2));
                    host.getChunk(); // applies what waits
                }
                onOtherThread(
                    [&]
                    {
                        for (int i = 0; i < 3; ++i)
                            host.process(silence.data(), size);
                        host.takeMidi();
                        if (shiftWithTheNote)
                            host.setParameter(pitchShift, normalisedShift(2));
                        host.process(silence.data(), size, noteAt(60));
                        energy += energyOf(host.left);
                    });
                host.getChunk(); // the loop has applied the change by now
                onOtherThread(
                    [&]
                    {
                        for (int i = 0; i < 8192 / size; ++i)
                        {
                            host.process(silence.data(), size);
                            energy += energyOf(host.left);
                        }
                    });
                midi = host.takeMidi();
                return energy;
            };
            std::vector<std::vector<RawHost::SentEvent>> changed, unchanged;
            const double withChange = play(true, changed);
            const double withoutChange = play(false, unchanged);
            ASSERT_FALSE(changed.empty());
            EXPECT_EQ(noteOnsIn(changed[0]), std::vector<int>{62});
            EXPECT_EQ(allNotesOffIn(changed[0]), 16);
            ASSERT_FALSE(changed[0].empty());
            EXPECT_TRUE(changed[0].back().message.isNoteOn()) << "the old notes end before the new one";
            for (size_t block = 1; block < changed.size(); ++block)
                EXPECT_EQ(allNotesOffIn(changed[block]), 0) << "block " << block << " after the change";
            EXPECT_GT(withoutChange, 0.0);
            EXPECT_GT(withChange, 0.5 * withoutChange);
        }
}
// A guitar song that a host starts after running the plug-in for a while, as a DAW runs its plug-ins
// before an export starts the song, for a time that differs from export to export: the notes the
// plug-in plays, at their samples of the song, and what its own instrument sounds of them.
struct StartedSong
{
    std::vector<int> noteOns;
    std::vector<float> audio;
};

// The pitch shift automated in steps: semitones from a sample of the song on. A host that places its
// automation exactly ends a block at each step, so that a step lies on the same sample however the host
// lays the rest.
using ShiftSteps = std::map<int, int>;

// The song's first block may be shorter than the rest: a host that starts its song in the middle of its
// cycle plays the cycle's rest first (Ardour's exports start with 256 or 272 samples, then 1024 each). The
// host runs the plug-in stopped before, or playing its song from playedFrom and then moving to its start
// (a user who jumps back, a loop), without stopping. The song plays at rate, its pitch shift in shifts.
StartedSong playSongAfter(int samplesBefore, const std::vector<float>& guitar, int firstSongBlock = 1024,
                          double playedFrom = -1.0, float rate = 44100.0f, const ShiftSteps& shifts = {})
{
    constexpr int songBlock = 1024;
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    StartedSong song;
    if (!host.isOpen())
        return song;
    host.setProcessLevel(kVstProcessLevelUnknown);
    host.start(rate, songBlock);
    host.setTransport(playedFrom >= 0.0, juce::jmax(0.0, playedFrom));
    onOtherThread(
        [&]
        {
            const std::vector<float> silence((size_t)songBlock, 0.0f);
            for (int done = 0; done < samplesBefore; done += songBlock)
                host.process(silence.data(), juce::jmin(songBlock, samplesBefore - done));
            host.takeMidi();
            host.setTransport(true, 0.0);
            std::vector<int> blockStarts;
            int laidEnd = 0; // where the host's own layout ends the block under way
            for (size_t start = 0; start < guitar.size();)
            {
                if ((int)start >= laidEnd)
                    laidEnd += start == 0 ? firstSongBlock : songBlock;
                int end = juce::jmin(laidEnd, (int)guitar.size());
                if (const auto step = shifts.find((int)start); step != shifts.end())
                    host.setParameter(pitchShift, normalisedShift(step->second));
                if (const auto next = shifts.upper_bound((int)start); next != shifts.end())
                    end = juce::jmin(end, next->first);
                const int length = end - (int)start;
                host.process(guitar.data() + start, length);
                song.audio.insert(song.audio.end(), host.left.begin(), host.left.begin() + length);
                blockStarts.push_back((int)start);
                start += (size_t)length;
            }
            const auto midi = host.takeMidi();
            for (size_t block = 0; block < midi.size() && block < blockStarts.size(); ++block)
                for (const auto& event : midi[block])
                    if (event.message.isNoteOn())
                        song.noteOns.push_back(blockStarts[block] + event.position);
        });
    return song;
}

TEST(PluginRenderingAtOnce, ASongSoundsTheSameHoweverLongTheHostRanThePluginBeforeStartingOrMovingIt)
{
    PluginHome home;
    std::vector<float> guitar((size_t)(44100 * 2), 0.0f);
    guitar_audio::addPluck(guitar, 44100.0, 0.05, 52, 0.3, 0.9);
    guitar_audio::addPluck(guitar, 44100.0, 1.0, 57, 0.3, 1.8);
    const auto first = playSongAfter(768, guitar);
    ASSERT_FALSE(first.noteOns.empty());
    // Whole blocks before the song, and lengths that are none, as a host's run up to an export's start may
    // be; the song's own blocks laid from its start, or from the first block's odd end onwards. The run up
    // may also play the song elsewhere, then move to its start without stopping.
    struct Start
    {
        int before;
        int firstSongBlock;
        double playedFrom;
    };
    for (const auto start :
         {Start{1776, 1024, -1.0}, Start{4196, 1024, -1.0}, Start{0, 1024, -1.0}, Start{768, 256, -1.0},
          Start{752, 272, -1.0}, Start{1023, 1, -1.0}, Start{5000, 700, -1.0}, Start{1776, 1024, 0.0},
          Start{4196, 1024, 90000.0}, Start{5000, 700, 333.0}})
    {
        SCOPED_TRACE(
            "run for " + std::to_string(start.before) + " samples" +
            (start.playedFrom >= 0.0 ? " playing from " + std::to_string((int)start.playedFrom) : "") +
            ", then a song block of " + std::to_string(start.firstSongBlock));
        const auto later = playSongAfter(start.before, guitar, start.firstSongBlock, start.playedFrom);
        EXPECT_EQ(later.noteOns, first.noteOns);
        ASSERT_EQ(later.audio.size(), first.audio.size());
        EXPECT_TRUE(later.audio == first.audio) << "the instrument sounds otherwise";
    }
}

// An export as Ardour makes one: a ten-second song at 48 kHz, ten notes, the pitch shift automated in
// steps, the plug-in's own instrument at its gains. Every sample of the song is the same however the
// host lays its blocks: Ardour's exports start with 256 or 272 samples, then 1024 each.
TEST(PluginRenderingAtOnce, AnExportSoundsToTheSampleTheSameWhereverTheHostLaysItsBlocks)
{
    PluginHome home;
    constexpr double rate = 48000.0;
    std::vector<float> guitar((size_t)(rate * 10), 0.0f);
    const struct
    {
        double start;
        int note;
        double damp;
    } plucks[] = {{0.05, 52, 0.9}, {1.0, 57, 1.7}, {1.8, 55, 2.5}, {2.6, 59, 3.4}, {3.6, 52, 4.3},
                  {4.4, 57, 5.1},  {5.2, 62, 5.9}, {6.4, 55, 7.1}, {7.4, 60, 8.1}, {8.4, 52, 9.5}};
    for (const auto& pluck : plucks)
        guitar_audio::addPluck(guitar, rate, pluck.start, pluck.note, 0.3, pluck.damp);
    const ShiftSteps shifts{{0, 0}, {(int)(3 * rate), 12}, {(int)(6 * rate), -5}};
    const auto first = playSongAfter(1024, guitar, 256, -1.0, (float)rate, shifts);
    ASSERT_FALSE(first.noteOns.empty());
    for (const int firstSongBlock : {272, 1, 700, 1024})
    {
        SCOPED_TRACE("a first song block of " + std::to_string(firstSongBlock));
        const auto later = playSongAfter(1024, guitar, firstSongBlock, -1.0, (float)rate, shifts);
        EXPECT_EQ(later.noteOns, first.noteOns);
        ASSERT_EQ(later.audio.size(), first.audio.size());
        size_t differing = 0, firstDiffering = later.audio.size();
        float largest = 0.0f;
        for (size_t i = 0; i < later.audio.size(); ++i)
            if (later.audio[i] != first.audio[i])
            {
                firstDiffering = juce::jmin(firstDiffering, i);
                ++differing;
                largest = juce::jmax(largest, std::abs(later.audio[i] - first.audio[i]));
            }
        EXPECT_EQ(differing, 0u) << "from sample " << firstDiffering << ", at most " << largest << " apart";
    }
}
} // namespace

#endif
