#pragma once

#include "processing/Processor2.h"

#include "core/LockFreeQueue.h"
#include "processing/MidiAppender.h"

// A processor with a queue of injected MIDI messages and a MIDI pipeline that splits a block's
// MIDI into messages and hands them to four overridable handlers: notes, bends in semitones,
// controllers and everything else. What a handler writes lands at the sample position of the event
// it answers, so MIDI that passes through keeps its place in the block; queued messages come at 0.
//
// Threading: addMessage and queueAllNotesOff run on one producing thread at a time (the
// message thread); takeQueuedMessages and the pipeline run on the processing thread. Neither
// side blocks; the pipeline touches only the buffers it is given.
class MidiProcessor : public Processor2
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiProcessor>;

    static constexpr int queueSlots = 200;

    virtual juce::String getDisplayName() { return {}; }

    /** Queues a copy; when the queue is full the oldest queued message is dropped. */
    virtual void addMessage(const juce::MidiMessage& message);
    /** Queues controller 123 (value 0) on channels 1 to 16, in that order. */
    virtual void queueAllNotesOff();
    /** Moves every queued message into midi at position 0, after the events already there. */
    virtual void takeQueuedMessages(juce::MidiBuffer& midi);

    /** Dispatches each event of in, in order, to handleMidiMessage; in and out must differ. */
    virtual void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs);

    /** Velocity above 0 writes a note-on, otherwise a note-off with velocity 0. */
    virtual void handleNote(int channel, int note, int velocity, juce::MidiBuffer& out);
    /** Writes a pitch wheel; 12 semitones is full scale, limited to +-0.9999 of it. */
    virtual void handleBend(int channel, double semitones, juce::MidiBuffer& out);
    virtual void handleController(int channel, int controller, int value, juce::MidiBuffer& out);
    /** Classifies by status byte; what no handler takes is copied unchanged. */
    virtual void handleMidiMessage(const juce::MidiMessage& message, juce::MidiBuffer& out);

    /** The 14-bit wheel value of a bend of -1..1 of full scale, after the +-0.9999 limit. */
    static int bendToWheel(double normalisedBend);
    /** Semitones (12 at full scale) of a 14-bit wheel value. */
    static double wheelToSemitones(int wheel);

protected:
    /** The sample position of the event being handled (0 outside processMidi's dispatch). */
    int eventPosition() const { return position; }
    /** Adds to out at the event's position; a block's events cost the same each, however many. */
    void addAtEvent(juce::MidiBuffer& out, const juce::uint8* data, int numBytes)
    {
        appender.add(out, data, numBytes, position);
    }
    void addAtEvent(juce::MidiBuffer& out, const juce::MidiMessage& message)
    {
        appender.add(out, message, position);
    }

private:
    int position = 0;
    MidiAppender appender;
    LockFreeQueue<juce::MidiMessage, queueSlots> queue;
    juce::MidiMessage popped;
};
