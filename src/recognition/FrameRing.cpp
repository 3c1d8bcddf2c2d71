/*
 * Implements the frame ring with two positions that wrap over its 16 slots; equal positions mean
 * empty, so one slot always stays free.
 */
#include "recognition/FrameRing.h"

FrameRing::FrameRing() : slots(new NoteState[capacity]) {}

void FrameRing::push(const NoteState& frame)
{
    if (next(writePosition) == readPosition)
        readPosition = next(readPosition);

    slots[writePosition] = frame;
    writePosition = next(writePosition);
}

bool FrameRing::pop(NoteState& frame)
{
    if (readPosition == writePosition)
        return false;

    frame = slots[readPosition];
    readPosition = next(readPosition);
    return true;
}
