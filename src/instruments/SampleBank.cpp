/*
 * Holds sampler sounds either in an owned float buffer or as a read-only view of the caller's
 * samples, and packs a bank's audio into one Ogg Vorbis block and back. readFrom, setMonoSamples
 * and referTo each replace the whole buffer and reset length. applyGain copies a referred buffer
 * first, so the caller's samples never change. encodeAudio writes the sounds and then the grooves
 * back to back into audioBlock, and decodeAudio reads them in that same order, each taking as many
 * frames as its stored length. The lists and every length must therefore match between the two
 * calls.
 */
#include "instruments/SampleBank.h"

#include "instruments/SampleZone.h"

#include <cmath>
#include <vector>

namespace
{
// Each sound goes to the writer in pieces of this many frames, so 30000 frames are written as
// 12288, 12288 and 5424.
constexpr int writeChunkSamples = 12288;
// Passed to the writer as the index into the format's quality options.
constexpr int oggQualityIndex = 2;
} // namespace

// ---------------------------------------------------------------------------------------------------
// StereoSound

const float* StereoSound::getChannelData(int channel) const
{
    if (audio == nullptr || audio->getNumChannels() == 0)
        return nullptr;
    // A channel outside the buffer reads channel 0, so asking a mono sound for channel 1 gives its
    // only channel.
    return audio->getReadPointer(channel >= 0 && channel < audio->getNumChannels() ? channel : 0);
}

void StereoSound::readFrom(juce::AudioFormatReader& reader, juce::int64 readerStart, int numSamples)
{
    const int channels = (int)reader.numChannels;
    // The buffer takes the reader's channel count and is zeroed before the read; length then
    // follows its size.
    auto buffer =
        std::make_unique<juce::AudioBuffer<float>>(juce::jmax(0, channels), juce::jmax(0, numSamples));
    buffer->clear();
    if (channels > 0 && numSamples > 0)
        reader.read(buffer->getArrayOfWritePointers(), channels, readerStart, numSamples);

    audio = std::move(buffer);
    referred = false;
    length = audio->getNumSamples();
    setAttackFromStart();
}

void StereoSound::referTo(const float* samples, int numSamples)
{
    float* channels[] = {const_cast<float*>(samples)}; // only read: applyGain copies them first
    // The buffer copies the pointer array but not the samples, so the local array may go out of
    // scope while the samples must stay.
    audio = std::make_unique<juce::AudioBuffer<float>>(channels, 1, juce::jmax(0, numSamples));
    referred = true;
    length = audio->getNumSamples();
    setAttackFromStart();
}

void StereoSound::setAttackFromStart()
{
    // This only raises the attack: a sound whose first sample on any channel exceeds 0.01 in
    // magnitude gets 100 attack samples, and otherwise attackSamples keeps its value.
    for (int c = 0; c < audio->getNumChannels() && length > 0; ++c)
        if (std::abs(audio->getSample(c, 0)) > 0.01f)
            attackSamples = 100;
}

bool StereoSound::writeTo(juce::AudioFormatWriter& writer) const
{
    const int total = getNumSamples();
    // An empty sound writes nothing and returns false.
    if (total <= 0)
        return false;
    std::vector<const float*> channels((size_t)audio->getNumChannels());
    bool result = false;
    // The value returned is that of the last chunk's write.
    for (int start = 0; start < total; start += writeChunkSamples)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c] = audio->getReadPointer((int)c, start);
        result = writer.writeFromFloatArrays(channels.data(), (int)channels.size(),
                                             juce::jmin(writeChunkSamples, total - start));
    }
    return result;
}

float StereoSound::getPeak() const
{
    // The largest absolute sample over all channels, or 0 when there is no audio.
    return getNumSamples() > 0 ? audio->getMagnitude(0, audio->getNumSamples()) : 0.0f;
}

void StereoSound::applyGain(float factor)
{
    if (audio == nullptr)
        return;
    // The copy constructor makes an owned copy, so the gain never reaches the referred samples.
    if (referred)
        audio = std::make_unique<juce::AudioBuffer<float>>(*audio);
    referred = false;
    audio->applyGain(factor);
}

bool StereoSound::appliesTo(int note, int velocity) const
{
    // A highVelocity of 0 means any velocity: keys 60..64 with highVelocity 0 accept note 62 at
    // any velocity, while a range of 1..127 refuses velocity 0.
    return lowKey <= note && note <= highKey &&
           (highVelocity == 0 || (lowVelocity <= velocity && velocity <= highVelocity));
}

void StereoSound::addKey(int note)
{
    addZoneKey(*this, note);
}

void StereoSound::setMonoSamples(const float* samples, int numSamples)
{
    auto buffer = std::make_unique<juce::AudioBuffer<float>>(1, juce::jmax(0, numSamples));
    // The samples are copied, so the source may change or be freed afterwards.
    if (numSamples > 0)
        buffer->copyFrom(0, 0, samples, numSamples);
    audio = std::move(buffer);
    referred = false;
    length = audio->getNumSamples();
}

// ---------------------------------------------------------------------------------------------------
// Groove

Groove::Groove(const juce::Array<int>& keyList, int grooveLength) : length(grooveLength)
{
    // The keys go into a sorted set, so duplicates collapse and the keys are ordered: {64, 60, 64}
    // is stored as {60, 64}.
    for (int key : keyList)
        keys.add(key);
}

// ---------------------------------------------------------------------------------------------------
// SampleBank

void SampleBank::addSoundsTo(Sampler& sampler) const
{
    for (auto* sound : sounds)
        sampler.addSound(sound);
}

void SampleBank::encodeAudio()
{
    // A filled block means the audio has already been encoded; audio changed since then is not
    // written again.
    if (audioBlock.getSize() > 0)
        return;

    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // The writer is made once, for the first item that asks, and takes that item's rate and
    // channel count (at least one). Every later item goes into the same stream in that format.
    auto ensureWriter = [&](double rate, int channels)
    {
        if (writer != nullptr)
            return true;
        auto stream = std::make_unique<juce::MemoryOutputStream>(audioBlock, false);
        writer.reset(format.createWriterFor(stream.get(), rate, (unsigned int)juce::jmax(1, channels), 16, {},
                                            oggQualityIndex));
        if (writer == nullptr)
            return false;
        // If creation fails, the unique_ptr deletes the stream; on success, releasing it avoids
        // deleting it twice.
        stream.release(); // the writer owns it now
        return true;
    };

    for (auto* sound : sounds)
        if (ensureWriter(sound->sampleRate, sound->getNumChannels()))
            sound->writeTo(*writer);

    for (auto* groove : grooves)
    {
        const int channels = groove->audio != nullptr ? groove->audio->getNumChannels() : 0;
        // An empty groove still makes the writer, at 44100 Hz, if no sound has made it; its frames
        // are then skipped.
        if (!ensureWriter(44100.0, channels) || channels == 0 || groove->audio->getNumSamples() == 0)
            continue;
        writer->writeFromFloatArrays(groove->audio->getArrayOfReadPointers(), channels,
                                     groove->audio->getNumSamples());
    }
    // Destroying the writer finishes the Ogg stream, so audioBlock is complete only after this
    // line.
    writer.reset();
}

void SampleBank::decodeAudio()
{
    // With nothing to restore, the sounds keep whatever audio they have.
    if (audioBlock.getSize() == 0)
        return;

    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(audioBlock, false), true));
    // An unreadable block leaves every sound and groove unchanged.
    if (reader == nullptr || !(reader->sampleRate > 0.0))
        return;

    juce::int64 position = 0;
    // Frames follow the order of encodeAudio: with sounds of 1000 and 500 frames and a 200-frame
    // groove, the reads start at 0, 1000 and 1500.
    for (auto* sound : sounds)
    {
        const int n = sound->length;
        // Every sound takes the stream's rate, whatever rate it had when encoded.
        sound->sampleRate = reader->sampleRate;
        sound->readFrom(*reader, position, n);
        position += n;
    }
    for (auto* groove : grooves)
    {
        const int n = juce::jmax(0, groove->length);
        // A groove takes the stream's channel count, and its peak is measured afresh from the
        // decoded frames.
        groove->audio = std::make_unique<juce::AudioBuffer<float>>((int)reader->numChannels, n);
        groove->audio->clear();
        if (n > 0)
            reader->read(groove->audio->getArrayOfWritePointers(), (int)reader->numChannels, position, n);
        groove->peak = n > 0 ? groove->audio->getMagnitude(0, n) : 0.0f;
        position += n;
    }
}
