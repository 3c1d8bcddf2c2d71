#pragma once

#include "core/LockFreeQueue.h"
#include "recognition/NoteState.h"
#include "recognition/TabChord.h"
#include "recognition/TabNote.h"
#include "recognition/Tuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Base of the note recognisers: turns blocks of mono audio into recognised notes, rendered into the block's
// MIDI and published as tablature records on two queues that the player drains after each block.
//
// Threading: processBlock and the two pops run on the audio thread, the pops after processBlock in the same
// block (each queue has one writer and one reader). Setters and getters may be called from any thread that
// holds a reference (the message thread, the host's threads in the plug-in, the audio thread before
// processBlock); they are plain stores, take no lock and allocate nothing. The reference count is atomic; the last release may happen on any thread.
class RecognitionProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecognitionProcessor>;

    static constexpr int queueSlots = 100;
    static constexpr int maxChordNotes = 64; // the most notes a recogniser follows at once

    RecognitionProcessor();

    ~RecognitionProcessor() override = default;

    // Analyses one block; renders recognised notes into midi and the frame. True when a frame completed.
    virtual bool processBlock(const float* samples, int numSamples, juce::MidiBuffer& midi,
                              NoteState& frame) = 0;

    // Lays the frames on the song's grid: the next block starts at songSample, and from it a frame
    // completes at every whole hop of the song, whatever the recogniser heard before. Audio thread, before
    // processBlock. Recognisers without frames ignore it.
    virtual void alignFrames(juce::int64 songSample);

    // Drains the note events into chord, after the notes it already holds; false when there were none.
    virtual bool popNoteEvents(TabChord& chord);

    // Drains the chord queue into chord, which ends up holding the newest chord; false leaves chord alone.
    virtual bool popLatestChord(TabChord& chord);

    virtual float getNoteLevel(int note);
    virtual float getLevel();
    virtual void setNoteSensitivity(int note, float value);
    virtual void setSensitivity(float value);
    virtual void setVelocityGain(float value);

    // Tunes the recogniser to a lowest open string; returns the tuning it now uses.
    virtual Tuning setLowestNote(int note) = 0;

    virtual void setPolyphony(int value);
    virtual void setRecognitionOption(int value);
    virtual void setSingleChannel(bool value);
    virtual void setSpectrumMode(int mode);
    virtual void restoreState(const juce::MemoryBlock& state);

    // False (state untouched) when the recogniser keeps no state.
    virtual bool saveState(juce::MemoryBlock& state);

protected:
    // Written by processBlock with forcePush (the oldest item gives way), read by the pops.
    LockFreeQueue<TabChord, queueSlots> chordQueue;
    LockFreeQueue<TabNote, queueSlots> noteEventQueue;

private:
    TabNote noteEvent; // popNoteEvents' landing place, kept so draining the queue allocates nothing

    JUCE_DECLARE_NON_COPYABLE(RecognitionProcessor)
};
