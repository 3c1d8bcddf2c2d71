#pragma once

// A processor that VSTWrapper tells how many MIDI events one of the host's blocks may bring, the room the
// wrapper keeps for them, so that it sizes what its blocks fill before they come.
//
// Threading: called where the wrapper prepares the processor, just before its prepareToPlay.
class HostMidiRoom
{
public:
    virtual ~HostMidiRoom() = default;
    virtual void prepareHostMidi(int eventsPerBlock) = 0;
};
