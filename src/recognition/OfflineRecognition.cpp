#include "recognition/OfflineRecognition.h"

#include "dsp/PitchHelpers.h"
#include "recognition/PlayerOutputFilter.h"

#include <algorithm>
#include <array>

namespace
{
// Ends, at endMs, every note that out left sounding and centres every channel's bend that out left off
// centre, as the live player does when it stops: a file or listing never holds a note without its end,
// nor leaves the next one played on that channel bent.
void endSoundingNotes(std::vector<RecognisedMessage>& out, double endMs, int frame)
{
    constexpr int centre = 8192;
    std::array<std::array<bool, 128>, 16> sounding{};
    std::array<int, 16> wheel;
    wheel.fill(centre);
    for (const RecognisedMessage& m : out)
    {
        const auto channel = (size_t)m.message.getChannel() - 1;
        if (m.message.isNoteOnOrOff())
            sounding[channel][(size_t)m.message.getNoteNumber()] = m.message.isNoteOn();
        else if (m.message.isPitchWheel())
            wheel[channel] = m.message.getPitchWheelValue();
    }
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (sounding[(size_t)channel - 1][(size_t)note])
                out.push_back({endMs, frame, juce::MidiMessage::noteOff(channel, note)});
    for (int channel = 1; channel <= 16; ++channel)
        if (wheel[(size_t)channel - 1] != centre)
            out.push_back({endMs, frame, juce::MidiMessage::pitchWheel(channel, centre)});
}

// The framework's description, with a note named as everywhere else in the program (60 is C4, not C3).
juce::String describeMessage(const juce::MidiMessage& message)
{
    const auto description = message.getDescription();
    if (!message.isNoteOnOrOff())
        return description;
    const int note = message.getNoteNumber();
    return description.replaceFirstOccurrenceOf(
        juce::MidiMessage::getMidiNoteName(note, true, true, 3),
        juce::MidiMessage::getMidiNoteName(note, true, true, middleCOctave));
}
} // namespace

std::vector<RecognisedMessage> recogniseAudio(GuitarRecognitionProcessor4& recogniser,
                                              const juce::AudioBuffer<float>& audio, double sampleRate,
                                              int blockSize)
{
    std::vector<RecognisedMessage> out;
    if (blockSize <= 0 || audio.getNumChannels() == 0)
        return out;

    const auto spectra = recogniser.getSpectrumProcessors();
    const int hop = spectra.main != nullptr ? spectra.main->getHopSize() : 1;
    const int channels = juce::jmin(2, audio.getNumChannels());
    std::vector<float> mono((size_t)juce::jmin(blockSize, audio.getNumSamples()));
    NoteState frame;
    for (int pos = 0, length = 0; pos < audio.getNumSamples(); pos += length)
    {
        length = juce::jmin(blockSize, audio.getNumSamples() - pos);
        for (int i = 0; i < length; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += audio.getSample(c, pos + i);
            mono[(size_t)i] = sum / (float)channels;
        }

        juce::MidiBuffer midi;
        const int64_t framesBefore = recogniser.getFrameCount();
        recogniser.processBlock(mono.data(), length, midi, frame);
        for (const auto metadata : midi)
        {
            // Each frame speaks at the last sample of its hop: the first within the block's first hop, the
            // others a hop apart.
            const int position = metadata.samplePosition;
            out.push_back({(double)(pos + position) * 1000.0 / sampleRate,
                           (int)(framesBefore + 1 + position / hop), metadata.getMessage()});
        }

        TabChord chord;
        while (recogniser.popLatestChord(chord))
        {
        }
        TabChord events;
        while (recogniser.popNoteEvents(events))
        {
        }
    }
    endSoundingNotes(out, (double)audio.getNumSamples() * 1000.0 / sampleRate,
                     (int)recogniser.getFrameCount());
    return out;
}

bool writeRecognisedMessages(const std::vector<RecognisedMessage>& messages, juce::OutputStream& out)
{
    // Line by line into the stream: a long recording's listing is never copied whole.
    for (const RecognisedMessage& m : messages)
    {
        juce::String line = juce::String(m.timeMs, 2) + "\t";
        // Controllers 120 and 121 carry loudness and brightness here, not their channel-mode meanings.
        if (m.message.isController())
            line << "Controller " << m.message.getControllerNumber() << ": " << m.message.getControllerValue()
                 << " Channel " << m.message.getChannel() << "\n";
        else
            line << describeMessage(m.message) << "\n";
        if (!out.writeText(line, false, false, nullptr))
            return false;
    }
    return true;
}

juce::MidiFile recognisedMidiFile(const std::vector<RecognisedMessage>& messages, int bendRange)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 0.0); // a quarter per second
    for (const RecognisedMessage& m : messages)
    {
        const int size = m.message.getRawDataSize();
        juce::uint8 bytes[3] = {};
        if (size <= 3)
        {
            std::copy(m.message.getRawData(), m.message.getRawData() + size, bytes);
            if (!PlayerOutputFilter::rewrite(bytes, size, bendRange))
                continue;
        }
        juce::MidiMessage message = size <= 3 ? juce::MidiMessage(bytes, size) : m.message;
        message.setTimeStamp(std::floor(m.timeMs + 0.5));
        track.addEvent(message);
    }
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote(1000);
    file.addTrack(track);
    return file;
}
