// Recognises the notes of a recorded guitar: WAV in, a standard MIDI file and a text listing out.
//   tn-recognise <input.wav> <output.mid> <output.txt> [--block N] [--polyphony N] [--mode N]

#include "recognition/OfflineRecognition.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <memory>

namespace
{
int usage()
{
    std::cerr << "usage: tn-recognise <input.wav> <output.mid> <output.txt> [--block N] [--polyphony N] "
                 "[--mode N]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();

    int blockSize = 256;
    int polyphony = 6;
    int mode = 1;
    for (int i = 4; i < argc; ++i)
    {
        const juce::String option(argv[i]);
        if (i + 1 >= argc)
            return usage();
        const int value = juce::String(argv[++i]).getIntValue();
        if (option == "--block" && value > 0 && value < 2048)
            blockSize = value;
        else if (option == "--polyphony" && value > 0)
            polyphony = value;
        else if (option == "--mode" && value >= 0 && value <= 4)
            mode = value;
        else
            return usage();
    }

    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input));
    if (reader == nullptr)
    {
        std::cerr << "tn-recognise: cannot read audio from " << input.getFullPathName() << "\n";
        return 1;
    }
    if (reader->lengthInSamples > (juce::int64)std::numeric_limits<int>::max() || reader->numChannels == 0)
    {
        std::cerr << "tn-recognise: unsupported audio file " << input.getFullPathName() << "\n";
        return 1;
    }

    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    const double rate = reader->sampleRate;

    juce::ReferenceCountedObjectPtr<GuitarRecognitionProcessor4> recogniser(
        new GuitarRecognitionProcessor4(10, (int)std::lround(rate)));
    recogniser->setPolyphony(polyphony);
    recogniser->setSpectrumMode(mode);
    const auto messages = recogniseAudio(*recogniser, audio, rate, blockSize);

    const juce::File midiPath = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
    const juce::File textPath = juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]);
    juce::FileOutputStream midiOut(midiPath);
    if (!midiOut.openedOk() || !midiOut.setPosition(0) || !midiOut.truncate().wasOk() ||
        !recognisedMidiFile(messages).writeTo(midiOut))
    {
        std::cerr << "tn-recognise: cannot write " << midiPath.getFullPathName() << "\n";
        return 1;
    }
    if (!textPath.replaceWithText(describeRecognisedMessages(messages)))
    {
        std::cerr << "tn-recognise: cannot write " << textPath.getFullPathName() << "\n";
        return 1;
    }
    std::cout << messages.size() << " messages from " << audio.getNumSamples() << " samples at " << rate
              << " Hz\n";
    return 0;
}
