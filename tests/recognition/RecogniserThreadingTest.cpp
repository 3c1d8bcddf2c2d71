#include "GuitarAudioFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace guitar_audio;

TEST(RecogniserThreading, ReplacedProcessorsLiveUntilTheAudioThreadLetsGo)
{
    GuitarRecognitionProcessor4 r(10, 44100);
    std::vector<float> block(256, 0.0f);
    juce::MidiBuffer midi;
    NoteState frame;
    ASSERT_TRUE(r.processBlock(block.data(), 256, midi, frame));

    const GuitarSpectrumProcessor::Ptr oldMain = r.getSpectrumProcessors().main;
    r.setSpectrumMode(3);
    EXPECT_GT(oldMain->getReferenceCount(), 1) << "the audio thread still holds the old processor";

    r.processBlock(block.data(), 256, midi, frame); // takes the new processors
    r.setSpectrumMode(2);                           // the next set-up releases what nobody uses
    EXPECT_EQ(oldMain->getReferenceCount(), 1) << "only this test holds the replaced processor now";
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
