// The SFZ player under fuzzing: the input is the text of an SFZ file that sits in a folder beside two small
// samples (a looped mono and a stereo WAV file); it is read, its samples are loaded and a few notes are
// played through it.

#include "../FuzzTarget.h"
#include "core/Archive.h"
#include "instruments/sfz/SFZPlayer.h"
#include "instruments/sfz/SFZSound.h"
#include "instruments/sfz/SFZVoice.h"

#include <memory>
#include <vector>

namespace
{
// A folder tree over files held in memory.
class MemoryArchive : public Archive
{
public:
    // The root node: no name, no parent and entry -1, so it has no data of its own; it creates the
    // shared block list that every child made from it reuses.
    MemoryArchive() : Archive("", nullptr), files(std::make_shared<std::vector<juce::MemoryBlock>>()) {}

    void add(const juce::String& path, const juce::MemoryBlock& data)
    {
        files->push_back(data);
        // The block's index in the shared list is what createChild later receives and stores as
        // the child's entry.
        addPath(path, (int)files->size() - 1);
    }

    juce::InputStream* createEntryStream() override
    {
        // The stream reads the block in place rather than copying it, so the shared list must
        // outlive the stream; nodes without an entry (the root and folders) give null.
        return entry >= 0 ? new juce::MemoryInputStream((*files)[(size_t)entry], false) : nullptr;
    }

private:
    MemoryArchive(const juce::String& name, Archive* parent,
                  std::shared_ptr<std::vector<juce::MemoryBlock>> data, int index)
        : Archive(name, parent), files(std::move(data)), entry(index)
    {
    }

    // Each child gets the same shared list, so blocks added at the root stay alive while any node
    // refers to them.
    Archive* createChild(const juce::String& name, int index) override
    {
        return new MemoryArchive(name, this, files, index);
    }

    std::shared_ptr<std::vector<juce::MemoryBlock>> files;
    int entry = -1;
};

// Each channel is a sine offset in phase by its channel number; a looped file gets one WAV loop
// from sample 8 to 40, inside the 48-sample looped file made below.
juce::MemoryBlock wavFile(int channels, int length, bool looped)
{
    juce::AudioBuffer<float> audio(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample(c, i, (float)std::sin(0.3 * i + c));
    juce::StringPairArray metadata;
    if (looped)
    {
        metadata.set("NumSampleLoops", "1");
        metadata.set("Loop0Start", "8");
        metadata.set("Loop0End", "40");
    }
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        new juce::MemoryOutputStream(block, false), 44100.0, (unsigned)channels, 16, metadata, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, length);
    // Destroying the writer finishes the WAV data in block before it is returned; the writer owns
    // the output stream.
    writer.reset();
    return block;
}

void play(SFZSound* sound)
{
    SFZPlayer player;
    // Four voices, twelve 64-sample blocks; even blocks render in stereo, odd ones in mono.
    for (int i = 0; i < 4; ++i)
        player.addVoice(new SFZVoice());
    player.addSound(sound);
    player.setCurrentPlaybackSampleRate(44100.0);

    juce::AudioBuffer<float> mono(1, 64), stereo(2, 64);
    for (int block = 0; block < 12; ++block)
    {
        juce::MidiBuffer midi;
        // Notes step by 37 modulo 128, so block 3 plays note 111 at velocity 1 + 87 = 88, and
        // pitch-wheel values stay within 0..16383 (block 4 gives 20000 % 16384 = 3616).
        const int note = (block * 37) % 128;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)(1 + (block * 29) % 127)), 0);
        midi.addEvent(juce::MidiMessage::pitchWheel(1, (block * 5000) % 16384), 10);
        if (block % 3 == 2)
            midi.addEvent(juce::MidiMessage::noteOff(1, ((block - 1) * 37) % 128), 20);
        auto& out = block % 2 == 0 ? stereo : mono;
        out.clear();
        player.renderNextBlock(out, midi, 0, out.getNumSamples());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the two samples are encoded once per process, not once per input.
    static const juce::MemoryBlock looped = wavFile(1, 48, true), stereo = wavFile(2, 100, false);

    MemoryArchive root;
    root.add("inst.sfz", fuzzBlock(data, size));
    root.add("s.wav", looped);
    root.add("samples/t.wav", stereo);

    SFZSound::Ptr sound = new SFZSound(root.findChild("inst.sfz"));
    // Regions are read before samples are loaded; loading needs a format manager that knows WAV.
    sound->loadRegions();
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    sound->loadSamples(formats);
    play(sound.get());
    return 0;
}
