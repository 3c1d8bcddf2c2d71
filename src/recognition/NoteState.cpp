/*
 * Converts between note records and MIDI. Incoming messages start, end, bend and shade records,
 * and the two renderers turn the current records into note-offs, note-ons, pitch-wheel and
 * controller events. Both renderers check the records against keys, the key map left by the
 * previous rendering, so notes that keep sounding are neither retriggered nor cut, and each
 * renderer rewrites keys for the next call.
 */
#include "recognition/NoteState.h"

#include "dsp/PitchHelpers.h"
#include "recognition/TabChord.h"

#include <cmath>
#include <cstring>

namespace
{
// 8191/12 in single precision: maps -12..+12 semitones onto pitch-wheel values 1..16383.
constexpr float bendScale = 8191.0f / 12.0f;
constexpr int wheelCentre = 8192;

int clampChannel(int channel)
{
    return channel < 1 ? 1 : (channel > 16 ? 16 : channel);
}

int statusByte(int kind, int channel)
{
    // The status byte's low nibble is the clamped channel less one, so note-on 0x90 on channel 3
    // gives 0x92.
    return kind | (clampChannel(channel) - 1);
}

juce::MidiMessage noteOff(int channel, int note)
{
    return juce::MidiMessage(statusByte(0x80, channel), note & 0x7f, 0);
}

juce::MidiMessage noteOn(int channel, int note, int velocity)
{
    // Velocity is cut to its low byte before the 127 cap, so 200 gives 127 and 300 gives 44.
    const int velocityByte = velocity & 0xff;
    return juce::MidiMessage(statusByte(0x90, channel), note & 0x7f, velocityByte > 127 ? 127 : velocityByte);
}

juce::MidiMessage pitchWheel(int channel, int value)
{
    // The 14-bit value goes out low seven bits first; the centre value 8192 sends 0 and then 64.
    return juce::MidiMessage(statusByte(0xe0, channel), value & 0x7f, (value >> 7) & 0x7f);
}

juce::MidiMessage controller(int channel, int number, int value)
{
    return juce::MidiMessage(statusByte(0xb0, channel), number & 0x7f, value & 0x7f);
}

// clamp(floor(value x 127 + 0.5), 0, 127); NaN gives 0.
int controllerValue(float value)
{
    const float scaled = std::floor(value * 127.0f + 0.5f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 127.0f ? 127 : (int)scaled;
}

int keyOf(const NoteRecord& record)
{
    return record.note & 0x7f;
}

int clampWindow(int frames)
{
    return frames < NoteRecord::ringSize ? frames : NoteRecord::ringSize;
}

// Adds the bend of the record's mean pitch over the window; nothing when it lies more than 12 semitones
// from the note or the window is empty.
void addBend(juce::MidiBuffer& out, int channel, const NoteRecord& record, int window)
{
    if (window <= 0)
        return;
    // E.g. a mean pitch of 61.5 on note 60 gives floor(1.5 x 682.58 + 0.5) + 8192 = 9216.
    const float deviation = record.sumRecentPitches(window) / (float)window - (float)record.note;
    if (std::abs(deviation) <= 12.0f)
        out.addEvent(pitchWheel(channel, (int)std::floor(deviation * bendScale + 0.5f) + wheelCentre), 0);
}

bool continuesOnKey(const std::vector<NoteRecord>& notes, int key)
{
    for (const auto& record : notes)
        if (record.active && keyOf(record) == key && record.frames > 1)
            return true;
    return false;
}
} // namespace

NoteState::NoteState()
{
    clear();
}

void NoteState::clear()
{
    std::memset(keys, 0, sizeof(keys));
    source = nullptr;
    framePeriodMs = 0.0;
    level = 0.0f;
    maxBrightness = 0.0f;
    notes.clear();
    candidatePitches.clear();
    midiOut.clear();
}

bool NoteState::addNote(int channel, int note, int velocity)
{
    // Each note-off removes only one of the duplicate records, so two note-ons on the same note
    // need two note-offs.
    notes.emplace_back();
    notes.back().start(channel, note, velocity, (float)note);
    return true;
}

bool NoteState::removeNote(int channel, int note)
{
    for (auto it = notes.begin(); it != notes.end(); ++it)
    {
        if (it->active && it->channel == channel && it->note == note)
        {
            notes.erase(it);
            return true;
        }
    }
    return false;
}

void NoteState::processMidiMessage(const juce::MidiMessage& message)
{
    // Every message handled here has a status and two data bytes; shorter data is not read.
    if (message.getRawDataSize() < 3)
        return;

    const auto* data = message.getRawData();
    const int kind = data[0] & 0xf0;
    const int channel = (data[0] & 0x0f) + 1;

    // A note-on with velocity 0 falls through to the next branch and ends the note, as MIDI
    // allows.
    if (kind == 0x90 && data[2] != 0)
    {
        addNote(channel, data[1], data[2]);
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        removeNote(channel, data[1]);
    }
    else if (kind == 0xe0)
    {
        // Pitch-wheel data is the low seven bits, then the high seven; data bytes 0x00 and 0x40
        // give 8192.
        const int value = (data[1] & 0x7f) | ((data[2] & 0x7f) << 7);
        for (auto& record : notes)
            if (record.active && record.channel == channel)
                record.pushPitch((float)(pitchWheelToBend(value) * 12.0 + record.note));
    }
    else if (kind == 0xb0 && (data[1] == 120 || data[1] == 121))
    {
        const float value = data[2] / 127.0f;
        for (auto& record : notes)
            if (record.active && record.channel == channel)
                (data[1] == 120 ? record.loudness : record.brightness) = value;
    }
}

void NoteState::processMidiBuffer(const juce::MidiBuffer& buffer)
{
    for (const auto metadata : buffer)
        processMidiMessage(metadata.getMessage());
}

void NoteState::renderMidiSingleChannel(juce::MidiBuffer& out, int bendWindowFrames)
{
    // This count runs over the keys left by the previous rendering; two or more sounding keys, or
    // none, leave loneKey at -1.
    int loneKey = -1;
    int soundingKeys = 0;
    for (int key = 0; key < 128; ++key)
    {
        if (keys[key] != 0)
        {
            ++soundingKeys;
            loneKey = key;
        }
    }
    if (soundingKeys != 1)
        loneKey = -1;

    for (int key = 0; key < 128; ++key)
        if (keys[key] != 0 && !continuesOnKey(notes, key))
            out.addEvent(noteOff(1, key), 0);

    // Keys are rebuilt from scratch, so a key with no active record drops out. The first active
    // record on a key claims it, and later records on that key are skipped.
    std::memset(keys, 0, sizeof(keys));

    for (const auto& record : notes)
    {
        if (!record.active || keys[keyOf(record)] != 0)
            continue;
        keys[keyOf(record)] = 1;
        // Only a record in its first frame gets a note-on, preceded by a centred wheel so that it
        // starts unbent.
        if (record.frames == 1)
        {
            out.addEvent(pitchWheel(1, wheelCentre), 0);
            out.addEvent(noteOn(1, record.note, record.velocity), 0);
        }
    }

    // Only a note that was alone after the previous rendering is bent.
    const int window = clampWindow(bendWindowFrames);
    if (loneKey >= 0 && window > 0)
    {
        for (const auto& record : notes)
        {
            if (record.active && keyOf(record) == loneKey && record.frames > 1)
            {
                // A record younger than the window is left unbent, though it still ends the
                // search.
                if (record.frames >= window)
                    addBend(out, 1, record, window);
                break;
            }
        }
    }

    bool anyActive = false;
    float loudest = 0.0f, brightest = 0.0f;
    for (const auto& record : notes)
    {
        if (!record.active)
            continue;
        anyActive = true;
        if (record.loudness > loudest)
            loudest = record.loudness;
        if (record.brightness > brightest)
            brightest = record.brightness;
    }
    if (anyActive)
    {
        // Controllers go out only while some record is active. Their values are the separate
        // maxima over the active records, not one record's pair.
        out.addEvent(controller(1, 120, controllerValue(loudest)), 0);
        out.addEvent(controller(1, 121, controllerValue(brightest)), 0);
    }
}

void NoteState::renderMidiPerChannel(juce::MidiBuffer& out, int bendWindowFrames)
{
    for (int key = 0; key < 128; ++key)
    {
        // Only keys that get a note-off are cleared here, so continuing keys keep their channel
        // for a later note-off.
        if (keys[key] != 0 && !continuesOnKey(notes, key))
        {
            out.addEvent(noteOff(keys[key], key), 0);
            keys[key] = 0;
        }
    }

    for (const auto& record : notes)
    {
        if (!record.active || record.frames != 1)
            continue;
        // The clamped channel is kept, so a channel outside 1..16 still gets its note-off later.
        const int channel = clampChannel(record.channel);
        keys[keyOf(record)] = (uint8_t)channel;
        out.addEvent(pitchWheel(channel, wheelCentre), 0);
        out.addEvent(noteOn(channel, record.note, record.velocity), 0);
    }

    const int window = clampWindow(bendWindowFrames);
    // Bends and controllers go to every record in notes, with no active test, each on its record's
    // channel as clamped by statusByte.
    for (const auto& record : notes)
        addBend(out, record.channel, record, window);

    for (const auto& record : notes)
    {
        out.addEvent(controller(record.channel, 120, controllerValue(record.loudness)), 0);
        out.addEvent(controller(record.channel, 121, controllerValue(record.brightness)), 0);
    }
}

void NoteState::appendTabNotes(TabChord& chord) const
{
    for (const auto& record : notes)
    {
        if (!record.active)
            continue;
        auto& tabNote = chord.notes.append();
        // The fret is the note minus 40, stored in a byte; note 45 gives fret 5.
        tabNote.fret = (uint8_t)(record.note - 40);
        tabNote.velocity = (uint8_t)record.velocity;
        tabNote.kind = 4;
    }
}
