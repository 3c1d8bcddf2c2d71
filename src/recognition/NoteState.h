#pragma once

#include "recognition/NoteRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class TactusActor;
struct TabChord;

// A MIDI buffer whose copy assignment reuses the storage it already has (juce::MidiBuffer's makes a new
// one), so frames copied through a queue allocate nothing once their buffers have grown.
// Threading: as NoteState's; assignment allocates only while the buffer grows past its room.
struct FrameMidiBuffer : juce::MidiBuffer
{
    FrameMidiBuffer() = default;
    FrameMidiBuffer(const FrameMidiBuffer&) = default;
    FrameMidiBuffer& operator=(const FrameMidiBuffer& other)
    {
        if (this != &other)
        {
            data.clearQuick();
            data.addArray(other.data);
        }
        return *this;
    }
};

// The record of one analysis frame: the sounding notes with their pitch history, loudness, brightness and
// harmonics, and the MIDI of the block that produced it. It turns notes into MIDI (the two renderers, which
// remember the sounding keys from one rendering to the next) and MIDI into notes (processMidiBuffer).
//
// Threading: one thread uses a NoteState at a time (the player's on the audio thread, a MIDI-driven user's on
// the thread that runs its MIDI chain); other threads only ever see copies. Adding notes, rendering into a
// MIDI buffer and appending tablature notes may allocate.
struct NoteState
{
    NoteState();

    // Forgets the sounding keys, the producer, the frame values, the notes, the candidates and midiOut.
    // midiIn and residual stay.
    void clear();

    // Appends a note started at its own pitch. A second note-on of a sounding note adds a second record.
    bool addNote(int channel, int note, int velocity);

    // Erases the first active record of the note; false when none sounds.
    bool removeNote(int channel, int note);

    // Note-on, note-off, pitch wheel and controllers 120 (loudness) and 121 (brightness); others are ignored.
    void processMidiMessage(const juce::MidiMessage& message);
    void processMidiBuffer(const juce::MidiBuffer& buffer);

    // Adds the frame's MIDI to out at sample position 0: note-offs, note-ons, a bend of a lone note and the
    // loudest and brightest note's controllers, all on channel 1.
    void renderMidiSingleChannel(juce::MidiBuffer& out, int bendWindowFrames);

    // Adds the frame's MIDI to out at sample position 0, every note with its own bend and controllers on its
    // record's channel.
    void renderMidiPerChannel(juce::MidiBuffer& out, int bendWindowFrames);

    // Appends one recognised tablature note per active record (string 0, fret counted from note 40).
    void appendTabNotes(TabChord& chord) const;

    TactusActor* source = nullptr; // the producer; not owned
    double framePeriodMs = 0.0;
    float level = 0.0f;
    float maxBrightness = 0.0f;
    float residual = 0.0f;
    uint8_t keys[128] = {}; // renderers' sounding keys: 1 (single channel) or the note's channel, 0 = off
    FrameMidiBuffer midiOut;
    FrameMidiBuffer midiIn;
    std::vector<float> candidatePitches;
    std::vector<NoteRecord> notes;
};
