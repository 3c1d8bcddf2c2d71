#include "PlayerTestSupport.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Plucks, a re-pluck, a bend and six-string strums, so the measured part meets every size of chord and
// snapshot the warm-up has met.
std::vector<float> guitarTake(double rate)
{
    std::vector<float> audio((size_t)(rate * 6.0), 0.0f);
    const int strum[] = {40, 45, 50, 55, 59, 64};
    for (double start : {0.0, 3.0})
    {
        guitar_audio::addPluck(audio, rate, start + 0.0, 52, 0.3, start + 0.4);
        guitar_audio::addPluck(audio, rate, start + 0.5, 57, 0.3, start + 0.8);
        guitar_audio::addPluck(audio, rate, start + 0.9, 57, 0.3, start + 1.2);
        guitar_audio::addPluck(audio, rate, start + 1.3, 62, 0.3, start + 1.8, 1.0, start + 1.4);
        for (int s = 0; s < 6; ++s)
            guitar_audio::addPluck(audio, rate, start + 1.9 + 0.017 * s, strum[s], 0.15, start + 2.8);
    }
    return audio;
}
} // namespace

// The whole block road with the real recogniser, on its own audio thread while the message thread pumps:
// once the first take has warmed it up, the second allocates nothing, while notes still come out.
TEST(PlayerAllocation, BlocksAllocateNothingAfterWarmUp)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    juce::MessageManager::getInstance();
    TactusEngine engine("");
    ASSERT_TRUE(engine.start(new FakeAudioSystem(44100)).isEmpty());
    auto* player = engine.setTracking(10);
    ASSERT_NE(player, nullptr);
    player->setMidiOutputEnabled(true);
    player->setPitchBendRange(2);

    const auto audio = guitarTake(44100.0);
    const size_t half = audio.size() / 2;
    constexpr int blockSize = 256;
    std::atomic<bool> done{false};
    long allocations = -1;
    int noteOns = 0;

    std::thread audioThread(
        [&]
        {
            float out0[blockSize], out1[blockSize];
            float* out[2] = {out0, out1};
            juce::MidiBuffer midi;
            midi.ensureSize(8192);
            auto runBlocks = [&](size_t from, size_t to)
            {
                for (size_t pos = from; pos + blockSize <= to; pos += blockSize)
                {
                    const float* in[2] = {audio.data() + pos, audio.data() + pos};
                    midi.clear();
                    player->processFloat(in, 2, out, 2, blockSize, midi);
                    for (const auto m : midi)
                        noteOns += m.getMessage().isNoteOn() ? 1 : 0;
                }
            };
            runBlocks(0, half);
            noteOns = 0;
            {
                AllocationCounter count;
                runBlocks(half, audio.size());
                allocations = count.getCount();
            }
            done = true;
        });
    while (!done)
    {
        engine.processPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audioThread.join();

    EXPECT_EQ(allocations, 0);
    EXPECT_GE(noteOns, 8);
}
