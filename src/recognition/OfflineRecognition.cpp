#include "recognition/OfflineRecognition.h"

#include "recognition/PlayerOutputFilter.h"

#include <algorithm>

std::vector<RecognisedMessage> recogniseAudio(GuitarRecognitionProcessor4& recogniser,
                                              const juce::AudioBuffer<float>& audio, double sampleRate,
                                              int blockSize)
{
    std::vector<RecognisedMessage> out;
    if (blockSize <= 0 || audio.getNumChannels() == 0)
        return out;

    const int channels = juce::jmin(2, audio.getNumChannels());
    std::vector<float> mono((size_t)blockSize);
    NoteState frame;
    int frames = 0;
    for (int pos = 0; pos + blockSize <= audio.getNumSamples(); pos += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += audio.getSample(c, pos + i);
            mono[(size_t)i] = sum / (float)channels;
        }

        juce::MidiBuffer midi;
        if (recogniser.processBlock(mono.data(), blockSize, midi, frame))
            ++frames;
        const double timeMs = (double)pos * 1000.0 / sampleRate;
        for (const auto metadata : midi)
            out.push_back({timeMs, frames, metadata.getMessage()});

        TabChord chord;
        while (recogniser.popLatestChord(chord))
        {
        }
        TabChord events;
        while (recogniser.popNoteEvents(events))
        {
        }
    }
    return out;
}

juce::String describeRecognisedMessages(const std::vector<RecognisedMessage>& messages)
{
    juce::String text;
    for (const RecognisedMessage& m : messages)
    {
        text << juce::String(m.timeMs, 2) << "\t";
        // Controllers 120 and 121 carry loudness and brightness here, not their channel-mode meanings.
        if (m.message.isController())
            text << "Controller " << m.message.getControllerNumber() << ": " << m.message.getControllerValue()
                 << " Channel " << m.message.getChannel() << "\n";
        else
            text << m.message.getDescription() << "\n";
    }
    return text;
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
