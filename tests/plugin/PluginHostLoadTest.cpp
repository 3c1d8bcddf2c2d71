// The plug-in library under heavier use: dense MIDI from the host, a host that bypasses it, and host
// calls that come while another host thread holds the plug-in's message loop with a long restore.

#include "PluginHome.h"
#include "support/TestPaths.h"
#include "RawHost.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/AllocationCounter.h"
#include "support/NotewrightStateText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
using namespace std::chrono_literals;

// An instance under the host, in a home with the agreement accepted.
class PluginUnderLoad : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.isOpen()); }

    PluginHome home;
    RawHost host{pluginFile};
};

// A state restored on a host thread of its own whose Notewright script holds the restore, and with it
// the plug-in's message loop, until the test lets it go.
class HeldRestore
{
public:
    HeldRestore(PluginHome& home, RawHost& host)
    {
        const auto folder = home.home.quorvane().getChildFile("Notewright");
        folder.createDirectory();
        const auto script = folder.getChildFile("Hold.lua");
        script.replaceWithText("local s = io.open([[" + started.getFullPathName() +
                               "]], 'w') s:write('x') s:close()\n"
                               "while true do local f = io.open([[" +
                               released.getFullPathName() + "]]) if f then f:close() break end end\n");
        const auto state = chunkOf("<Tonverra><VALUE name=\"midiprocessor1\" val=\"" +
                                   notewrightStateNaming(script.getFullPathName()) + "\"/></Tonverra>");
        restoring = std::thread([&host, state] { host.setChunk(state); });
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             !started.exists() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(2ms);
    }
    ~HeldRestore() { release(); }

    bool isHolding() const { return started.exists() && !released.exists(); }

    void release()
    {
        released.create();
        if (restoring.joinable())
            restoring.join();
    }

private:
    juce::TemporaryFile startedFile, releasedFile;
    const juce::File started = startedFile.getFile(), released = releasedFile.getFile();
    std::thread restoring;
};

// A host's MIDI: note on, count controllers spread over the block in order, note off near its end.
std::vector<std::pair<int, juce::MidiMessage>> denseMidi(int controllers, int blockSize)
{
    std::vector<std::pair<int, juce::MidiMessage>> midi;
    midi.emplace_back(3, juce::MidiMessage::noteOn(2, 60, (juce::uint8)100));
    for (int i = 0; i < controllers; ++i)
        midi.emplace_back(4 + i * (blockSize - 8) / controllers,
                          juce::MidiMessage::controllerEvent(1, i % 2 == 0 ? 1 : 11, i % 128));
    midi.emplace_back(blockSize - 2, juce::MidiMessage::noteOff(2, 60));
    return midi;
}

// What identifies a message here: status and first data byte, and the value of a controller.
juce::String described(const juce::MidiMessage& m)
{
    const auto* bytes = m.getRawData();
    const int status = bytes[0] & 0xf0;
    const bool noteOff = status == 0x80 || (status == 0x90 && bytes[2] == 0);
    return juce::String(noteOff ? 0x80 : status) + "/" + juce::String(m.getChannel()) + "/" +
           juce::String(bytes[1]) + (status == 0xb0 ? "=" + juce::String(bytes[2]) : juce::String());
}

TEST_F(PluginUnderLoad, EveryHostMidiEventOfADenseBlockComesBackInOrder)
{
    const struct
    {
        const char* name;
        int prepared, block, controllers;
    } cases[] = {
        {"600 controllers and a note", 4096, 4096, 600},
        {"1000 events", 4096, 4096, 998},
        {"3000 events", 4096, 4096, 2998},
        {"8000 events in a block eight times the declared size", 512, 4096, 7998},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.start(44100.0f, c.prepared);
        const std::vector<float> silence((size_t)c.block, 0.0f);
        const auto sent = denseMidi(c.controllers, c.block);
        constexpr int blocksAfter = 8; // room for what a block could not take
        onOtherThread(
            [&]
            {
                host.process(silence.data(), c.block, sent);
                for (int i = 0; i < blocksAfter; ++i)
                    host.process(silence.data(), c.block);
            });
        const auto blocks = host.takeMidi();
        host.stop();

        std::vector<juce::String> expected, arrived;
        for (const auto& [position, message] : sent)
            expected.push_back(described(message));
        long lastTime = -1;
        int early = 0;
        for (size_t b = 0; b < blocks.size(); ++b)
            for (const auto& event : blocks[b])
            {
                if (event.message.isAllNotesOff())
                    continue; // the plug-in's own, as it starts
                const long time = (long)b * c.block + event.position;
                if (arrived.size() < sent.size() && time < sent[arrived.size()].first)
                    ++early;
                EXPECT_GE(time, lastTime) << "out of order at event " << arrived.size();
                lastTime = time;
                arrived.push_back(described(event.message));
            }
        EXPECT_EQ(early, 0);
        EXPECT_EQ(arrived.size(), expected.size());
        EXPECT_EQ(arrived, expected);
        EXPECT_TRUE(!arrived.empty() && arrived.back() == described(juce::MidiMessage::noteOff(2, 60)));
    }

    // A host that sends far more than any room kept for it: the note still ends.
    host.start(44100.0f, 512);
    const std::vector<float> silence(4096, 0.0f);
    onOtherThread(
        [&]
        {
            host.process(silence.data(), 4096, denseMidi(20000, 4096));
            for (int i = 0; i < 8; ++i)
                host.process(silence.data(), 4096);
        });
    int notesOn = 0, notesOffAfter = 0;
    for (const auto& block : host.takeMidi())
        for (const auto& event : block)
            if (event.message.getChannel() == 2 && event.message.getNoteNumber() == 60)
            {
                notesOn += event.message.isNoteOn() ? 1 : 0;
                notesOffAfter += event.message.isNoteOff() && notesOn == 1 ? 1 : 0;
            }
    EXPECT_EQ(notesOn, 1);
    EXPECT_EQ(notesOffAfter, 1);
}
// MIDI the host's flood leaves no room for is told in the log once per run, with how many events went:
// those the host did not get back. A run whose blocks fit the room tells nothing.
TEST(PluginMidiBeyondRoom, IsToldInTheLogOncePerRunWithItsCount)
{
    const struct
    {
        const char* name;
        int prepared, controllers, floodBlocks;
        bool drops;
    } cases[] = {
        {"3000 events in a block within the room", 4096, 2998, 1, false},
        {"a flood of 20000 events in a block", 512, 19998, 1, true},
        {"two such floods in a run", 512, 19998, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PluginHome own; // a log of its own
        RawHost fresh(pluginFile);
        ASSERT_TRUE(fresh.isOpen());
        fresh.start(44100.0f, c.prepared);
        const std::vector<float> silence(4096, 0.0f);
        const auto flood = denseMidi(c.controllers, 4096);
        onOtherThread(
            [&]
            {
                fresh.process(silence.data(), 4096); // the plug-in's own messages as it starts
                fresh.takeMidi();
                for (int i = 0; i < c.floodBlocks; ++i)
                    fresh.process(silence.data(), 4096, flood);
                for (int i = 0; i < 8; ++i) // room for what the blocks could not take
                    fresh.process(silence.data(), 4096);
            });
        size_t arrived = 0;
        for (const auto& block : fresh.takeMidi())
            arrived += block.size();
        const auto dropped = (int)(flood.size() * (size_t)c.floodBlocks - arrived);
        fresh.stop();
        EXPECT_EQ(dropped > 0, c.drops) << dropped;

        int toldLines = 0;
        for (const auto& line : own.log())
            toldLines += line.startsWith("MIDI to the host:") ? 1 : 0;
        if (dropped == 0)
        {
            EXPECT_EQ(toldLines, 0);
            continue;
        }
        EXPECT_EQ(toldLines, 1);
        EXPECT_EQ(own.countLogLines("MIDI to the host: " + juce::String(dropped) +
                                    " events dropped in this run, beyond the room of 3072 a block"),
                  1);
    }
}

// A host's dense MIDI costs the blocks no allocation: what carries it was sized when the host declared
// its block size, for as many events as the wrapper keeps room for. The first block after the start,
// which has the recogniser and the instrument set up what they keep, runs without MIDI.
TEST_F(PluginUnderLoad, DenseHostMidiAllocatesNothingInAnyBlock)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    const struct
    {
        const char* name;
        int prepared, block, controllers;
    } cases[] = {
        {"3000 events in a 4096 block", 4096, 4096, 2998},
        {"1000 events in a 1024 block", 1024, 1024, 998},
        {"3000 events in a 1024 block of a host that declared 4096", 4096, 1024, 2998},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawHost fresh(pluginFile); // no buffer has grown in an earlier case
        ASSERT_TRUE(fresh.isOpen());
        fresh.start(44100.0f, c.prepared);
        const std::vector<float> silence((size_t)c.block, 0.0f);
        const auto sent = denseMidi(c.controllers, c.block);
        std::vector<long> allocations;
        onOtherThread(
            [&]
            {
                fresh.process(silence.data(), c.block);
                for (int i = 0; i < 4; ++i)
                    allocations.push_back(fresh.process(silence.data(), c.block, sent));
            });
        fresh.stop();
        EXPECT_EQ(allocations, std::vector<long>(4, 0));
        size_t events = 0;
        for (const auto& block : fresh.takeMidi())
            events += block.size();
        EXPECT_GE(events, 4 * sent.size()) << "the events came back";
    }
}

TEST_F(PluginUnderLoad, BypassedTheGuitarPassesDryItsNotesEndOnceAndNoneBeginsThenItResumes)
{
    constexpr int rate = 44100, blockSize = 256;
    host.start((float)rate, blockSize);
    // A chord held into the bypass and damped during it, then a note played after it ends.
    std::vector<float> guitar((size_t)(rate * 5.5), 0.0f);
    for (const int note : {45, 52, 57})
        guitar_audio::addPluck(guitar, rate, 0.2, note, 0.2, 2.6);
    guitar_audio::addPluck(guitar, rate, 3.6, 64, 0.3, 4.6);
    const size_t bypassFrom = (size_t)(1.4 * rate) / blockSize, bypassTo = (size_t)(3.2 * rate) / blockSize;

    std::vector<bool> dry;
    std::vector<VstIntPtr> answers;
    onOtherThread(
        [&]
        {
            size_t block = 0;
            for (size_t at = 0; at + blockSize <= guitar.size(); at += blockSize, ++block)
            {
                if (block == bypassFrom || block == bypassTo)
                    answers.push_back(
                        host.getEffect().dispatch(effSetBypass, 0, block == bypassFrom ? 1 : 0));
                host.process(guitar.data() + at, blockSize);
                dry.push_back(std::equal(host.left.begin(), host.left.end(), guitar.begin() + (long)at) &&
                              host.left == host.right);
            }
        });
    EXPECT_EQ(answers, (std::vector<VstIntPtr>{1, 1}));
    const auto blocks = host.takeMidi();

    std::map<int, int> sounding; // note -> times on minus times off, over the whole take
    std::set<int> soundingAtBypass, endedByBypass, beganAfter;
    int wrongOffs = 0, onsWhileBypassed = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (b == bypassFrom)
            for (const auto& [note, count] : sounding)
                if (count > 0)
                    soundingAtBypass.insert(note);
        for (const auto& event : blocks[b])
        {
            const int note = event.message.getNoteNumber();
            if (event.message.isNoteOn())
            {
                ++sounding[note];
                if (b >= bypassFrom && b < bypassTo)
                    ++onsWhileBypassed;
                if (b >= bypassTo)
                    beganAfter.insert(note);
            }
            else if (event.message.isNoteOff())
            {
                if (--sounding[note] < 0)
                    ++wrongOffs;
                if (b == bypassFrom)
                    endedByBypass.insert(note);
            }
        }
    }
    EXPECT_FALSE(soundingAtBypass.empty()) << "the chord was heard before the bypass";
    EXPECT_EQ(endedByBypass, soundingAtBypass);
    EXPECT_EQ(wrongOffs, 0) << "a note ended twice, or one that never began";
    EXPECT_EQ(onsWhileBypassed, 0);
    EXPECT_EQ(beganAfter, std::set<int>{64});
    for (const auto& [note, count] : sounding)
        EXPECT_EQ(count, 0) << "note " << note << " left sounding";
    EXPECT_EQ(std::count(dry.begin() + (long)bypassFrom, dry.begin() + (long)bypassTo, false), 0);
    EXPECT_FALSE(std::all_of(dry.begin() + (long)bypassTo, dry.end(), [](bool d) { return d; }));
}

TEST_F(PluginUnderLoad, AParametersTextComesAtOnceWhileAnotherThreadRestoresAState)
{
    host.start(44100.0f, 256);
    // The text a host asks for right after a set is that of the value it set, as it will be applied.
    const struct
    {
        int index;
        float value;
        const char* text;
    } cases[] = {{4, 1.0f, "12"},  {2, 0.4f, "Monophonic"},        {5, 0.0f, "-24"}, {1, 0.5f, "8"},
                 {0, 0.25f, "25"}, {6, 0.5f, "Stack (with CC64)"}, {8, 0.42f, "42"}};
    {
        HeldRestore restore(home, host);
        ASSERT_TRUE(restore.isHolding());
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.index);
            // The loop stays held meanwhile: a text that waited for it would not come while it is.
            auto text = std::async(std::launch::async,
                                   [&]
                                   {
                                       host.setParameter(c.index, c.value);
                                       return host.getText(effGetParamDisplay, c.index);
                                   });
            ASSERT_EQ(text.wait_for(2s), std::future_status::ready);
            EXPECT_EQ(text.get(), c.text);
            EXPECT_TRUE(restore.isHolding());
        }
    }
    // Once applied, each reads the same.
    for (const auto& c : cases)
    {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (host.getText(effGetParamDisplay, c.index) != c.text &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(host.getText(effGetParamDisplay, c.index), c.text) << c.index;
    }
}

TEST_F(PluginUnderLoad, CallsThatChangeTheInstanceWaitForTheLoopWhileAnotherThreadHoldsIt)
{
    const struct
    {
        const char* name;
        std::function<void(RawHost&)> call;
    } cases[] = {
        {"resume",
         [](RawHost& h)
         {
             h.start(48000.0f, 512);
         }},
        {"suspend",
         [](RawHost& h)
         {
             h.stop();
         }},
        {"program",
         [](RawHost& h)
         {
             h.getEffect().dispatch(effSetProgram, 0, 0);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeldRestore restore(home, host);
        ASSERT_TRUE(restore.isHolding());
        auto called = std::async(std::launch::async, [&] { c.call(host); });
        EXPECT_EQ(called.wait_for(500ms), std::future_status::timeout) << "ran beside the loop's holder";
        restore.release();
        EXPECT_EQ(called.wait_for(10s), std::future_status::ready);
    }
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "2"); // the instance still answers
}
} // namespace

#endif
