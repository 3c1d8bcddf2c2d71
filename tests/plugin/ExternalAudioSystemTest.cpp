/*
 * Drives ExternalAudioSystem as a host would: clients are added, prepared and released only when
 * the host says, and each host block runs them with the host's audio and MIDI. Float clients get a
 * copy of the input and write into the host buffer, buffer clients work on the host buffer itself,
 * and a client wanting both runs the float pass first. Long blocks are cut into pieces, MIDI sent
 * with sendMidiNow from any thread reaches the next block's start under a per-block cap, and block
 * size and CPU load follow the blocks that ran. The Client helper records its calls in a shared
 * log and leaves one note at each piece's last sample, which marks where the pieces end.
 */
#include "plugin/ExternalAudioSystem.h"

#include "core/AudioThreads.h"
#include "processing/Processor2.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A client that records its calls; as a float client it clears the host's outputs first and
// then writes input + 1, so it only sees the input when it reads a copy.
struct Client : Processor2
{
    // The log string is not owned; every test declares it before its clients.
    Client(std::string name, std::string* log, bool floats, bool buffers)
        : name(std::move(name)), log(log), floats(floats), buffers(buffers)
    {
    }

    void prepareToPlay(int rate, int block) override
    {
        *log += name + ".prepare(" + std::to_string(rate) + "," + std::to_string(block) + ");";
    }
    void releaseResources() override { *log += name + ".release;"; }
    bool wantsFloat() override { return floats; }
    bool wantsBuffer() override { return buffers; }

    // Clears every output before reading the input, so the result is input + 1 only when the input
    // is a separate copy; were it the same memory, the output would be 1.
    bool processFloat(const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                      juce::MidiBuffer& midi) override
    {
        inputChannels = numIn;
        outputChannels = numOut;
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::clear(out[ch], numSamples);
        for (int ch = 0; ch < std::min(numIn, numOut); ++ch)
            for (int i = 0; i < numSamples; ++i)
                out[ch][i] = in[ch][i] + 1.0f;
        // One note on channel 2 at each piece's last sample: a 1024-sample piece puts it at 1023.
        midi.addEvent(juce::MidiMessage::noteOn(2, 64, (juce::uint8)80), numSamples - 1);
        // Only the load test sets a sleep, to make a block take a known time.
        if (sleepMs > 0)
            juce::Thread::sleep(sleepMs);
        return true;
    }

    // Logs the channel counts, rate and whether a NoteState was given, then doubles the buffer in
    // place: 0.25 becomes 0.5.
    bool processBuffer(juce::AudioBuffer<float>& buffer, int numIn, int numOut, int rate, juce::MidiBuffer&,
                       NoteState* notes) override
    {
        *log += name + ".buffer(" + std::to_string(numIn) + "," + std::to_string(numOut) + "," +
                std::to_string(rate) + (notes == nullptr ? ",none" : ",notes") + ");";
        buffer.applyGain(2.0f);
        return true;
    }

    std::string name;
    std::string* log;
    bool floats, buffers;
    // -1 until processFloat first runs, so a reading of 2 proves it ran.
    int inputChannels = -1, outputChannels = -1;
    int sleepMs = 0;
};

juce::AudioBuffer<float> block(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}

// Pairs of sample position and message, in the buffer's order.
std::vector<std::pair<int, juce::MidiMessage>> eventsOf(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : midi)
        events.emplace_back(metadata.samplePosition, metadata.getMessage());
    return events;
}
} // namespace

TEST(ExternalAudioSystem, StartsEmptyAndHasNoDevices)
{
    ExternalAudioSystem system;
    EXPECT_EQ(system.getInternalAudioSystem(), nullptr);
    EXPECT_EQ(system.getSampleRate(true), 0);
    EXPECT_EQ(system.getBlockSize(false), 0);
    EXPECT_EQ(system.getCpuLoad(), 0.0f);

    // With no clients the host's audio passes unchanged and the block still counts.
    auto buffer = block(2, 32, 0.5f);
    juce::MidiBuffer midi;
    system.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(1, 31), 0.5f);
    EXPECT_TRUE(midi.isEmpty());
    // A block counts without prepare or clients: its 32 samples become the block size.
    EXPECT_EQ(system.getBlockSize(true), 32);
}

// A host may process on several threads, in turn; each one that ran a block is an audio thread to the crash
// report, and a thread that ran none is not.
TEST(ExternalAudioSystem, EveryHostThreadThatRunsABlockIsAnAudioThread)
{
    ExternalAudioSystem system;
    system.prepare(44100, 64, 1024);
    // The lambda joins its thread before returning, so audio is read after the thread finished,
    // and each call uses a new thread.
    const auto processOnANewThread = [&](bool runsABlock)
    {
        bool audio = false;
        std::thread(
            [&]
            {
                auto buffer = block(2, 64, 0.0f);
                juce::MidiBuffer midi;
                if (runsABlock)
                    system.processBlock(buffer, midi);
                audio = AudioThreads::isCurrent();
            })
            .join();
        return audio;
    };
    EXPECT_TRUE(processOnANewThread(true));
    EXPECT_TRUE(processOnANewThread(true));
    // A new thread that ran no block reports false, so the mark is per thread and set by running a
    // block.
    EXPECT_FALSE(processOnANewThread(false));
}

TEST(ExternalAudioSystem, PreparesAndReleasesItsClientsOnlyWhenTheHostSays)
{
    std::string log;
    Client a("a", &log, true, false), b("b", &log, false, true);
    ExternalAudioSystem system;
    system.addClient(&a);
    system.addClient(&b);
    // A null client is accepted and never shows in the log.
    system.addClient(nullptr);
    EXPECT_EQ(log, ""); // adding does not prepare

    system.prepare(48000, 256);
    EXPECT_EQ(system.getSampleRate(true), 48000);
    EXPECT_EQ(system.getBlockSize(true), 256);
    // Both clients are released; afterwards only b is removed, and the next prepare reaches a
    // alone.
    system.release();
    system.removeClient(&b);
    system.removeClient(nullptr);
    system.prepare(44100, 128);

    // Clients run in the set's order; a removed one is neither released nor run again.
    const std::string first = &a < &b ? "a" : "b";
    const std::string second = first == "a" ? "b" : "a";
    EXPECT_EQ(log, first + ".prepare(48000,256);" + second + ".prepare(48000,256);" + first + ".release;" +
                       second + ".release;a.prepare(44100,128);");
}

TEST(ExternalAudioSystem, FloatClientReadsACopyAndBufferClientTheHostBuffer)
{
    std::string log;
    Client floats("f", &log, true, false), buffers("b", &log, false, true), both("x", &log, true, true);
    // Each client gets its own system, so no other client changes the buffer it is checked on.
    for (auto* client : {&floats, &buffers})
    {
        SCOPED_TRACE(client->name);
        ExternalAudioSystem system;
        system.addClient(client);
        system.prepare(44100, 64);
        // Cleared after prepare, so the log shows only what the block itself called.
        log.clear();

        auto buffer = block(2, 64, 0.25f);
        juce::MidiBuffer midi;
        system.processBlock(buffer, midi);
        if (client == &floats)
        {
            // 0.25 + 1 = 1.25 on both channels; a client reading its own cleared output would give
            // 1.
            EXPECT_EQ(buffer.getSample(0, 0), 1.25f);
            EXPECT_EQ(buffer.getSample(1, 63), 1.25f);
            EXPECT_EQ(floats.inputChannels, 2);
            EXPECT_EQ(floats.outputChannels, 2);
            // The single event is the client's own note; the host sent none.
            EXPECT_EQ(midi.getNumEvents(), 1);
        }
        else
        {
            EXPECT_EQ(buffer.getSample(0, 0), 0.5f);
            // Buffer clients change the host buffer directly: doubled 0.25 gives 0.5, with two
            // inputs, two outputs, the prepared rate and no NoteState.
            EXPECT_EQ(log, "b.buffer(2,2,44100,none);");
        }
    }

    // A client that wants both runs the float pass first, then the buffer pass.
    ExternalAudioSystem system;
    system.addClient(&both);
    system.prepare(44100, 64);
    auto buffer = block(2, 64, 0.25f);
    juce::MidiBuffer midi;
    system.processBlock(buffer, midi);
    // Float pass then buffer pass: (0.25 + 1) × 2 = 2.5, where the reverse order would give 0.25 ×
    // 2 + 1 = 1.5.
    EXPECT_EQ(buffer.getSample(0, 5), 2.5f);
}

// Hosts hand over 2048, 4096 or more samples at once; the clients run pieces they can take, and the MIDI
// keeps its place in the host's block (an event past its end belongs to the last sample).
TEST(ExternalAudioSystem, LongBlocksRunInPiecesWithTheirMidiInPlace)
{
    ExternalAudioSystem system;
    std::string log;
    Client client("c", &log, true, false);
    system.addClient(&client);
    system.prepare(44100, 4096);
    // The client is prepared with the piece size, not the host's 4096.
    EXPECT_EQ(log, "c.prepare(44100," + std::to_string(BlockCutter::maxPieceSamples) + ");");

    // 3000 is no multiple of the piece size, so the last piece is shorter: pieces ending at 1023
    // and 2047 leave 952 samples, the last ending at 2999.
    constexpr int samples = 3000;
    juce::AudioBuffer<float> buffer(2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, (float)i);
    juce::MidiBuffer midi;
    // 5000 lies past the 3000-sample block and so is expected at 2999.
    for (const int position : {100, 1500, 5000})
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), position);
    system.processBlock(buffer, midi);

    for (int i = 0; i < samples; ++i)
        ASSERT_EQ(buffer.getSample(1, i), (float)i + 1.0f) << "sample " << i;
    std::vector<std::pair<int, int>> positions; // position and channel
    for (const auto& [position, message] : eventsOf(midi))
        positions.emplace_back(position, message.getChannel());
    // At 2999 the host's event on channel 1 precedes the client's on channel 2.
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{
                             {100, 1}, {1023, 2}, {1500, 1}, {2047, 2}, {2999, 1}, {2999, 2}}));
    // The client is declared after the system and so destroyed first; removing it leaves the
    // system no pointer to it.
    system.removeClient(&client);
}

TEST(ExternalAudioSystem, MidiSentNowLandsAtTheStartOfTheNextBlockAfterTheHostsEvents)
{
    ExternalAudioSystem system;
    system.prepare(44100, 64);
    system.sendMidiNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
    system.sendMidiNow(juce::MidiMessage::allNotesOff(1));

    auto buffer = block(2, 64, 0.0f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 5), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 70, (juce::uint8)1), 10);
    system.processBlock(buffer, midi);

    // The host's event at 0 comes first, the sent ones follow at 0 in sending order, then the
    // host's event at 10.
    const auto events = eventsOf(midi);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0].second.isController());
    EXPECT_EQ(events[1].first, 0);
    EXPECT_EQ(events[1].second.getNoteNumber(), 60);
    EXPECT_EQ(events[2].first, 0);
    EXPECT_TRUE(events[2].second.isAllNotesOff());
    EXPECT_EQ(events[3].first, 10);

    midi.clear();
    // The queue was emptied by the first block, so a second block gets nothing.
    system.processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty());
}

// A block passes on a bounded share of what was sent, so that a flood cannot hold the host's thread;
// the rest follows in the next blocks, in order.
TEST(ExternalAudioSystem, AFullQueueKeepsTheNewest999AndEachBlockPassesABoundedShare)
{
    ExternalAudioSystem system;
    for (int i = 0; i < 1000; ++i)
        system.sendMidiNow(juce::MidiMessage::controllerEvent(1 + i / 128, 7, i % 128));

    auto buffer = block(2, 16, 0.0f);
    std::vector<std::pair<int, juce::MidiMessage>> events;
    // Five blocks, each checked against the cap; the count below requires all 999 to arrive within
    // them.
    for (int blockNumber = 0; blockNumber < 5; ++blockNumber)
    {
        juce::MidiBuffer midi;
        system.processBlock(buffer, midi);
        const auto passed = eventsOf(midi);
        EXPECT_LE(passed.size(), (size_t)ExternalAudioSystem::maxSentMidiPerBlock);
        events.insert(events.end(), passed.begin(), passed.end());
    }
    // 999 of 1000: one event was dropped.
    ASSERT_EQ(events.size(), 999u);
    for (int i = 0; i < 999; ++i)
    {
        // The first send was dropped, so event i is send i + 1: events[0] is channel 1, value 1.
        const int sent = i + 1;
        EXPECT_EQ(events[(size_t)i].second.getChannel(), 1 + sent / 128);
        EXPECT_EQ(events[(size_t)i].second.getControllerValue(), sent % 128);
    }
}

TEST(ExternalAudioSystem, MidiOutputDeviceGetsEveryEventAndTheHostKeepsThem)
{
    std::atomic<int> deletions{0};
    FakeMidiOutputDevice::Ptr device = new FakeMidiOutputDevice(&deletions);
    std::string log;
    Client client("c", &log, true, false);
    ExternalAudioSystem system;
    system.addClient(&client);
    system.prepare(44100, 32);
    system.setMidiOutput(device);
    system.sendMidiNow(juce::MidiMessage::noteOff(1, 60));

    auto buffer = block(2, 32, 0.0f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 61, (juce::uint8)90), 3);
    system.processBlock(buffer, midi);

    const auto sent = device->takeSent();
    // The device gets the sent note-off, then the host's note, then the client's, and the host
    // buffer keeps all three.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].isNoteOff());
    EXPECT_EQ(sent[1].getNoteNumber(), 61);
    EXPECT_EQ(sent[2].getNoteNumber(), 64); // the client's own note
    EXPECT_EQ(midi.getNumEvents(), 3);

    // Replacing the device lets go of the old one.
    system.setMidiOutput(nullptr);
    device = nullptr;
    // Once the system and the local handle let go, the device has been deleted exactly once.
    EXPECT_EQ(deletions.load(), 1);
    midi.clear();
    system.processBlock(buffer, midi);
    // Only the client's note remains; nothing sent is left in the queue.
    EXPECT_EQ(midi.getNumEvents(), 1);
}

TEST(ExternalAudioSystem, BlockSizeFollowsTheLastBlock)
{
    ExternalAudioSystem system;
    system.prepare(44100, 512);
    // Blocks shorter than the prepared 512 still set the reported size to their own length.
    for (int samples : {512, 100, 7})
    {
        auto buffer = block(2, samples, 0.0f);
        juce::MidiBuffer midi;
        system.processBlock(buffer, midi);
        EXPECT_EQ(system.getBlockSize(true), samples);
    }
}

TEST(ExternalAudioSystem, LoadIsTheWorstOfTheLastEightBlocks)
{
    std::string log;
    Client slow("slow", &log, true, false);
    ExternalAudioSystem system;
    system.addClient(&slow);
    // 100 samples at a rate of 1000 last 100 ms.
    system.prepare(1000, 100); // 100 samples last 100 ms

    auto run = [&](int sleepMs)
    {
        slow.sleepMs = sleepMs;
        auto buffer = block(2, 100, 0.0f);
        juce::MidiBuffer midi;
        system.processBlock(buffer, midi);
    };

    run(50); // at least half the block's duration
    EXPECT_GE(system.getCpuLoad(), 0.5f);
    // Seven fast blocks keep the slow one among the last eight, so the load stays at or above 0.5.
    for (int i = 0; i < 7; ++i)
    {
        run(0);
        EXPECT_GE(system.getCpuLoad(), 0.5f) << i;
    }
    run(0); // the slow block is now the ninth newest
    EXPECT_LT(system.getCpuLoad(), 0.5f);

    // A block that takes longer than it lasts is reported above 1.
    run(150);
    EXPECT_GT(system.getCpuLoad(), 1.0f);
}

TEST(ExternalAudioSystem, BlocksAllocateNothingOncePrepared)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    std::string log;
    Client client("c", &log, true, false);
    ExternalAudioSystem system;
    system.addClient(&client);
    system.prepare(48000, 256);
    auto buffer = block(2, 256, 0.1f);
    juce::MidiBuffer midi;
    // Grown beforehand, so the MIDI buffer's own growth is not counted.
    midi.ensureSize(4096);

    // Counting starts after prepare and setup; only sending and processing fall inside.
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        midi.clear();
        system.sendMidiNow(juce::MidiMessage::noteOn(1, 40 + i, (juce::uint8)100));
        system.processBlock(buffer, midi);
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(ExternalAudioSystem, SendersOnSeveralThreadsLoseNothingTheQueueCanHold)
{
    ExternalAudioSystem system;
    system.prepare(44100, 64);
    // 800 in all, below the 999 the full-queue test shows the queue can hold.
    constexpr int perSender = 400; // together below the queue's room
    std::vector<std::thread> senders;
    for (int channel : {1, 2})
        senders.emplace_back(
            [&system, channel]
            {
                for (int i = 0; i < perSender; ++i)
                    system.sendMidiNow(juce::MidiMessage::controllerEvent(channel, 1 + i / 128, i % 128));
            });

    // Indexed by channel 1 and 2; slot 0 goes unused.
    std::vector<int> next(3, 0);
    auto drain = [&]
    {
        auto buffer = block(2, 64, 0.0f);
        juce::MidiBuffer midi;
        system.processBlock(buffer, midi);
        for (const auto& [position, message] : eventsOf(midi))
        {
            const int channel = message.getChannel();
            const int index = (message.getControllerNumber() - 1) * 128 + message.getControllerValue();
            EXPECT_EQ(index, next[(size_t)channel]) << "channel " << channel; // each sender's order holds
            next[(size_t)channel] = index + 1;
        }
    };
    // Blocks run while the senders send, and until the queue is empty after they are done.
    for (int i = 0; i < 200; ++i)
        drain();
    for (auto& sender : senders)
        sender.join();
    // Four more blocks after the senders finish drain whatever was still queued.
    for (int i = 0; i < 4; ++i)
        drain();
    EXPECT_EQ(next[1], perSender);
    EXPECT_EQ(next[2], perSender);
}
