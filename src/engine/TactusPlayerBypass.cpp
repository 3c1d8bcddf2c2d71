// The player's bypassed blocks: the guitar passes through dry, what the MIDI stream left sounding ends
// once, the sustain pedal follows the host's, and nothing else runs until the blocks run as before.
#include "engine/TactusPlayer.h"

#include <algorithm>

namespace
{
bool isNoteOff(const juce::uint8* data, int size)
{
    const int status = data[0] & 0xf0;
    return size == 3 && (status == 0x80 || (status == 0x90 && data[2] == 0));
}

bool isNoteOn(const juce::uint8* data, int size)
{
    return size == 3 && (data[0] & 0xf0) == 0x90 && data[2] > 0;
}

bool isSustainPedal(const juce::uint8* data, int size)
{
    return size == 3 && (data[0] & 0xf0) == 0xb0 && data[1] == 64;
}
} // namespace

void TactusPlayer::runBypassed(const float* const* in, int numInputChannels, float* const* out,
                               int numOutputChannels, int numSamples, juce::MidiBuffer& midi,
                               Processor2* instrument, bool keep)
{
    if (out != nullptr && numOutputChannels > 0)
        copyInput(in, numInputChannels, out, numOutputChannels, numSamples);

    // The host's own MIDI passes as it came, but for the sustain pedal, which is the player's bypassed or
    // not, and the ends of notes the bypass has ended already.
    takeSustainPedal(midi);
    if (!keep)
        midi.clear();
    else if (anyEndedByBypass)
        dropNotesEndedByBypass(midi);

    if (endedForBypass)
        return;
    endedForBypass = true;
    endSoundingNotes(numOutputChannels, numSamples, instrument);
    // Ended on the output too, unless it never reached one.
    if (keep || midiLeftLastBlock)
        midi.addEvents(scratchMidi, 0, -1, 0);
}

void TactusPlayer::endSoundingNotes(int numOutputChannels, int numSamples, Processor2* instrument)
{
    scratchMidi.clear();
    addOutputNoteOffs(scratchMidi);
    outputKeys.processNextMidiBuffer(scratchMidi, 0, numSamples, false);
    for (const auto metadata : scratchMidi)
    {
        endedByBypass[(size_t)(metadata.data[0] & 0x0f)].set(metadata.data[1] & 127);
        anyEndedByBypass = true;
    }

    // The instrument hears the same ends, so that none of its voices waits for the bypass to end; what
    // it plays meanwhile is not heard.
    if (instrument == nullptr || hostsSilenced.load() || scratchMidi.isEmpty() || numOutputChannels <= 0)
        return;
    hostMidi.clear();
    hostMidi.addEvents(scratchMidi, 0, -1, 0);
    instrumentScratch.setSize(numOutputChannels, numSamples, false, false, true);
    instrumentScratch.clear();
    instrument->processBuffer(instrumentScratch, 0, numOutputChannels, sampleRate, hostMidi, &snapshot);
}

void TactusPlayer::dropNotesEndedByBypass(juce::MidiBuffer& midi)
{
    // A note the bypass ended does not end again; once it begins anew, its end is its own.
    scratchMidi.clear();
    for (const auto metadata : midi)
    {
        auto& ended = endedByBypass[(size_t)(metadata.data[0] & 0x0f)];
        const int note = metadata.numBytes > 1 ? metadata.data[1] & 127 : 0;
        if (isNoteOff(metadata.data, metadata.numBytes) && ended.test((size_t)note))
        {
            ended.reset((size_t)note);
            continue;
        }
        if (isNoteOn(metadata.data, metadata.numBytes))
            ended.reset((size_t)note);
        scratchAppender.add(scratchMidi, metadata.data, metadata.numBytes, metadata.samplePosition);
    }
    // Copied back: the block's buffer keeps its own room, which holds what it held.
    MidiAppender::copy(scratchMidi, midi);
    anyEndedByBypass = false;
    for (const auto& channel : endedByBypass)
        anyEndedByBypass = anyEndedByBypass || channel.any();
}

void TactusPlayer::takeSustainPedal(juce::MidiBuffer& midi)
{
    const auto isPedal = [](const juce::MidiMessageMetadata& m)
    {
        return isSustainPedal(m.data, m.numBytes);
    };
    if (std::none_of(midi.cbegin(), midi.cend(), isPedal))
        return;

    // The pedal state follows the host's, so that what comes after the bypass is held or let go as the
    // pedal is then. A release sends nothing: the bypass has ended every note the pedal held.
    scratchMidi.clear();
    for (const auto metadata : midi)
    {
        if (!isPedal(metadata))
        {
            scratchAppender.add(scratchMidi, metadata.data, metadata.numBytes, metadata.samplePosition);
            continue;
        }
        sustainDown = metadata.data[2] >= 32;
        heldNoteOffs.clear();
    }
    MidiAppender::copy(scratchMidi, midi);
}
