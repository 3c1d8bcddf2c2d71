#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class SFZSound;

// Plays an SFZSound (the first sound, when it is one) on SFZVoices: attack, release, first and legato
// triggers, exclusive groups, and a 10 ms fade of a note that is struck again.
//
// Threading: as juce::Synthesiser: rendering and MIDI run on the audio thread under the synthesiser's
// lock; sounds and voices are added from other threads, each addition under the same lock.
class SFZPlayer : public juce::Synthesiser
{
public:
    void noteOn(int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff(int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

    // The velocity (0..127) of the note's last note-on.
    int getNoteVelocity(int note) const { return note >= 0 && note < 128 ? noteVelocities[note] : 0; }

private:
    SFZSound* getSFZSound() const;

    int noteVelocities[128] = {};
};
