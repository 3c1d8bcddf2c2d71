#pragma once

// A processor that VSTWrapper tells how many MIDI events one of the host's blocks may bring, the room the
// wrapper keeps for them, so that it sizes what its blocks fill before they come; and, as a run of blocks
// ends, how many events the host did not get back for lack of that room.
//
// Threading: prepareHostMidi where the wrapper prepares the processor, just before its prepareToPlay;
// hostMidiDropped on the message thread, where the wrapper suspends it or, still resumed, deletes it.
class HostMidiRoom
{
public:
    virtual ~HostMidiRoom() = default;
    virtual void prepareHostMidi(int eventsPerBlock) = 0;
    virtual void hostMidiDropped(int events, int eventsPerBlock) = 0;
};
