/*
 * Moves MIDI between a block and its pieces, in buffers reserved up front.
 */
#include "audio/BlockCutter.h"

namespace
{
// Room for the MIDI of a busy block without growing on the audio thread.
constexpr int reservedMidiEvents = 1024;
} // namespace

BlockCutter::BlockCutter()
{
    prepareMidi(reservedMidiEvents);
}

void BlockCutter::prepareMidi(int eventsPerBlock)
{
    MidiAppender::reserve(piece, eventsPerBlock);
    MidiAppender::reserve(gathered, eventsPerBlock);
}

void BlockCutter::takePiece(const juce::MidiBuffer& blockMidi, int start, int length, bool isLast)
{
    piece.clear();
    for (const auto event : blockMidi)
    {
        const int position = event.samplePosition;
        // With a 2500-sample block, pieces start at 0, 1024 and 2048; an event at 2600 goes to the
        // last piece at 451, a negative one to the first at 0.
        const bool inPiece = (position >= start || start == 0) && (position < start + length || isLast);
        if (inPiece)
            toPiece.add(piece, event.data, event.numBytes, juce::jlimit(0, length - 1, position - start));
    }
}

void BlockCutter::gatherPiece(int start, int length)
{
    // Positions are clamped to the piece again in case a client left one outside it.
    for (const auto event : piece)
        toGathered.add(gathered, event.data, event.numBytes,
                       start + juce::jlimit(0, length - 1, event.samplePosition));
}
