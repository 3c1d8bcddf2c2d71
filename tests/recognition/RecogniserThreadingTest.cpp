#include "GuitarAudioFixture.h"

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using namespace guitar_audio;

// A host may change the pitch prediction right before a block, on the audio thread: the change allocates
// nothing and waits for nothing there, and the block plays with the new mode, as a recogniser that was
// given the mode before the same block does, whatever the mode before.
TEST(RecogniserThreading, AModeSetRightBeforeABlockAllocatesNothingAndPlaysInThatBlock)
{
    std::vector<float> audio((size_t)(44100 * 2), 0.0f);
    for (double t = 0.1; t < 1.8; t += 0.4)
        addPluck(audio, 44100.0, t, 57, 0.1, t + 0.35);
    constexpr int blockSize = 256, changeBlock = 100;
    // The recogniser's MIDI, block by block, with the mode set to `to` right before changeBlock.
    const auto render = [&](int from, int to, long* allocations)
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        r.setSpectrumMode(from);
        std::vector<std::vector<std::pair<int, juce::MidiMessage>>> blocks;
        juce::MidiBuffer midi;
        midi.ensureSize(4096); // the caller's buffer has room, as a host's has
        NoteState frame;
        for (size_t start = 0; start + blockSize <= audio.size(); start += blockSize)
        {
            // The change and the block that takes it up, where the new mode's processors start.
            std::optional<AllocationCounter> counter;
            if ((int)(start / blockSize) == changeBlock)
            {
                if (AllocationCounter::isAvailable())
                    counter.emplace();
                r.setSpectrumMode(to);
            }
            midi.clear();
            r.processBlock(audio.data() + start, blockSize, midi, frame);
            if (counter && allocations != nullptr)
                *allocations = counter->getCount();
            counter.reset();
            blocks.emplace_back();
            for (const auto metadata : midi)
                blocks.back().emplace_back(metadata.samplePosition, metadata.getMessage());
        }
        return blocks;
    };
    const auto sameMidi = [](const auto& a, const auto& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].size() != b[i].size())
                return false;
            for (size_t j = 0; j < a[i].size(); ++j)
                if (a[i][j].first != b[i][j].first ||
                    a[i][j].second.getDescription() != b[i][j].second.getDescription())
                    return false;
        }
        return true;
    };
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{1, 4}, {4, 2}, {1, 0}, {0, 3}})
    {
        SCOPED_TRACE("mode " + std::to_string(from) + " to " + std::to_string(to));
        long allocations = 0;
        const auto changed = render(from, to, &allocations);
        EXPECT_EQ(allocations, 0);
        EXPECT_TRUE(sameMidi(changed, render(from, to, nullptr))) << "two runs differ";
        EXPECT_FALSE(sameMidi(changed, render(from, from, nullptr))) << "the change did not reach the blocks";
    }
}

// A storm of setters while blocks run: every note found is a right one, and once the storm is over the
// recogniser finds the plucks as ever. (How many plucks a storm of window changes leaves to be found
// depends on the threads' timing, so only what follows it is counted.)
TEST(RecogniserThreading, SettersDuringBlocksKeepRecognising)
{
    const auto plucks = [](double seconds, double first)
    {
        std::vector<float> audio((size_t)(44100 * seconds), 0.0f);
        for (double t = first; t < seconds - 0.2; t += 0.4)
            addPluck(audio, 44100.0, t, 57, 0.1, t + 0.35);
        return audio;
    };

    GuitarRecognitionProcessor4 r(10, 44100);
    std::atomic<bool> done{false};
    std::thread settings(
        [&]
        {
            int i = 0;
            while (!done.load())
            {
                r.setSpectrumMode(i % 2 == 0 ? 1 : 2);
                r.setSensitivity(0.33f);
                r.setNoteSensitivity(i % 128, 0.7f + 0.3f * (float)(i % 128) / 127.0f);
                r.setLowestNote(40);
                r.setPolyphony(6);
                (void)r.getLevel();
                (void)r.getNoteLevel(57);
                ++i;
                std::this_thread::yield();
            }
        });
    const auto duringStorm = noteMessages(run(r, plucks(2.0, 0.1)));
    done = true;
    settings.join();
    const auto afterStorm = noteMessages(run(r, plucks(3.0, 0.3)));

    for (const auto* events : {&duringStorm, &afterStorm})
        for (const Event& e : *events)
            EXPECT_EQ(e.message.getNoteNumber(), 57);
    int ons = 0;
    for (const Event& e : afterStorm)
        ons += e.message.isNoteOn() ? 1 : 0;
    EXPECT_GE(ons, 5) << "the plucks are found once the windows no longer change under the blocks";
}
} // namespace
