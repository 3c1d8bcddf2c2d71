/*
 * Plays one region of an SFZ sound for one note. startNote takes the region set beforehand, or
 * else looks one up by key and velocity, then derives the channel gains, pitch ratio, envelope and
 * play bounds. renderNextBlock reads the sample with linear interpolation, wraps at the loop, and
 * frees the voice when the sample end or the envelope is reached. stopNote, fadeOut and switchOff
 * release or fade the note, and pitch-wheel moves recompute the ratio.
 */
#include "instruments/sfz/SFZVoice.h"

#include "instruments/sfz/SFZSound.h"

#include <algorithm>
#include <cmath>

bool SFZVoice::canPlaySound(juce::SynthesiserSound* sound)
{
    return dynamic_cast<SFZSound*>(sound) != nullptr;
}

void SFZVoice::startNote(int midiNote, float noteVelocity, juce::SynthesiserSound* sound, int wheel)
{
    auto* sfz = dynamic_cast<SFZSound*>(sound);
    region = pendingRegion;
    pendingRegion = nullptr;
    note = midiNote;
    // The 0..1 velocity is scaled to 0..127, so 1.0 gives 127.
    velocity = std::clamp(juce::roundToInt(noteVelocity * 127.0f), 0, 127);
    if (region == nullptr && sfz != nullptr)
        region = sfz->getRegionFor(note, velocity, SFZZone::attack);
    // A region with no sample or no audio channels frees the voice at once, so renderNextBlock
    // never reads empty audio.
    if (region == nullptr || region->sample == nullptr || region->sample->audio.getNumChannels() == 0)
    {
        endNote();
        return;
    }
    const SFZSampleFile& sample = *region->sample;

    // Attenuation grows as velocity falls, scaled by ampVelTrack percent: velocity 127 gives 0 dB,
    // and velocity 64 with tracking at 100 gives about 11.9 dB.
    const double velocityDb =
        20.0 * std::log10(127.0 * 127.0 / ((double)velocity * velocity)) * region->ampVelTrack / 100.0;
    const double db = region->volume - 1.0 - velocityDb;
    // Anything at or below -100 dB is treated as silence.
    const double gain = db > -100.0 ? std::pow(10.0, db / 20.0) : 0.0;
    // Pan -100..100 maps to 0..1 under an equal-power law: at pan 0, p is 0.5 and each side gets
    // about 0.707 of the gain.
    const double p = std::clamp((region->pan + 100.0) / 200.0, 0.0, 1.0);
    leftGain = (float)(gain * std::sqrt(1.0 - p));
    rightGain = (float)(gain * std::sqrt(p));

    pitchWheel = wheel;
    // Needs region and pitchWheel set first, since it reads both.
    calcPitchRatio();
    envelope.setSampleRate(getSampleRate());
    envelope.start(region->ampeg, region->ampegVelTrack, (float)velocity / 127.0f);

    // Offsets, ends and loop points come from the file: only those inside the sample count.
    position = std::max(0, region->offset);
    // The end is inclusive, so end 999 gives sampleEnd 1000; an end of 0 or one past the sample
    // plays to the full length.
    sampleEnd = region->end > 0 && region->end < sample.length ? region->end + 1 : sample.length;
    looping = region->loopMode == SFZZone::loopContinuous || region->loopMode == SFZZone::loopSustain ||
              (region->loopMode == SFZZone::sampleLoop && sample.loopStart < sample.loopEnd);
    // The region's own loop overrides the file's only when it forms a non-empty range.
    const bool ownLoop = region->loopStart < region->loopEnd;
    loopStart = ownLoop ? region->loopStart : sample.loopStart;
    loopEnd = ownLoop ? region->loopEnd : sample.loopEnd;
    looping = looping && 0 <= loopStart && loopStart < loopEnd && loopEnd < sample.length;
    loopCount = 0;
}

void SFZVoice::calcPitchRatio()
{
    if (region == nullptr)
        return;
    const double centre = region->pitchKeyCenter;
    // Key tracking scales the distance from the key centre: note 72, centre 60 and track 50 give n
    // = 66, half a semitone per key.
    double n =
        ((double)note + region->transpose + region->tune / 100.0 - centre) * region->pitchKeyTrack / 100.0 +
        centre;
    if (pitchWheel != 8192)
    {
        // The wheel maps to -1..1, with 8192 as the rest point. bendDown is negative, so a full
        // downward bend with the default -200 lowers n by 2 semitones.
        const double x = 2.0 * pitchWheel / 16383.0 - 1.0;
        if (x > 0.0)
            n += region->bendUp * x / 100.0;
        else
            n -= region->bendDown * x / 100.0;
    }
    // The result also corrects for rates: a 48 kHz sample at a 44.1 kHz output advances about
    // 1.088 samples per output sample at the centre pitch.
    pitchRatio = std::pow(2.0, (n - centre) / 12.0) * region->sample->sampleRate / getSampleRate();
}

void SFZVoice::stopNote(float, bool allowTailOff)
{
    if (!allowTailOff || region == nullptr)
    {
        endNote();
        return;
    }
    // One-shot regions ignore note-off and play on to their end.
    if (region->loopMode != SFZZone::oneShot)
        envelope.release();
    if (region->loopMode == SFZZone::loopSustain)
        looping = false; // the sample plays on past its loop
}

void SFZVoice::pitchWheelMoved(int value)
{
    pitchWheel = value;
    calcPitchRatio();
}

void SFZVoice::fadeOut()
{
    envelope.fadeOut(fadeSeconds);
    setKeyDown(false);
}

void SFZVoice::switchOff()
{
    if (region != nullptr && region->offModeFast)
        fadeOut();
    else
        stopNote(0.0f, true);
}

void SFZVoice::endNote()
{
    // With no region, renderNextBlock does nothing until the next startNote.
    region = nullptr;
    clearCurrentNote();
}

void SFZVoice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (region == nullptr)
        return;
    const auto& audio = region->sample->audio;
    const float* left = audio.getReadPointer(0);
    // A mono sample feeds both sides; a mono output below gets their average.
    const float* right = audio.getNumChannels() > 1 ? audio.getReadPointer(1) : left;
    float* outLeft = output.getWritePointer(0);
    float* outRight = output.getNumChannels() > 1 ? output.getWritePointer(1) : nullptr;
    // Loop bounds are inclusive: a loop of 100..199 is 100 samples long.
    const double loopLength = (double)loopEnd - loopStart + 1.0;

    for (int s = startSample; s < startSample + numSamples; ++s)
    {
        if (!(position < sampleEnd))
        {
            endNote();
            return;
        }
        const int i = (int)position;
        const float f = (float)(position - i);
        // At loopEnd the interpolation blends into loopStart, so the loop joins smoothly.
        const int next = looping && i + 1 > loopEnd ? loopStart : i + 1;
        const float level = envelope.getLevel();
        const float l = (left[i] * (1.0f - f) + left[next] * f) * level * leftGain;
        const float r = (right[i] * (1.0f - f) + right[next] * f) * level * rightGain;
        if (outRight != nullptr)
        {
            outLeft[s] += l;
            outRight[s] += r;
        }
        else
            outLeft[s] += (l + r) * 0.5f;

        position += pitchRatio;
        // Past the loop's last sample (and its blend into the first) playback wraps to the loop start.
        if (looping && position >= loopEnd + 1.0)
        {
            // fmod keeps the overshoot: position 200.3 with loop 100..199 wraps to 100.3.
            position = loopStart + std::fmod(position - loopStart, loopLength);
            ++loopCount;
        }
        envelope.advance();
        if (envelope.isDone())
        {
            endNote();
            return;
        }
    }
}
