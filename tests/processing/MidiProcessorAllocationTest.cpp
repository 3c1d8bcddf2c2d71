/*
 * Checks that queuing MIDI messages, taking them into a block's buffer and running the pipeline
 * over it allocate no heap memory once the buffers have room, by counting allocations across fifty
 * simulated blocks.
 */
#include "processing/MidiProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
TEST(MidiProcessorAllocation, queueAndPipelineAllocateNothingWithRoomyBuffers)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    MidiProcessor processor;
    juce::MidiBuffer fixed, in, out;
    // Reserved up front so that adding events during the counted blocks never has to grow either
    // buffer.
    in.ensureSize(4096);
    out.ensureSize(4096);
    const juce::MidiMessage queued[] = {juce::MidiMessage::noteOn(1, 60, (juce::uint8)90),
                                        juce::MidiMessage::controllerEvent(2, 64, 127)};
    fixed.addEvent(juce::MidiMessage::noteOn(3, 62, (juce::uint8)0), 10);
    fixed.addEvent(juce::MidiMessage::pitchWheel(3, 12000), 20);
    fixed.addEvent(juce::MidiMessage::controllerEvent(3, 1, 5), 30);
    fixed.addEvent(juce::MidiMessage::programChange(3, 9), 40);

    long allocations = 0;
    {
        AllocationCounter counter;
        for (int block = 0; block < 50; ++block)
        {
            in.clear();
            in.addEvents(fixed, 0, -1, 0);
            for (const auto& m : queued)
                processor.addMessage(m);
            processor.takeQueuedMessages(in);
            processor.processMidi(in, out, 5.8f);
            // Emptied each block so the output never outgrows its reserved room.
            out.clear();
        }
        allocations = counter.getCount();
    }

    EXPECT_EQ(allocations, 0);
    // The four fixed events plus the two queued ones taken in the last block.
    EXPECT_EQ(in.getNumEvents(), 6);
}
} // namespace
