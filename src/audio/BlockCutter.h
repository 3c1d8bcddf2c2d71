#pragma once

#include "processing/MidiAppender.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// Cuts a block of any length into pieces that every client runs: the player analyses fewer than 2048
// samples at a time, while hosts and devices hand over 2048, 4096 or more (large buffers, offline
// rendering). MIDI keeps its place in the block: an event goes into the piece that holds its position
// (an event past the end into the last piece), and what a piece leaves comes back at the piece's start
// plus its position in the piece, never past the piece's end.
//
// Threading: the audio thread of its owner only, but for prepareMidi, which comes while no block runs.
// Nothing allocates while the MIDI of a block fits the room reserved; each event costs the same,
// however many the block holds.
class BlockCutter
{
public:
    static constexpr int maxPieceSamples = 1024;

    BlockCutter();

    /** The block size to prepare clients for when blocks of blockSize samples will come. */
    static int pieceSizeFor(int blockSize) { return std::min(blockSize, maxPieceSamples); }

    /** Room for a block's MIDI of this many events, in each piece and in what the pieces leave. */
    void prepareMidi(int eventsPerBlock);

    /** Calls runPiece(start, length, pieceMidi) for each piece in order; blockMidi then holds what the
        pieces left. A block that fits one piece runs whole, on blockMidi itself. */
    template <typename RunPiece> void run(int numSamples, juce::MidiBuffer& blockMidi, RunPiece&& runPiece)
    {
        if (numSamples <= maxPieceSamples)
        {
            runPiece(0, numSamples, blockMidi);
            return;
        }

        gathered.clear();
        for (int start = 0; start < numSamples; start += maxPieceSamples)
        {
            const int length = std::min(maxPieceSamples, numSamples - start);
            takePiece(blockMidi, start, length, start + length == numSamples);
            runPiece(start, length, piece);
            gatherPiece(start, length);
        }
        MidiAppender::copy(gathered, blockMidi);
    }

private:
    void takePiece(const juce::MidiBuffer& blockMidi, int start, int length, bool isLast);
    void gatherPiece(int start, int length);

    juce::MidiBuffer piece, gathered;
    MidiAppender toPiece, toGathered;
};
