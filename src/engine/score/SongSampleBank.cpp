/*
 * Reads and writes a track's sample bank record. The record holds a gain, two zone counts, the
 * zone records, then tagged items up to the end tag, of which only the audio block is kept. Each
 * zone record is an int length followed by tagged fields up to the end tag; a zone with any
 * groove-key tag becomes a Groove, any other a Sound. The writer puts the counts first and then
 * sounds before grooves, which is the layout the reader's single loop over both counts takes.
 */
#include "engine/score/SongSampleBank.h"

#include "engine/score/SongFileTags.h"
#include "instruments/SampleZone.h"

#include <algorithm>

namespace
{
// The tags inside a zone record; the bank record itself uses the song file's own tags.
enum ZoneTag
{
    grooveKeyTag = 8,
    oldKeyTag = 21,
    velocityTag = 23,
    loopTag = 33,
    tuneTag = 34,
    keysTag = 44,
};
} // namespace

void readSoundZone(SongFileInput& in, SongSampleBank& bank)
{
    SongSampleBank::Sound sound;
    std::set<int> grooveKeys;
    bool isGroove = false;

    // The length comes before any tag, so it is read ahead of the loop.
    sound.length = in.intValue();
    while (!in.atEnd())
    {
        const int tag = in.byte();
        if (tag == SongFileTags::end)
            break;

        switch (tag)
        {
        case keysTag:
            sound.rootKey = in.signedByte();
            sound.lowKey = in.signedByte();
            sound.highKey = in.signedByte();
            // Keeps lowKey no greater than highKey; for example, low 70 and high 60 become low 60.
            sound.lowKey = std::min(sound.lowKey, sound.highKey);
            break;
        case velocityTag:
            // The writer emits two velocity tags per sound, low first and then high.
            addZoneVelocity(sound, in.signedByte());
            break;
        case loopTag:
            sound.loopStart = in.intValue();
            sound.loopLength = in.intValue();
            break;
        case tuneTag:
            sound.tune = in.signedByte();
            break;
        case oldKeyTag:
            addZoneKey(sound, in.signedByte());
            break;
        case grooveKeyTag:
            grooveKeys.insert(in.intValue());
            isGroove = true;
            break;
        default:
            break; // a lone byte
        }
    }

    // A groove keeps only its keys and length; the other fields read into sound are dropped.
    if (isGroove)
        bank.grooves.push_back({std::move(grooveKeys), sound.length});
    else
        bank.sounds.push_back(sound);
}

SongSampleBank::Ptr readSampleBank(SongFileInput& in)
{
    SongSampleBank::Ptr bank = new SongSampleBank();
    bank->gain = in.floatValue();

    // Both counts are held as int64_t, so their sum in the loop below does not overflow int.
    const int64_t soundCount = in.intValue();
    const int64_t grooveCount = in.intValue();
    // The counts come from the file: the zones end with the stream at the latest.
    for (int64_t i = 0; i < soundCount + grooveCount && !in.atEnd(); ++i)
        readSoundZone(in, *bank);

    while (!in.atEnd())
    {
        // Any tag other than audio and end is read as a single byte and passed over.
        const int tag = in.byte();
        if (tag == SongFileTags::end)
            break;
        if (tag == SongFileTags::audio)
            in.block(in.intValue(), bank->audio);
    }

    return bank;
}

void writeTrackSampleBank(SongFileOutput& out, int trackIndex, const SongSampleBank& bank)
{
    // A bank without audio writes nothing, not even its tag.
    if (bank.audio.isEmpty())
        return;

    // The track index must fit in one byte and the audio size in the int written before it;
    // otherwise the output is marked failed and nothing is written.
    if (trackIndex < 0 || trackIndex > 255 || bank.audio.getSize() > (size_t)std::numeric_limits<int>::max())
    {
        out.fail();
        return;
    }

    out.byte(SongFileTags::sampleBank);
    out.byte(trackIndex);
    out.floatValue(bank.gain);
    out.intValue((int)bank.sounds.size());
    out.intValue((int)bank.grooves.size());

    for (const auto& sound : bank.sounds)
    {
        out.intValue(sound.length);
        out.byte(keysTag);
        out.byte(sound.rootKey);
        out.byte(sound.lowKey);
        out.byte(sound.highKey);
        out.byte(velocityTag);
        // lowVelocity and highVelocity share one tag, so only their order tells them apart.
        out.byte(sound.lowVelocity);
        out.byte(velocityTag);
        out.byte(sound.highVelocity);
        out.byte(loopTag);
        out.intValue(sound.loopStart);
        out.intValue(sound.loopLength);
        out.byte(tuneTag);
        out.byte(sound.tune);
        out.byte(SongFileTags::end);
    }

    for (const auto& groove : bank.grooves)
    {
        out.intValue(groove.length);
        // One tag per key; the std::set writes its keys once each, in ascending order.
        for (int key : groove.keys)
        {
            out.byte(grooveKeyTag);
            out.intValue(key);
        }
        out.byte(SongFileTags::end);
    }

    out.byte(SongFileTags::audio);
    out.intValue((int)bank.audio.getSize());
    out.raw(bank.audio.getData(), bank.audio.getSize());
    // This end tag closes the item loop that readSampleBank runs after the zones.
    out.byte(SongFileTags::end);
}
