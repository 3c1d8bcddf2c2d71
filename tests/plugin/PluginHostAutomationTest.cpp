// The plug-in library under a host that plays automation as DAWs play it: the value sent again before
// every block, off the steps of a stepped setting and with a jitter far smaller than a step, and a learned
// controller at rest whose value comes again with every block.

#include "PluginHome.h"
#include "support/TestPaths.h"
#include "RawHost.h"
#include "recognition/GuitarAudioFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
constexpr int pitchShift = 5;
constexpr int instrumentGain = 8;
constexpr int blockSize = 256;
const std::vector<float> silence((size_t)blockSize, 0.0f);

int allNotesOffIn(const std::vector<std::vector<RawHost::SentEvent>>& blocks)
{
    int count = 0;
    for (const auto& block : blocks)
        for (const auto& event : block)
            count += event.message.isControllerOfType(123) ? 1 : 0;
    return count;
}

// A block of the host: in real time with a pause after it, as a host's cycle leaves the plug-in's loop
// time to run.
void playBlock(RawHost& host, VstInt32 level, const std::vector<std::pair<int, juce::MidiMessage>>& midi = {})
{
    host.process(silence.data(), blockSize, midi);
    if (level != kVstProcessLevelOffline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Every value the host set is in effect after this: an offline block waits until the loop applied them.
void applyWaitingValues(RawHost& host, VstInt32 level)
{
    host.setProcessLevel(kVstProcessLevelOffline);
    host.process(silence.data(), blockSize);
    host.setProcessLevel(level);
}

const struct
{
    const char* name;
    VstInt32 level;
} levels[] = {{"real time", kVstProcessLevelRealtime}, {"offline", kVstProcessLevelOffline}};

TEST(PluginUnderAutomation, APitchShiftReSentBeforeEveryBlockEndsNotesOnlyAtAChange)
{
    const struct
    {
        const char* name;
        float value, jitter;
        int changes;
    } cases[] = {{"+10 as 0.70", 0.70f, 0.0f, 1},
                 {"+10 as 0.70 with a jitter", 0.70f, 1e-5f, 1},
                 {"0 as 0.5 with a jitter", 0.5f, 1e-5f, 0}};
    PluginHome home;
    for (const auto& level : levels)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(level.name) + ", " + c.name);
            RawHost host(pluginFile);
            ASSERT_TRUE(host.isOpen());
            host.setProcessLevel(level.level);
            host.start(44100.0f, blockSize);
            int allNotesOff = 0;
            onOtherThread(
                [&]
                {
                    for (int block = 0; block < 4; ++block)
                        playBlock(host, level.level);
                    host.takeMidi();
                    for (int block = 0; block < 400; ++block)
                    {
                        host.setParameter(pitchShift, c.value + (float)(block % 3 - 1) * c.jitter);
                        playBlock(host, level.level);
                    }
                    applyWaitingValues(host, level.level);
                    allNotesOff = allNotesOffIn(host.takeMidi());
                });
            EXPECT_EQ(allNotesOff, 16 * c.changes); // once on every channel at a change
        }
}

// Six controllers learned for the six stepped settings, each resting where its setting already is, and one
// for the instrument gain that the user turns once at the end.
juce::MemoryBlock stateWithLearnedControllers()
{
    return chunkOf(
        "<Tonverra>"
        "<VALUE name=\"pitch-shift-cc\" val=\"20\"/><VALUE name=\"pitchshift\" val=\"0\"/>"
        "<VALUE name=\"sustain-cc\" val=\"21\"/><VALUE name=\"sustaintype\" val=\"1\"/>"
        "<VALUE name=\"pitch-bend-range-cc\" val=\"22\"/><VALUE name=\"pitchbendrange\" val=\"7\"/>"
        "<VALUE name=\"recognition-type-cc\" val=\"23\"/><VALUE name=\"polyphony\" val=\"5\"/>"
        "<VALUE name=\"pitch-bends-cc\" val=\"24\"/><VALUE name=\"pitchbendtype\" val=\"1\"/>"
        "<VALUE name=\"pitch-prediction-cc\" val=\"25\"/>"
        "<VALUE name=\"instrument-gain-cc\" val=\"26\"/>"
        "</Tonverra>");
}

TEST(PluginUnderAutomation, LearnedControllersAtRestChangeNothingAndTellTheHostNothing)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.setChunk(stateWithLearnedControllers());
    host.setParameter(1, 2.0f / 3.0f); // pitch prediction 2, where controller value 64 puts it
    host.start(44100.0f, blockSize);
    std::vector<std::pair<int, juce::MidiMessage>> resting;
    for (int controller = 20; controller <= 25; ++controller)
        resting.emplace_back(controller - 20, juce::MidiMessage::controllerEvent(1, controller, 64));
    int before = 0, allNotesOff = 0;
    bool turned = false;
    onOtherThread(
        [&]
        {
            // The host's value is in effect before any controller comes, and what the restore sent goes.
            applyWaitingValues(host, kVstProcessLevelRealtime);
            for (int block = 0; block < 4; ++block)
                playBlock(host, kVstProcessLevelRealtime);
            host.takeMidi();
            before = host.getAutomationCount();
            for (int block = 0; block < 400; ++block)
                playBlock(host, kVstProcessLevelRealtime, resting);
            // The turn comes after every resting value, and is applied after them.
            auto withTurn = resting;
            withTurn.emplace_back(10, juce::MidiMessage::controllerEvent(1, 26, 100));
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                 !turned && std::chrono::steady_clock::now() < until;)
            {
                playBlock(host, kVstProcessLevelRealtime, withTurn);
                turned = host.getText(effGetParamDisplay, instrumentGain) == "79";
            }
            playBlock(host, kVstProcessLevelRealtime); // what the loop announced goes with a block
            allNotesOff = allNotesOffIn(host.takeMidi());
        });
    ASSERT_TRUE(turned);
    EXPECT_EQ(allNotesOff, 0);
    EXPECT_EQ(host.getAutomationCount() - before, 1); // the turn
    EXPECT_EQ(host.getText(effGetParamDisplay, pitchShift), "0");
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "7");
}
const juce::String builtInInstrument =
    "<Tonverra><VALUE name=\"instrumentplugin64\" val=\"vxm EPiano (Built-in)\"/></Tonverra>";

struct Strike
{
    double energy = 0.0;                            // of the half second from the note on
    std::vector<RawHost::SentEvent> midiOfItsBlock; // as the host received it
};

// A note struck at sample 0 of a block, with the pitch shift moved from 0 to +2 just before that block or
// not, through the plug-in's own instrument.
Strike strikeAtABlocksStart(VstInt32 level, int size, bool shiftChanges)
{
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    Strike strike;
    if (!host.isOpen())
        return strike;
    host.setChunk(chunkOf(builtInInstrument));
    host.setProcessLevel(level);
    host.start(44100.0f, size);
    const std::vector<float> quiet((size_t)size, 0.0f);
    const float plusTwo = 0.54f; // off the grid: applied, the value reads as 26 / 48
    onOtherThread(
        [&]
        {
            for (int block = 0; block < 4; ++block)
                host.process(quiet.data(), size);
            if (shiftChanges)
            {
                host.setParameter(pitchShift, plusTwo);
                // Offline the block waits for the value; in real time it is in effect once the loop applied
                // it.
                for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                     level != kVstProcessLevelOffline && host.getParameter(pitchShift) == plusTwo &&
                     std::chrono::steady_clock::now() < until;)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            host.takeMidi();
            host.process(quiet.data(), size, {{0, juce::MidiMessage::noteOn(1, 62, (juce::uint8)100)}});
            strike.midiOfItsBlock = host.takeMidi().front();
            for (int heard = 0; heard < 22050; heard += size)
            {
                for (const float sample : host.left)
                    strike.energy += (double)sample * sample;
                host.process(quiet.data(), size);
            }
        });
    return strike;
}

TEST(PluginUnderAutomation, ANoteAtTheFirstSampleOfAPitchShiftChangeSounds)
{
    PluginHome home;
    for (const auto& level : levels)
        for (const int size : {64, 256, 1024, 3000, 4096})
        {
            SCOPED_TRACE(std::string(level.name) + ", blocks of " + std::to_string(size));
            const auto unshifted = strikeAtABlocksStart(level.level, size, false);
            ASSERT_GT(unshifted.energy, 0.0);
            const auto shifted = strikeAtABlocksStart(level.level, size, true);
            EXPECT_GT(shifted.energy, 0.5 * unshifted.energy);

            // The old notes end ahead of the first shifted one, at its sample.
            std::vector<std::string> order;
            for (const auto& event : shifted.midiOfItsBlock)
                if (event.message.isControllerOfType(123) || event.message.isNoteOn())
                    order.push_back((event.message.isNoteOn()
                                         ? "on " + std::to_string(event.message.getNoteNumber())
                                         : std::string("all off")) +
                                    " @" + std::to_string(event.position));
            std::vector<std::string> expected(16, "all off @0");
            expected.push_back("on 64 @0");
            EXPECT_EQ(order, expected);
        }
}

// A guitar track through the plug-in and its own instrument (the Test Piano), the pitch shift automated
// from 0 to +10 part way, played as a DAW plays it or with each value set once.
struct TrackRun
{
    std::vector<std::map<int, int>> allNotesOff;  // per block, counted per channel
    double energyBefore = 0.0, energyAfter = 0.0; // of the output before and from the change's block
};

constexpr int changeBlock = 517; // 3 s in

std::vector<float> guitarTrack()
{
    std::vector<float> guitar((size_t)(44100 * 6), 0.0f);
    const struct
    {
        double start, note, damp;
    } plucks[] = {{0.2, 52, 0.9}, {1.0, 57, 1.7}, {1.8, 55, 2.5}, {2.6, 59, 3.4},
                  {3.6, 52, 4.3}, {4.4, 57, 5.1}, {5.2, 62, 5.9}};
    for (const auto& pluck : plucks)
        guitar_audio::addPluck(guitar, 44100.0, pluck.start, pluck.note, 0.3, pluck.damp);
    return guitar;
}

TrackRun playTrack(VstInt32 level, bool reSentEveryBlock)
{
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    TrackRun run;
    if (!host.isOpen())
        return run;
    host.setProcessLevel(level);
    host.start(44100.0f, blockSize);
    const auto guitar = guitarTrack();
    // Off the steps, with a jitter far below a step: 0.503 is 0 and 0.70 is +10, as a host's curve gives.
    const float jitter = 1e-4f;
    onOtherThread(
        [&]
        {
            // In real time the track starts once the piano can sound; offline it starts at once, as an
            // export does, and its first block waits for the piano.
            if (level != kVstProcessLevelOffline)
            {
                applyWaitingValues(host, level);
                host.takeMidi();
            }
            if (!reSentEveryBlock)
                host.setParameter(pitchShift, 0.5f);
            for (int block = 0; (size_t)(block + 1) * blockSize <= guitar.size(); ++block)
            {
                if (reSentEveryBlock)
                    host.setParameter(pitchShift, (block < changeBlock ? 0.503f : 0.70f) +
                                                      (float)(block % 3 - 1) * jitter);
                else if (block == changeBlock)
                    host.setParameter(pitchShift, 0.70f);
                // In real time the change's block is played once the loop applied it (the value then
                // reads as its step), so both runs change at the same block.
                for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                     block == changeBlock && level != kVstProcessLevelOffline &&
                     host.getParameter(pitchShift) != 34.0f / 48.0f &&
                     std::chrono::steady_clock::now() < until;)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                host.process(guitar.data() + (size_t)block * blockSize, blockSize);
                for (const float sample : host.left)
                    (block < changeBlock ? run.energyBefore : run.energyAfter) += (double)sample * sample;
                if (level != kVstProcessLevelOffline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (const auto& block : host.takeMidi())
            {
                run.allNotesOff.emplace_back();
                for (const auto& event : block)
                    if (event.message.isControllerOfType(123))
                        ++run.allNotesOff.back()[event.message.getChannel()];
            }
        });
    return run;
}

TEST(PluginUnderDawAutomation, AGuitarTrackWithThePitchShiftReSentSoundsAsWithTheValueSetOnce)
{
    PluginHome home;
    std::map<int, int> everyChannelOnce;
    for (int channel = 1; channel <= 16; ++channel)
        everyChannelOnce[channel] = 1;
    for (const auto& level : levels)
    {
        SCOPED_TRACE(level.name);
        const auto once = playTrack(level.level, false);
        const auto reSent = playTrack(level.level, true);
        for (const auto* run : {&once, &reSent})
        {
            ASSERT_GT(run->allNotesOff.size(), (size_t)changeBlock);
            // The plug-in's start ends the notes of every channel in its first block; after that, only the
            // change does.
            SCOPED_TRACE(run == &once ? "set once" : "re-sent");
            std::vector<size_t> blocksEndingNotes;
            for (size_t block = 1; block < run->allNotesOff.size(); ++block)
                if (!run->allNotesOff[block].empty())
                    blocksEndingNotes.push_back(block);
            EXPECT_EQ(blocksEndingNotes, std::vector<size_t>{changeBlock});
            EXPECT_EQ(run->allNotesOff[changeBlock], everyChannelOnce);
        }
        ASSERT_GT(once.energyBefore, 0.0);
        ASSERT_GT(once.energyAfter, 0.0);
        std::printf("[ %s ] energy re-sent / set once: before the change %.3f, after %.3f\n", level.name,
                    reSent.energyBefore / once.energyBefore, reSent.energyAfter / once.energyAfter);
        EXPECT_GT(reSent.energyBefore, 0.9 * once.energyBefore);
        EXPECT_GT(reSent.energyAfter, 0.9 * once.energyAfter);
    }
}
} // namespace

#endif
