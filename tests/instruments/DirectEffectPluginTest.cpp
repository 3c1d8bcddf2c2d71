/*
 * Checks that the built-in Direct entry is not an instrument, and that each createProcessor call
 * gives a separate processor with its own plugin instance. Each processor is named Direct, is
 * built in and is not showable. After prepareToPlay, processing a stereo block leaves every sample
 * unchanged.
 */
#include "instruments/DirectEffectPlugin.h"

#include <gtest/gtest.h>

TEST(DirectEffectPlugin, EveryChoiceMakesANewPassThroughEffect)
{
    DirectEffectPlugin record;
    EXPECT_EQ(record.getIdentifier(), "Direct (Built-in)");
    EXPECT_FALSE(record.isInstrument);

    auto first = record.createProcessor();
    auto second = record.createProcessor();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first->getPluginInstance(), second->getPluginInstance());
    EXPECT_EQ(first->getName(), "Direct");
    EXPECT_TRUE(first->isBuiltIn());
    EXPECT_FALSE(first->isShowable());

    // The block leaves as it came.
    juce::AudioBuffer<float> buffer(2, 64);
    // Channel 1's ramp is offset seven steps from channel 0's, so swapping or mixing the channels
    // would also fail the comparison.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(c, i, 0.01f * (float)(i - c * 7));
    // The copy is taken before processing, so the check afterwards compares against the untouched
    // input.
    const juce::AudioBuffer<float> input(buffer);
    juce::MidiBuffer midi;
    first->prepareToPlay(44100, 64); // as the player prepares its effect
    first->processBuffer(buffer, 2, 2, 44100, midi, nullptr);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(buffer.getSample(c, i), input.getSample(c, i));
}
