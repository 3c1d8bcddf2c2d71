#pragma once

#include "recognition/NoteState.h"

#include <memory>

// The newest analysed frames for the visualisations: 16 slots, so at most 15 frames are held; a push into
// a full ring drops the oldest frame. Every frame is read by the first reader that drains the ring.
//
// Threading: message thread only (the controller pushes, the visualisations pop); no synchronisation.
class FrameRing
{
public:
    static constexpr int capacity = 16;

    FrameRing();

    // Stores a copy of the frame as the newest.
    void push(const NoteState& frame);

    // Copies the oldest frame into frame and removes it; false (frame untouched) when the ring is empty.
    bool pop(NoteState& frame);

private:
    static int next(int position) { return position + 1 == capacity ? 0 : position + 1; }

    int readPosition = 0;
    int writePosition = 0;
    std::unique_ptr<NoteState[]> slots;
};
