/*
 * Builds a sample bank from a line-based SFZ map. The archive constructor takes the node itself
 * when its name ends in .sfz, otherwise its first direct child that does, and reads at most 16 MiB
 * of that entry. The parser walks the text line by line. Each region header opens a StereoSound,
 * and the single opcode found on each later line fills it in. Group headers set default velocities
 * that a region takes when it closes. Named samples are decoded from the map's parent folder, and
 * extractUsedSounds later keeps only the sounds a track reaches.
 */
#include "instruments/SampleBankSfz.h"

#include "core/Archive.h"
#include "core/WavPrecheck.h"
#include "engine/score/Track.h"
#include "instruments/SampleZone.h"

#include <climits>
#include <cstdlib>

namespace
{
// Tested in this order; the first whose "name=" occurs in a line is the line's only opcode.
const char* const opcodeNames[] = {"sample", "lokey", "hikey",      "pitch_keycenter", "key",
                                   "lovel",  "hivel", "loop_start", "loop_end",        "tune"};

// Like the C library's atoi, without its overflow.
int toInt(const juce::String& text)
{
    // strtol skips leading spaces and stops at the first non-digit, so "60 // c" gives 60 and "c4"
    // gives 0. A long may be wider than int, so the result is clamped; an out-of-range text ends
    // up as INT_MIN or INT_MAX.
    const long value = std::strtol(text.toRawUTF8(), nullptr, 10);
    return (int)juce::jlimit<long>(INT_MIN, INT_MAX, value);
}

bool isSfzName(const juce::String& name)
{
    return name.endsWithIgnoreCase(".sfz");
}

// Longest sample a region accepts, and (twice this) most samples over all its channels: a damaged file
// must not ask for an absurd buffer.
constexpr juce::int64 maxSampleLength = 1 << 26;

// Largest part of a sample map that is read; real maps are a fraction of this.
constexpr juce::int64 maxSfzBytes = 16 << 20;

// A region being read: its sound and the loop end that becomes a loop length when it closes.
struct OpenRegion
{
    StereoSound::Ptr sound;
    int loopEnd = 0;
};
} // namespace

int SampleBankSfz::parseKey(const juce::String& value)
{
    // A value of "0" also falls through here and fails every name below, so it still yields 0.
    if (const int number = toInt(value); number != 0)
        return number;
    static const char* const names[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    // The whole value must equal a name, so "c4" gives 12 * 5 + 0 = 60 and "a#2" gives 46, while
    // "c1" or "c4 " with text after it gives 0.
    for (int octave = 2; octave <= 7; ++octave)
        for (int semitone = 0; semitone < 12; ++semitone)
            if (value.equalsIgnoreCase(juce::String(names[semitone]) + juce::String(octave)))
                return 12 * (octave + 1) + semitone;
    return 0;
}

SampleBankSfz::SampleBankSfz(Archive* node, std::function<bool()> stopQuestion)
    : shouldStop(std::move(stopQuestion))
{
    // A null node leaves the bank empty.
    if (node == nullptr)
        return;
    if (isSfzName(node->getName()))
    {
        readSfz(*node);
        return;
    }
    // Only direct children are searched; the first one with an .sfz name wins.
    for (int i = 0; i < node->getNumChildren(); ++i)
        if (Archive* child = node->getChild(i); child != nullptr && isSfzName(child->getName()))
        {
            readSfz(*child);
            return;
        }
}

SampleBankSfz::SampleBankSfz(const juce::String& sampleMap, const SampleSource& source,
                             std::function<bool()> stopQuestion)
    : shouldStop(std::move(stopQuestion))
{
    readSfz(sampleMap, source);
}

void SampleBankSfz::readSfz(Archive& sfzNode)
{
    std::unique_ptr<juce::InputStream> stream(sfzNode.createEntryStream());
    if (stream == nullptr)
        return;
    // Only the start of a map of absurd size is read: a damaged archive may claim gigabytes for it.
    juce::MemoryOutputStream text;
    text.writeFromInputStream(*stream, maxSfzBytes);
    // sfzNode is captured by reference, which holds because the lambda is only called during this
    // synchronous parse.
    readSfz(text.toString(),
            [&](const juce::String& path, StereoSound& sound) { loadSample(sfzNode, sound, path); });
}

void SampleBankSfz::readSfz(const juce::String& sampleMap, const SampleSource& source)
{
    juce::StringArray lines;
    lines.addLines(sampleMap);

    OpenRegion region;
    // Group velocity defaults span 1 to 127 until a group header's lovel or hivel narrows them.
    int groupHighVelocity = 127, groupLowVelocity = 1;
    bool inGroupHeader = false;

    // Each region is added to the bank even if its sample failed to load, so it stays silent. A
    // zero field counts as unset and takes the current group velocities or root key 60. The loop
    // end is inclusive: loop_start=100 and loop_end=199 give a loop length of 100. The sum is done
    // in 64 bits and clamped, so extreme values cannot overflow.
    auto closeRegion = [&]
    {
        if (region.sound == nullptr)
            return;
        StereoSound& sound = *region.sound;
        sounds.add(region.sound);
        if (sound.highVelocity == 0)
            sound.highVelocity = groupHighVelocity;
        if (sound.lowVelocity == 0)
            sound.lowVelocity = groupLowVelocity;
        if (sound.rootKey == 0)
            sound.rootKey = 60;
        if (region.loopEnd > sound.loopStart)
            sound.loopLength =
                (int)juce::jmin<juce::int64>(INT_MAX, (juce::int64)region.loopEnd - sound.loopStart + 1);
        // Resetting the region makes the next region header start from defaults.
        region = {};
    };

    for (const auto& line : lines)
    {
        // The stop question is asked once before each line, so a stop takes effect between two
        // samples.
        if (shouldStop && shouldStop())
        {
            stopped = true;
            return;
        }
        // A line containing "//" is never taken as a header, but the opcode search below still
        // runs on it.
        if (!line.contains("//"))
        {
            // A group header does not close the open region. It only resets the group velocities
            // and routes the following lovel and hivel to the group until the next region header.
            if (line.contains("<group>"))
            {
                groupHighVelocity = 127;
                groupLowVelocity = 1;
                inGroupHeader = true;
            }
            else if (line.contains("<region>"))
            {
                closeRegion();
                region.sound = new StereoSound();
                inGroupHeader = false;
            }
        }

        juce::String opcode, value;
        // Only the first name found counts, and its value runs to the end of the line. So
        // "lokey=36 hikey=40" reads lokey with value "36 hikey=40", which toInt turns into 36, and
        // the hikey is lost. Testing lokey and hikey before key keeps "lokey=" from being read as
        // "key=".
        for (const char* name : opcodeNames)
        {
            const juce::String key = juce::String(name) + "=";
            if (const int at = line.indexOf(key); at >= 0)
            {
                opcode = name;
                value = line.substring(at + key.length());
                break;
            }
        }
        if (opcode.isEmpty())
            continue;

        // Group velocities are clamped so that lovel is at least 1 and hivel at most 127.
        if (inGroupHeader && (opcode == "lovel" || opcode == "hivel"))
        {
            if (opcode == "lovel")
                groupLowVelocity = juce::jmax(toInt(value), 1);
            else
                groupHighVelocity = juce::jmin(toInt(value), 127);
            continue;
        }
        // Opcodes before the first region header are dropped, except group velocities.
        if (region.sound == nullptr)
            continue;
        StereoSound& sound = *region.sound;

        if (opcode == "sample")
            source((value.startsWithChar('\\') ? value.substring(1) : value).toLowerCase(), sound);
        else if (opcode == "lokey")
        {
            // The key range is kept ordered: lokey=70 on a fresh region (highKey 0) also raises
            // highKey to 70.
            sound.lowKey = parseKey(value);
            sound.highKey = juce::jmax(sound.highKey, sound.lowKey);
        }
        else if (opcode == "hikey")
        {
            sound.highKey = parseKey(value);
            // Likewise hikey=40 after lokey=50 pulls lowKey down to 40.
            sound.lowKey = juce::jmin(sound.lowKey, sound.highKey);
        }
        else if (opcode == "pitch_keycenter")
            sound.rootKey = parseKey(value);
        else if (opcode == "key")
            sound.addKey(parseKey(value));
        else if (opcode == "lovel" || opcode == "hivel")
            addZoneVelocity(sound, toInt(value));
        else if (opcode == "loop_start")
            sound.loopStart = toInt(value);
        else if (opcode == "loop_end")
            region.loopEnd = toInt(value);
        else if (opcode == "tune")
            sound.tune = toInt(value);
    }
    closeRegion();
}

void SampleBankSfz::loadSample(Archive& sfzNode, StereoSound& sound, const juce::String& path)
{
    // Sample paths are resolved against the folder that holds the map.
    Archive* folder = sfzNode.getParent();
    if (folder == nullptr)
        return;
    std::unique_ptr<juce::InputStream> stream(folder->createInputStream(path));
    if (stream == nullptr)
        return;

    std::unique_ptr<juce::AudioFormat> format;
    const bool ogg = path.endsWithIgnoreCase(".ogg");
    // Any extension other than .ogg is decoded as WAV and must first pass the header precheck.
    if (!ogg && !wavHeaderIsSafe(*stream))
        return;
    if (ogg)
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    // The length is read before the stream is released to the reader, which owns it from then on;
    // with true, the stream is deleted even if opening fails.
    const juce::int64 fileBytes = stream->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.release(), true));
    // Caps: at most 2^26 frames, 1 to 64 channels, and at most 2^27 samples in total. Stereo at
    // the frame cap passes; three channels at it fail.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > maxSampleLength ||
        reader->numChannels == 0 || reader->numChannels > 64 ||
        reader->lengthInSamples * reader->numChannels > 2 * maxSampleLength)
        return;

    // A WAV header may claim more frames than its file holds: the framework would make up silence for
    // the rest, at the cost of a buffer and a read of that size.
    juce::int64 length = reader->lengthInSamples;
    // For 16-bit stereo the frame size is 4 bytes, so a 1,000,000-byte file allows at most 250,000
    // frames (header bytes included). Ogg is compressed and is skipped, and so are depths under 8
    // bits, which give 0 here.
    const juce::int64 frameBytes = (juce::int64)reader->numChannels * (reader->bitsPerSample / 8);
    if (!ogg && frameBytes > 0 && fileBytes >= 0)
        length = juce::jmin(length, fileBytes / frameBytes);
    if (length > 0)
        sound.readFrom(*reader, 0, (int)length);
}

SampleBank::Ptr SampleBankSfz::extractUsedSounds(const Track& track) const
{
    Track::NoteUsage usage;
    track.collectNoteUsage(usage);

    SampleBank::Ptr used = new SampleBank();
    // For each note and velocity the track plays, only the first matching sound in bank order is
    // taken. It is added once, as the same object rather than a copy.
    for (const auto& [note, velocities] : usage)
        for (const auto& entry : velocities)
        {
            const int velocity = entry.first;
            for (auto* sound : sounds)
                if (sound->appliesTo(note, velocity))
                {
                    if (!used->sounds.contains(sound))
                        used->sounds.add(sound);
                    break;
                }
        }
    // A track that reaches no sound gets null, and no empty bank is encoded.
    if (used->sounds.isEmpty())
        return nullptr;
    used->encodeAudio();
    return used;
}
