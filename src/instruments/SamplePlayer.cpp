/*
 * Plays sampled sounds. renderNextBlock splits each block at its MIDI event positions, renders
 * every voice up to each event, and then applies the event. RPN 0 triplets set the bend range;
 * other short messages go through handleMidiEvent to the note, pedal, pitch-wheel and controller
 * handlers. noteOn starts a voice for each matching sound, taking a free voice or else the oldest
 * able one. Each voice interpolates through int16 or float data at a pitch ratio, with a linear
 * attack and release and an optional loop. The per-channel pitch wheel, pedal bits and voice list
 * are shared under one lock.
 */
#include "instruments/SamplePlayer.h"

#include <cmath>

namespace
{
// The margin is counted in the sound's own samples. A non-looping sound shorter than 4410 samples
// stops after its first output sample.
constexpr int endMarginSamples = 4410; // a sound without a loop stops this close to its end

int channelOf(const juce::uint8* data)
{
    // The low nibble gives channels 1 to 16, which index lastPitchWheel after subtracting 1.
    return (data[0] & 0x0f) + 1;
}

bool isController(const juce::MidiMessageMetadata& event, int number)
{
    // Matches a control change on any channel whose controller number equals number.
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == number;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Voice

double Sampler::Voice::computeRatio(int note, int bendRange, int pitchWheel) const
{
    const Sound& sound = *currentSound;
    float bend = 0.0f;
    if (bendRange != 0)
        bend = (float)(pitchWheel - 8192) / (8191.0f / (float)bendRange);
    const double semitones = note + (double)bend - sound.rootKey + sound.tune / 100.0;
    // Note 72 on root 60 with tune 0 doubles the speed. A 22050 Hz sound played at 44100 Hz then
    // gives a ratio of 1.0, because the voice's own playback rate divides.
    return std::pow(2.0, semitones / 12.0) * sound.sampleRate / sampleRate;
}

void Sampler::Voice::startNote(int note, float velocity, Sound* sound, int pitchWheel, int bendRange)
{
    currentSound = sound;
    pitchRatio = computeRatio(note, bendRange, pitchWheel);
    // Snapping near-unity ratios to exactly 1 keeps the position on whole samples, so each output
    // is a stored sample with no interpolation.
    if (std::abs(pitchRatio - 1.0) < 0.01)
        pitchRatio = 1.0;

    leftGain = rightGain = velocity;
    position = 0.0;
    inRelease = false;
    inAttack = sound->attackSamples > 0;
    envelope = inAttack ? 0.0f : 1.0f;
    // The steps are scaled by the ratio because the envelope lengths are in the sound's own
    // samples: an 882-sample attack at ratio 2 takes 441 output samples.
    attackStep = inAttack ? (float)(pitchRatio / sound->attackSamples) : 0.0f;
    releaseStep = sound->releaseSamples > 0 ? (float)-(pitchRatio / sound->releaseSamples) : 0.0f;

    // Keep the loop inside the samples so that every read stays in range.
    const int numSamples = sound->getNumSamples();
    loopStart = juce::jmax(0, sound->loopStart);
    // Example: loopStart 1000 and loopLength 5000 in a 3000-sample sound become a length of 2000.
    // A zero, negative or one-sample result turns the loop off.
    loopLength = juce::jmin(sound->loopLength, numSamples - loopStart);
    if (loopLength < 2)
        loopStart = loopLength = 0;
}

void Sampler::Voice::stopNote(bool allowTailOff)
{
    if (currentSound == nullptr)
        return;
    // The release starts from whatever level the attack had reached. Without a release step, the
    // voice is cut at once even when a tail-off was asked for.
    if (allowTailOff && releaseStep < 0.0f)
    {
        inAttack = false;
        inRelease = true;
    }
    else
    {
        clear();
    }
}

void Sampler::Voice::pitchWheelMoved(int bendRange, int pitchWheel)
{
    if (currentSound == nullptr || currentNote < 0)
        return;
    pitchRatio = computeRatio(currentNote, bendRange, pitchWheel == 0 ? 8192 : pitchWheel);
    // A ratio that overflowed to infinity or became NaN ends the voice rather than reading from an
    // impossible position.
    if (!std::isfinite(pitchRatio))
        clear();
}

void Sampler::Voice::clear()
{
    // A currentNote of -1 is what findFreeVoice treats as a free voice.
    currentNote = -1;
    currentSound = nullptr;
    inAttack = inRelease = false;
}

double Sampler::Voice::wrapIntoLoop(double position, int loopStart, int loopLength)
{
    // A far-off tuning moves many loops per sample. Subtracting a count of loops loses the position to
    // rounding once it is far larger than the loop; the remainder fmod gives is exact.
    const double loopEnd = (double)loopStart + loopLength;
    // With loopStart 100 and loopLength 50 the wrap point is 149. Position 149 maps to 99 +
    // fmod(0, 50) = 99, and position 160 maps to 99 + 11 = 110.
    return loopEnd - 1 - loopLength + std::fmod(position - (loopEnd - 1), (double)loopLength);
}

void Sampler::Voice::renderNextBlock(juce::AudioBuffer<float>& out, int startSample, int numSamples,
                                     float leftGainArg, float rightGainArg)
{
    if (currentSound == nullptr)
        return;
    const Sound& sound = *currentSound;
    const int length = sound.getNumSamples();
    // A sound with no data frees the voice instead of reading out of range.
    if (length <= 0 || sound.getNumChannels() <= 0)
    {
        clear();
        return;
    }

    // int16 data is read from channel 0 only and feeds both sides. A mono float sound likewise
    // uses channel 0 for right.
    const juce::int16* int16Data = sound.getInt16Data(0);
    const float* left = int16Data != nullptr ? nullptr : sound.getChannelData(0);
    const float* right =
        int16Data != nullptr ? nullptr : sound.getChannelData(sound.getNumChannels() >= 2 ? 1 : 0);
    if (int16Data == nullptr && (left == nullptr || right == nullptr))
    {
        clear();
        return;
    }

    float* outLeft = out.getWritePointer(0, startSample);
    float* outRight = out.getNumChannels() >= 2 ? out.getWritePointer(1, startSample) : nullptr;
    const float gainL = leftGainArg * leftGain;
    const float gainR = rightGainArg * rightGain;
    const int loopEnd = loopStart + loopLength;

    for (int n = 0; n < numSamples; ++n)
    {
        // Wrapping happens before the read, so a looping voice's index stays inside the loop.
        if (loopLength > 0 && position >= loopEnd - 1)
            position = wrapIntoLoop(position, loopStart, loopLength);

        const int i = (int)position;
        const float f = (float)(position - i);
        // The last sample interpolates toward 0 instead of reading past the end.
        const bool hasNext = i + 1 < length;
        float l, r;
        if (int16Data != nullptr)
        {
            const float a = int16Data[i] / 32700.0f;
            const float b = hasNext ? int16Data[i + 1] / 32700.0f : 0.0f;
            l = r = a * (1.0f - f) + b * f;
        }
        else
        {
            l = left[i] * (1.0f - f) + (hasNext ? left[i + 1] : 0.0f) * f;
            r = right[i] * (1.0f - f) + (hasNext ? right[i + 1] : 0.0f) * f;
        }
        l *= gainL;
        r *= gainR;

        // The gain is applied first and the envelope stepped after, so an attack's first output
        // sample is silent.
        if (inAttack)
        {
            l *= envelope;
            r *= envelope;
            envelope += attackStep;
            if (envelope >= 1.0f)
            {
                envelope = 1.0f;
                inAttack = false;
            }
        }
        else if (inRelease)
        {
            l *= envelope;
            r *= envelope;
            envelope += releaseStep;
            if (envelope <= 0.0f)
            {
                // The release reached zero: the voice is freed and the rest of this block is left
                // untouched.
                clear();
                return;
            }
        }

        if (outRight != nullptr)
        {
            // Voices add into out rather than overwrite it, so all voices mix in the caller's
            // buffer.
            outLeft[n] += l;
            outRight[n] += r;
        }
        else
        {
            // Mono output gets the average of both sides.
            outLeft[n] += (l + r) * 0.5f;
        }

        position += pitchRatio;
        if (loopLength == 0 && position >= length - endMarginSamples)
        {
            clear();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Sampler

Sampler::~Sampler()
{
    // Voices are owned and deleted here; sounds are only released from the list.
    sounds.clear();
    voices.clear(true);
}

void Sampler::addVoice(Voice* voice)
{
    const juce::ScopedLock sl(lock);
    voices.add(voice);
}

void Sampler::addSound(Sound* sound)
{
    const juce::ScopedLock sl(lock);
    sounds.add(sound);
}

void Sampler::clearSounds()
{
    const juce::ScopedLock sl(lock);
    sounds.clear();
}

void Sampler::setCurrentPlaybackSampleRate(double rate)
{
    // An unchanged rate returns without taking the lock.
    if (rate == sampleRate)
        return;
    const juce::ScopedLock sl(lock);
    // Sounding voices are cut at once on any channel, because their ratios were computed for the
    // old rate.
    allNotesOff(0, false);
    sampleRate = rate;
    for (auto* voice : voices)
        voice->setSampleRate(rate);
}

void Sampler::renderVoices(juce::AudioBuffer<float>& out, int start, int count, float leftGain,
                           float rightGain)
{
    if (count <= 0)
        return;
    for (int i = voices.size(); --i >= 0;)
        voices.getUnchecked(i)->renderNextBlock(out, start, count, leftGain, rightGain);
}

void Sampler::renderNextBlock(juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, int numSamples,
                              float leftGain, float rightGain)
{
    const juce::ScopedLock sl(lock);

    auto it = midi.begin();
    const auto end = midi.end();
    // Events stamped before the block start are skipped.
    while (it != end && (*it).samplePosition < 0)
        ++it;

    int start = 0;
    int remaining = numSamples;
    while (remaining > 0)
    {
        // Example: a 512-sample block with events at 100 and 300 renders 0 to 100, applies the
        // first event, renders 100 to 300, applies the second, then renders 300 to 512.
        if (it == end || (*it).samplePosition >= start + remaining)
        {
            renderVoices(out, start, remaining, leftGain, rightGain);
            return;
        }

        const auto event = *it;
        ++it;
        const int count = event.samplePosition - start;
        // Several events at one position render nothing between them.
        if (count > 0)
        {
            renderVoices(out, start, count, leftGain, rightGain);
            start += count;
            remaining -= count;
        }

        // An RPN 0 sequence (100 = 0, 101 = 0, 6 = range) sets the bend range and is consumed whole.
        if (isController(event, 100) && event.data[2] == 0)
        {
            // An incomplete RPN sequence drops the events already consumed, and rendering resumes
            // from the loop head. CC100=0, CC101=0, CC6=12 sets a range of 12 semitones.
            if (it == end)
                continue;
            const auto second = *it;
            ++it;
            if (!(isController(second, 101) && second.data[2] == 0) || it == end)
                continue;
            const auto third = *it;
            ++it;
            if (isController(third, 6))
                bendRange = third.data[2];
            continue;
        }

        // Only short messages carry anything the sampler handles; building one allocates nothing.
        if (event.numBytes >= 1 && event.numBytes <= 3)
            handleMidiEvent(juce::MidiMessage(event.data, event.numBytes, 0.0));
    }
}

void Sampler::handleMidiEvent(const juce::MidiMessage& message)
{
    const juce::uint8* data = message.getRawData();
    const int size = message.getRawDataSize();
    // One-byte messages carry no note or value and are ignored.
    if (size < 2)
        return;
    const int status = data[0] & 0xf0;
    const int channel = channelOf(data);
    const int data2 = size >= 3 ? data[2] : 0;

    // A note-on with velocity 0 counts as a note-off. The transpose shifts the note on both paths,
    // so offs match their ons.
    if (status == 0x90 && data2 > 0)
        noteOn(channel, data[1] + transpose, data2 / 127.0f);
    else if (status == 0x80 || status == 0x90)
        noteOff(channel, data[1] + transpose, true);
    else if (status == 0xb0 && (data[1] == 123 || data[1] == 120))
        allNotesOff(channel, true);
    else if (status == 0xe0 && size >= 3)
    {
        // The wheel is 14 bits with data[1] as the low part: data 0x00 0x40 gives 8192, the
        // centre.
        const int value = (data[2] << 7) | data[1];
        lastPitchWheel[channel - 1] = value;
        handlePitchWheel(channel, value);
    }
    else if (status == 0xb0 && size >= 3)
        handleController(channel, data[1], data2);
}

bool Sampler::voiceAppliesTo(const Voice& voice, int channel)
{
    // A channel of 0 or less matches voices on every channel.
    return voice.currentSound != nullptr && (channel <= 0 || voice.currentSound->appliesToChannel(channel));
}

void Sampler::noteOn(int channel, int note, float velocity)
{
    const juce::ScopedLock sl(lock);
    // The velocity is rounded back to 0 to 127: 100 / 127 returns 100.
    const int midiVelocity = (int)std::floor(velocity * 127.0f + 0.5f);

    // Each matching sound gets its own voice, so overlapping zones sound together.
    for (int s = sounds.size(); --s >= 0;)
    {
        Sound* sound = sounds.getObjectPointerUnchecked(s);
        if (!sound->appliesTo(note, midiVelocity) || !sound->appliesToChannel(channel))
            continue;

        // A key played again (for example while the pedal holds it) releases its earlier voice.
        for (int v = voices.size(); --v >= 0;)
        {
            Voice* voice = voices.getUnchecked(v);
            if (voice->currentNote == note && voice->currentSound != nullptr &&
                voice->currentSound->appliesToChannel(channel))
                voice->stopNote(true);
        }
        startVoice(findFreeVoice(sound, stealNotes), sound, channel, note, velocity);
    }
}

void Sampler::startVoice(Voice* voice, Sound* sound, int channel, int note, float velocity)
{
    if (voice == nullptr || sound == nullptr)
        return;
    // A stolen voice is cut without a tail-off.
    if (voice->currentSound != nullptr)
        voice->stopNote(false);

    // The channel is clamped to 1 to 16 so the pitch-wheel index stays in range.
    voice->startNote(note, velocity, sound, lastPitchWheel[juce::jlimit(1, 16, channel) - 1], bendRange);
    voice->currentNote = note;
    // An ever-increasing stamp lets findFreeVoice pick the oldest voice to steal.
    voice->noteOnTime = ++noteOnCounter;
    voice->currentSound = sound;
    voice->keyDown = true;
    voice->sostenutoHeld = false;
    if (!std::isfinite(voice->pitchRatio))
        voice->clear(); // a tuning beyond any pitch plays nothing
}

Sampler::Voice* Sampler::findFreeVoice(Sound* sound, bool steal) const
{
    const juce::ScopedLock sl(lock);
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        // A voice in release still holds its note, so it is not free until its envelope ends.
        if (voice->currentNote < 0 && voice->canPlaySound(sound))
            return voice;
    }
    if (!steal)
        return nullptr;

    Voice* oldest = nullptr;
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        if (voice->canPlaySound(sound) && (oldest == nullptr || voice->noteOnTime < oldest->noteOnTime))
            oldest = voice;
    }
    return oldest;
}

void Sampler::noteOff(int channel, int note, bool allowTailOff)
{
    const juce::ScopedLock sl(lock);
    // A held key is only marked up. The voice keeps sounding until the sustain or sostenuto pedal
    // releases it.
    const bool sustained = channel >= 0 && sustainPedalsDown[channel];
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        Sound* sound = voice->currentSound.get();
        if (voice->currentNote != note || sound == nullptr || note < sound->lowKey || note > sound->highKey ||
            !sound->appliesToChannel(channel))
            continue;
        voice->keyDown = false;
        if (!sustained && !voice->sostenutoHeld)
            voice->stopNote(allowTailOff);
    }
}

void Sampler::allNotesOff(int channel, bool allowTailOff)
{
    const juce::ScopedLock sl(lock);
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        if (voiceAppliesTo(*voice, channel))
            voice->stopNote(allowTailOff);
    }
    // Pedal state is cleared on every channel, whichever channel was asked for.
    sustainPedalsDown.clear();
}

void Sampler::handlePitchWheel(int channel, int value)
{
    const juce::ScopedLock sl(lock);
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        if (voiceAppliesTo(*voice, channel))
            voice->pitchWheelMoved(bendRange, value);
    }
}

void Sampler::handleController(int channel, int controller, int value)
{
    const juce::ScopedLock sl(lock);
    switch (controller)
    {
    case 64:
        // Pedals count as down from value 64 upward. Every controller, pedal or not, is then
        // passed to the voices on its channel.
        handleSustainPedal(channel, value >= 64);
        break;
    case 66:
        handleSostenutoPedal(channel, value >= 64);
        break;
    case 67:
        handleSoftPedal(channel, value >= 64);
        break;
    default:
        break;
    }
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        if (voiceAppliesTo(*voice, channel))
            voice->controllerMoved(controller, value);
    }
}

void Sampler::handleSustainPedal(int channel, bool down)
{
    const juce::ScopedLock sl(lock);
    if (down)
    {
        if (channel >= 0)
            sustainPedalsDown.setBit(channel);
        return;
    }
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        // Releasing the sustain pedal stops only voices whose key is already up; keys still down
        // keep playing.
        if (voiceAppliesTo(*voice, channel) && !voice->keyDown)
            voice->stopNote(true);
    }
    if (channel >= 0)
        sustainPedalsDown.clearBit(channel);
}

void Sampler::handleSostenutoPedal(int channel, bool down)
{
    const juce::ScopedLock sl(lock);
    for (int v = voices.size(); --v >= 0;)
    {
        Voice* voice = voices.getUnchecked(v);
        if (!voiceAppliesTo(*voice, channel))
            continue;
        // Pressing the sostenuto holds every voice then sounding on the channel. Releasing it
        // stops every held voice, key down or not.
        if (down)
            voice->sostenutoHeld = true;
        else if (voice->sostenutoHeld)
            voice->stopNote(true);
    }
}
