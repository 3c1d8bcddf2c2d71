#pragma once

// A processor that lets VSTWrapper put a value the host set into effect in the very block it was set
// before, from the processing thread and without waiting for anyone: the part of the change that the
// block plays with (what the recogniser, the MIDI handler, the instrument and the gains use) is set by
// the blocks alone; the rest (the stored value, what the interface shows) follows on the message thread,
// which leaves the blocks' part alone, so that a value it applies late never overwrites a newer one.
//
// Threading: setForBlock on a processing thread, before a block and never while a block of the processor
// runs; it takes no lock and allocates nothing. applyHostValue on the message thread.
class BlockSettings
{
public:
    virtual ~BlockSettings() = default;
    virtual void setForBlock(int index, float value) = 0;
    /** The rest of a host's value: everything but what the blocks play with. */
    virtual void applyHostValue(int index, float value) = 0;
};
