// Recognises the notes of a recorded guitar as the program does: WAV in, a standard MIDI file of what the
// program would send and a text listing of what the recogniser found out.
//   tn-recognise <input.wav> <output.mid> <output.txt> [--block N] [--polyphony N] [--preset NAME]
//                [--bend-range N]
// The recogniser gets the program's defaults: polyphony 5 and the recognition set-up "Electric Guitar,
// Default", or the named one (a factory set-up or one of the user's), applied as the program applies it.
// Bends are written for a bend range of 2 semitones unless --bend-range says otherwise (0: no bends).

#include "app/SettingsFile.h"
#include "core/ProductInfo.h"
#include "recognition/OfflinePresetTarget.h"
#include "recognition/OfflineRecognition.h"
#include "recognition/RecognitionPresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <iostream>
#include <limits>
#include <memory>

namespace
{
constexpr int guitarKind = 10;

int usage()
{
    std::cerr << "usage: tn-recognise <input.wav> <output.mid> <output.txt> [--block N] [--polyphony N] "
                 "[--preset NAME] [--bend-range N]\n";
    return 2;
}

// Writes a file from its start, streamed; says so on standard error when it cannot.
bool writeFile(const char* path, const std::function<bool(juce::OutputStream&)>& write)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    juce::FileOutputStream out(file);
    bool ok = out.openedOk() && out.setPosition(0) && out.truncate().wasOk() && write(out);
    out.flush();
    ok = ok && out.getStatus().wasOk();
    if (!ok)
        std::cerr << "tn-recognise: cannot write " << file.getFullPathName() << "\n";
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();

    int blockSize = 256;
    int polyphony = 5;
    int bendRange = 2;
    juce::String presetName;
    for (int i = 4; i < argc; ++i)
    {
        const juce::String option(argv[i]);
        if (i + 1 >= argc)
            return usage();
        const juce::String argument(juce::CharPointer_UTF8(argv[++i]));
        const int value = argument.getIntValue();
        if (option == "--block" && argument.containsOnly("0123456789") && argument.getLargeIntValue() > 0)
            blockSize =
                (int)juce::jmin(argument.getLargeIntValue(), (juce::int64)std::numeric_limits<int>::max());
        else if (option == "--polyphony" && value > 0)
            polyphony = value;
        else if (option == "--bend-range" && argument.containsOnly("0123456789") && value <= 12)
            bendRange = value;
        else if (option == "--preset" && argument.isNotEmpty())
            presetName = argument;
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
        new GuitarRecognitionProcessor4(guitarKind, (int)std::lround(rate)));
    recogniser->setPolyphony(polyphony);

    // The user's set-ups are read where the program keeps them; nothing is written there.
    const auto userFolder = SettingsFile::defaultFileFor(productNameOfKind(guitarKind)).getParentDirectory();
    OfflinePresetTarget target(*recogniser, guitarKind, userFolder);
    RecognitionPresetManager presets(target, RecognitionPresetManager::Access::readOnly);
    presets.loadPresets();
    for (const auto& note : target.getNotes())
        std::cerr << "tn-recognise: " << note << "\n";
    if (presetName.isNotEmpty() && !presets.selectPreset(presetName))
    {
        juce::StringArray factory, user;
        presets.getPresetNames(factory, user);
        factory.addArray(user);
        std::cerr << "tn-recognise: no recognition set-up named \"" << presetName
                  << "\"; there are: " << factory.joinIntoString(", ") << "\n";
        return 2;
    }

    const auto messages = recogniseAudio(*recogniser, audio, rate, blockSize);

    const bool written =
        writeFile(argv[2], [&](juce::OutputStream& out)
                  { return recognisedMidiFile(messages, bendRange).writeTo(out); }) &&
        writeFile(argv[3], [&](juce::OutputStream& out) { return writeRecognisedMessages(messages, out); });
    if (!written)
        return 1;
    std::cout << messages.size() << " messages from " << audio.getNumSamples() << " samples at " << rate
              << " Hz with the recognition set-up \"" << presets.getCurrentName() << "\"\n";
    return 0;
}
