#include "processing/MidiProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
TEST(MidiProcessorAllocation, queueAndPipelineAllocateNothingWithRoomyBuffers)
{
    MidiProcessor processor;
    juce::MidiBuffer in, out;
    in.ensureSize(4096);
    out.ensureSize(4096);
    const juce::MidiMessage queued[] = {juce::MidiMessage::noteOn(1, 60, (juce::uint8)90),
                                        juce::MidiMessage::controllerEvent(2, 64, 127)};
    in.addEvent(juce::MidiMessage::noteOn(3, 62, (juce::uint8)0), 10);
    in.addEvent(juce::MidiMessage::pitchWheel(3, 12000), 20);
    in.addEvent(juce::MidiMessage::controllerEvent(3, 1, 5), 30);
    in.addEvent(juce::MidiMessage::programChange(3, 9), 40);

    long allocations = 0;
    {
        ScopedAllocationCount counter;
        for (int block = 0; block < 50; ++block)
        {
            for (const auto& m : queued)
                processor.addMessage(m);
            processor.takeQueuedMessages(in);
            processor.processMidi(in, out, 5.8f);
            out.clear();
            in.clear(0, 1); // drop what the queue added, keep the fixed events
        }
        allocations = counter.get();
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(in.getNumEvents(), 4);
}
} // namespace
