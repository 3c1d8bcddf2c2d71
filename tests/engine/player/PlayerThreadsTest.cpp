#include "PlayerTestSupport.h"
#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Passes its input through and counts its blocks (read after the audio thread has ended).
class CountingProcessor : public MidiProcessor
{
public:
    void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float) override
    {
        out.addEvents(in, 0, -1, 0);
        ++blocks;
    }
    std::atomic<int> blocks{0};
};
} // namespace

// Blocks run on an audio thread while the message thread changes everything the block reads.
TEST(PlayerThreads, SetUpChangesDuringBlocksKeepEventsFlowing)
{
    EngineFixture f;
    f.player->setRecogniserFactory(
        [](int kind, int rate)
        {
            auto* r = new FakeRecogniser(kind, rate);
            r->script.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8)70), 0);
            r->script.addEvent(juce::MidiMessage::noteOff(1, 50), 1);
            return RecognitionProcessor::Ptr(r);
        });
    f.engine->setTracking(10);
    f.player->setMidiOutputEnabled(true);

    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            std::vector<float> left(256, 0.1f), right(256, 0.2f), outL(256), outR(256);
            const float* in[2] = {left.data(), right.data()};
            float* out[2] = {outL.data(), outR.data()};
            juce::MidiBuffer midi;
            while (running)
            {
                midi.clear();
                f.player->processFloat(in, 2, out, 2, 256, midi);
            }
        });

    // Log messages from another thread while observers come and go.
    std::thread logger(
        [&]
        {
            // Paced so that the message thread still gets the observer lock between messages.
            while (running)
            {
                f.engine->notifyMessage(TactusEngineObserver::comment, "log");
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });

    const int kinds[] = {20, 10, 0, 30, 100};
    RecordingObserver extra;
    for (int round = 0; round < 200; ++round)
    {
        f.engine->setTracking(kinds[round % 5]);
        MidiProcessor::Ptr processor = new CountingProcessor();
        f.player->setMidiProcessor(processor.get(), round % 4);
        f.player->setMidiProcessor(nullptr, (round + 2) % 4);
        f.engine->setMidiOutput(round % 2 == 0 ? new FakeMidiOutputDevice() : nullptr);
        f.player->setPitchBendRange(round % 13);
        f.player->setSustainType(round % 4);
        if (round % 2 == 0)
            f.engine->addObserver(&extra);
        else
            f.engine->removeObserver(&extra);
        f.engine->processPendingEvents();
        std::this_thread::yield();
    }

    // Events still arrive once tracking is on again.
    f.engine->setTracking(10);
    const size_t events = f.observer.events.size();
    for (int tries = 0; tries < 5000 && f.observer.events.size() == events; ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.engine->processPendingEvents();
    }
    running = false;
    audio.join();
    logger.join();
    f.engine->removeObserver(&extra);

    EXPECT_GT(f.observer.events.size(), events);
    EXPECT_FALSE(f.observer.frames.empty());
}

// Preparing, releasing and the bend range reach the hosted processors only between blocks, as a
// processor swap does: while a block holds the player's lock, each of them waits.
TEST(PlayerThreads, HostedProcessorsAreReachedOnlyBetweenBlocks)
{
    const std::pair<const char*, std::function<void(TactusPlayer&)>> calls[] = {
        {"prepareToPlay",
         [](TactusPlayer& p)
         {
             p.prepareToPlay(44100, 256);
         }},
        {"releaseResources",
         [](TactusPlayer& p)
         {
             p.releaseResources();
         }},
        {"setPitchBendRange",
         [](TactusPlayer& p)
         {
             p.setPitchBendRange(5);
         }},
    };
    for (const auto& [name, call] : calls)
    {
        EngineFixture f;
        f.engine->setTracking(10);
        f.install(true, new FakePlugin(1, 0), 2);
        f.install(false, new FakePlugin(1, 0), 2);

        std::atomic<bool> done{false};
        std::thread caller;
        {
            const juce::ScopedLock block(f.player->getLock()); // a block is running
            caller = std::thread(
                [&]
                {
                    call(*f.player);
                    done = true;
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(done) << name << " went ahead during a block";
        }
        caller.join();
        EXPECT_TRUE(done) << name;
    }
}
