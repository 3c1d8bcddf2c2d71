#pragma once

#include "recognition/GuitarRecognitionProcessor4.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Runs recorded audio through a recogniser the way the player feeds it live: up to two channels averaged to
// mono, fixed-size blocks (the last one may be shorter, so that the whole recording is heard), the chord and
// note-event queues drained after every block. Notes still sounding at the end of the recording end there,
// and every bend left off centre is centred there.
// Threading: any one thread; allocates freely (not for the audio thread).
struct RecognisedMessage
{
    double timeMs; // the last sample of the hop whose frame produced it
    int frame;     // count of frames completed up to and including the one that produced it
    juce::MidiMessage message;
};

std::vector<RecognisedMessage> recogniseAudio(GuitarRecognitionProcessor4& recogniser,
                                              const juce::AudioBuffer<float>& audio, double sampleRate,
                                              int blockSize);

// One line per message, written to out as it is made: the time in milliseconds and the message's
// description (controllers by number). False when out refused a write.
bool writeRecognisedMessages(const std::vector<RecognisedMessage>& messages, juce::OutputStream& out);

// A type-1 MIDI file of one track with one tick per millisecond, holding what the player sends for the
// messages: bends rescaled to bendRange semitones (0 drops them), no loudness or brightness controllers.
juce::MidiFile recognisedMidiFile(const std::vector<RecognisedMessage>& messages, int bendRange);
