/*
 * Checks that while recognition is suspended the recogniser gets no block and no input, and that
 * clearing the flag lets the next block reach it.
 */
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

TEST(PlayerRecognitionSuspended, NoRecognitionRunsWhileSuspendedAndItResumesAfter)
{
    EngineFixture f;
    f.engine->setTracking(10);
    juce::MidiBuffer midi;

    f.player->setRecognitionSuspended(true);
    f.runBlock(midi);
    EXPECT_EQ(f.recogniser()->blocks, 0);
    EXPECT_TRUE(f.recogniser()->lastInput.empty());

    f.player->setRecognitionSuspended(false);
    f.runBlock(midi);
    EXPECT_EQ(f.recogniser()->blocks, 1);
}
