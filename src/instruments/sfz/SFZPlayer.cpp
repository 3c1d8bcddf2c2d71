/*
 * Extends juce::Synthesiser note handling for SFZ regions. noteOn switches off voices in exclusive
 * groups, fades voices already on the struck note, then starts one voice for each matching region
 * whose trigger fits whether another note is sounding. noteOff runs the base release and then
 * starts a release-trigger region, using the velocity stored at note-on. Both hold the synthesiser
 * lock.
 */
#include "instruments/sfz/SFZPlayer.h"

#include "instruments/sfz/SFZSound.h"
#include "instruments/sfz/SFZVoice.h"

#include <algorithm>

SFZSound* SFZPlayer::getSFZSound() const
{
    // Only the first sound is consulted; a sound of another type gives null, and notes are then
    // ignored.
    return getNumSounds() > 0 ? dynamic_cast<SFZSound*>(getSound(0).get()) : nullptr;
}

void SFZPlayer::noteOn(int midiChannel, int note, float noteVelocity)
{
    const juce::ScopedLock sl(lock);
    SFZSound* sound = getSFZSound();
    if (sound == nullptr || note < 0 || note > 127)
        return;
    // Rounded and clamped: 0.5 gives 64.
    const int velocity = std::clamp(juce::roundToInt(noteVelocity * 127.0f), 0, 127);

    // A region of an exclusive group switches off the voices that group turns off.
    if (const SFZZone* region = sound->getRegionFor(note, velocity, SFZZone::attack);
        region != nullptr && region->group != 0)
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<SFZVoice*>(getVoice(i));
                voice != nullptr && voice->getRegion() != nullptr &&
                voice->getRegion()->offBy == region->group)
                voice->switchOff();

    // Becomes true when any non-release voice holds a different note, which decides between first
    // and legato regions; voices on this same note are faded unless they play one-shot.
    bool otherNotePlaying = false;
    for (int i = 0; i < getNumVoices(); ++i)
    {
        auto* voice = dynamic_cast<SFZVoice*>(getVoice(i));
        if (voice == nullptr || voice->getRegion() == nullptr ||
            voice->getRegion()->trigger == SFZZone::release)
            continue;
        if (voice->getCurrentlyPlayingNote() != note)
            otherNotePlaying = true;
        else if (voice->getRegion()->loopMode != SFZZone::oneShot)
            voice->fadeOut();
    }

    // Each matching region gets its own voice, so layered regions sound together; when
    // findFreeVoice finds none, that region is skipped.
    for (int r = 0; r < sound->getNumRegions(); ++r)
    {
        const SFZZone& region = sound->getRegion(r);
        if (!region.holds(note, velocity))
            continue;
        const bool starts = region.trigger == SFZZone::attack ||
                            (region.trigger == SFZZone::first && !otherNotePlaying) ||
                            (region.trigger == SFZZone::legato && otherNotePlaying);
        if (!starts)
            continue;
        if (auto* voice =
                dynamic_cast<SFZVoice*>(findFreeVoice(sound, midiChannel, note, isNoteStealingEnabled())))
        {
            voice->setRegion(&region);
            startVoice(voice, sound, midiChannel, note, noteVelocity);
        }
    }

    // Kept for noteOff, which picks and scales release regions with it.
    noteVelocities[note] = velocity;
}

void SFZPlayer::noteOff(int midiChannel, int note, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl(lock);
    // The base release runs first, so the note's attack voices begin releasing before the release
    // region starts.
    juce::Synthesiser::noteOff(midiChannel, note, velocity, allowTailOff);

    SFZSound* sound = getSFZSound();
    if (sound == nullptr || note < 0 || note > 127)
        return;
    const int stored = noteVelocities[note];
    // A note never struck looks up velocity 0.
    if (const SFZZone* region = sound->getRegionFor(note, stored, SFZZone::release); region != nullptr)
        if (auto* voice = dynamic_cast<SFZVoice*>(findFreeVoice(sound, midiChannel, note, false)))
        {
            voice->setRegion(region);
            startVoice(voice, sound, midiChannel, note, (float)stored / 127.0f);
        }
}
