/*
 * Default behaviour of the recogniser base. The two pops drain the queues that processBlock fills,
 * for the player to read. The level getters return a fixed 0.5, and the setters and state calls do
 * nothing unless a recogniser overrides them.
 */
#include "recognition/RecognitionProcessor.h"

RecognitionProcessor::RecognitionProcessor()
{
    // The queue's chord buffers get room for maxChordNotes notes before any audio runs, so chords
    // passed through the queue fit storage that is already allocated.
    chordQueue.prepareBuffers([](TabChord& chord) { chord.notes.ensureStorageAllocated(maxChordNotes); });
}

void RecognitionProcessor::alignFrames(juce::int64) {}

bool RecognitionProcessor::popNoteEvents(TabChord& chord)
{
    bool any = false;
    // Each event lands in the member noteEvent first, then is copied into a note appended after
    // the chord's existing ones.
    while (noteEventQueue.pop(noteEvent))
    {
        chord.notes.append() = noteEvent;
        any = true;
    }
    return any;
}

bool RecognitionProcessor::popLatestChord(TabChord& chord)
{
    bool any = false;
    // Every pop overwrites chord, so only the newest chord survives the loop and the older ones
    // are dropped.
    while (chordQueue.pop(chord))
        any = true;
    return any;
}

float RecognitionProcessor::getNoteLevel(int)
{
    return 0.5f;
}

float RecognitionProcessor::getLevel()
{
    return 0.5f;
}

void RecognitionProcessor::setNoteSensitivity(int, float) {}

void RecognitionProcessor::setSensitivity(float) {}

void RecognitionProcessor::setVelocityGain(float) {}

void RecognitionProcessor::setPolyphony(int) {}

void RecognitionProcessor::setRecognitionOption(int) {}

void RecognitionProcessor::setSingleChannel(bool) {}

void RecognitionProcessor::setSpectrumMode(int) {}

void RecognitionProcessor::restoreState(const juce::MemoryBlock&) {}

bool RecognitionProcessor::saveState(juce::MemoryBlock&)
{
    return false;
}
