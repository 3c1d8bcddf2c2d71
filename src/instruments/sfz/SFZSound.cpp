/*
 * Loads an SFZ instrument from an archive. loadRegions reads the file's text and hands it to
 * SFZTextReader, which calls back into addSample, addRegion, addError and addUnsupportedOpcode.
 * loadSamples then decodes each distinct sample file into memory, and getRegionFor answers lookups
 * in file order. Failures are collected as error texts rather than stopping the load.
 */
#include "instruments/sfz/SFZSound.h"

#include "core/Archive.h"
#include "core/WavPrecheck.h"
#include "instruments/sfz/SFZTextReader.h"

namespace
{
// Largest sample file accepted: a damaged header must not ask for an absurd buffer.
constexpr juce::int64 maxSampleLength = 1 << 26;
// Sample files with no channels or more than this are rejected in loadSample.
constexpr unsigned int maxSampleChannels = 64;

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

SFZSound::SFZSound(Archive* fileNode) : file(fileNode) {}

SFZSound::~SFZSound() = default;

void SFZSound::loadRegions()
{
    juce::MemoryBlock text;
    if (file != nullptr)
        if (std::unique_ptr<juce::InputStream> stream(file->createEntryStream()); stream != nullptr)
            stream->readIntoMemoryBlock(text);

    // An empty file is reported the same way as one that cannot be opened.
    if (text.isEmpty())
    {
        addError("Couldn't read " + quoted(file != nullptr ? file->getName() : juce::String()));
        return;
    }
    // The reader gets an explicit length because the block is not null-terminated.
    SFZTextReader(*this).read(static_cast<const char*>(text.getData()), text.getSize());
}

SFZSampleFile* SFZSound::addSample(juce::String path, juce::String defaultPath)
{
    Archive* folder = file != nullptr ? file->getParent() : nullptr;
    if (folder == nullptr)
        return nullptr;
    // The default path is joined first, and backslashes become slashes: "samples\" plus "a.wav"
    // looks up "samples/a.wav".
    Archive* node = folder->findChild((defaultPath + path).replace("\\", "/"));
    if (node == nullptr)
        return nullptr;

    // Matching by archive node means regions naming the same file share one SFZSampleFile, which
    // loads once.
    for (auto& sample : samples)
        if (sample->node == node)
            return sample.get();
    samples.push_back(std::make_unique<SFZSampleFile>(node));
    return samples.back().get();
}

void SFZSound::loadSamples(juce::AudioFormatManager& formats, std::atomic<double>* progress,
                           juce::Thread* thread)
{
    if (progress != nullptr)
        *progress = 0.0;
    const size_t count = samples.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Stops between files, leaving later samples unloaded and progress short of 1.
        if (thread != nullptr && thread->threadShouldExit())
            return;
        // A failed file is reported and loading goes on with the next one.
        if (!loadSample(formats, *samples[i]))
            addError("Couldn't load sample " + quoted(samples[i]->node->getName()));
        if (progress != nullptr)
            *progress = (double)(i + 1) / (double)count;
    }
    if (progress != nullptr)
        *progress = 1.0;
}

bool SFZSound::loadSample(juce::AudioFormatManager& formats, SFZSampleFile& sample)
{
    std::unique_ptr<juce::InputStream> stream(sample.node->createEntryStream());
    // The stream is checked before any reader is made from it.
    if (stream == nullptr || !wavHeaderIsSafe(*stream))
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::move(stream)));
    // The negated rate test also rejects a NaN rate.
    if (reader == nullptr || reader->lengthInSamples < 0 || reader->lengthInSamples > maxSampleLength ||
        reader->numChannels == 0 || reader->numChannels > maxSampleChannels || !(reader->sampleRate > 0.0))
        return false;

    sample.sampleRate = reader->sampleRate;
    sample.length = (int)reader->lengthInSamples;
    // Four extra frames are allocated and cleared, so they read as silence past the last sample.
    sample.audio.setSize((int)reader->numChannels, sample.length + 4);
    sample.audio.clear();
    reader->read(sample.audio.getArrayOfWritePointers(), sample.audio.getNumChannels(), 0, sample.length);

    const auto& metadata = reader->metadataValues;
    // Only the first loop in the metadata is taken.
    if (metadata.getValue("NumSampleLoops", "0").getIntValue() > 0)
    {
        sample.loopStart = metadata.getValue("Loop0Start", "0").getIntValue();
        sample.loopEnd = metadata.getValue("Loop0End", "0").getIntValue();
    }
    return true;
}

const SFZZone* SFZSound::getRegionFor(int note, int velocity, int trigger) const
{
    for (const auto& region : regions)
    {
        // An attack region also answers a first or legato lookup.
        const bool triggerFits =
            region->trigger == trigger ||
            (region->trigger == SFZZone::attack && (trigger == SFZZone::first || trigger == SFZZone::legato));
        if (triggerFits && region->holds(note, velocity))
            return region.get();
    }
    return nullptr;
}
