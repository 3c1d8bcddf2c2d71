/*
 * Turns the twelve values of the current program into cached playing fields, starts e-piano voices
 * on looped recordings chosen by key group and velocity layer, and mixes them into a stereo block.
 * noteOn and render read only the fields that update derives, so a parameter change reaches them
 * after update runs; setSampleRate refreshes only the LFO step. A key released while the pedal is
 * down keeps its current decay and is marked with note 128. render bends each voice's positive
 * half, then shapes the sum with a treble shelf and a sine LFO.
 */
#include "instruments/engines/vxmEPiano.h"

#include "instruments/engines/ValueText.h"

#include <cmath>

namespace
{
const char* const parameterNames[vxmEPiano::numParameters] = {
    "Envelope Decay", "Envelope Release", "Hardness",  "Treble Boost", "Modulation",      "LFO Rate",
    "Velocity Sense", "Stereo Width",     "Polyphony", "Fine Tuning",  "Random Detuning", "Overdrive"};

const vxmEPiano::FactoryProgram factoryPrograms[vxmEPiano::numPrograms] = {
    {"vxm EPiano", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.0f}},
    {"Bright", {0.5f, 0.5f, 1.0f, 0.8f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.5f}},
    {"Mellow", {0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}},
    {"Autopan", {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}},
    {"Tremolo", {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}}};
} // namespace

// update runs here so the cached fields hold the current program's values before the first block.
vxmEPiano::vxmEPiano() : LoopedSampleEngine(parameterNames, factoryPrograms), waveform(EPianoWaveform::get())
{
    update();
}

void vxmEPiano::setSampleRate(float rate)
{
    if (!acceptSampleRate(rate))
        return;
    // Only the LFO step is recomputed here: the factory LFO Rate 0.65 gives exp(6.22·0.65 − 2.61)
    // ≈ 4.19 Hz, and at 44100 Hz a step of about 0.0006 radians per sample.
    lfoStep = (float)std::exp(6.22 * programs.values()[5] - 2.61) * 6.283f * inverseRate;
}

juce::String vxmEPiano::getParameterLabel(int i) const
{
    switch (i)
    {
    case 5:
        return "Hz";
    case 8:
        return "voices";
    case 9:
    case 10:
        return "cents";
    default:
        return "%";
    }
}

juce::String vxmEPiano::getParameterText(int i) const
{
    const float v = programs.get(i);
    switch (i)
    {
    case 2:
    case 3:
    case 9:
        return valueText("%.0f", 100.0 * v - 50.0);
    case 4:
        // Above 0.5 the value is a tremolo depth, below it an auto-pan depth: 0.75 shows "Trem
        // 50", 0.25 shows "Pan 50" and 0.5 shows "Pan 0".
        return v > 0.5f ? valueText("Trem %.0f", 200.0 * v - 100.0)
                        : valueText("Pan %.0f", 100.0 - 200.0 * v);
    case 5:
        return valueText("%.2f", std::exp(6.22 * v - 2.61));
    case 7:
        return valueText("%.0f", 200.0 * v);
    case 8:
        return valueText("%d", voiceLimit);
    case 10:
        // Random Detuning grows with the square, so the factory 0.146 shows 50·0.146² ≈ 1.1 cents.
        return valueText("%.1f", 50.0 * v * v);
    case 11:
        return valueText("%.1f", 100.0 * v);
    default:
        return valueText("%.0f", 100.0 * v);
    }
}

void vxmEPiano::update()
{
    const float* p = programs.values();
    // The cast truncates toward zero, so Hardness 0..1 gives −6..6 and 0.5 gives 0; noteOn adds it
    // to each group's upper key, so a positive offset keeps a note in a lower-rooted group longer,
    // played faster.
    zoneOffset = (int)(12.0f * p[2] - 6.0f);
    // Treble Boost 0.5 gives gain 0 (flat), 1 gives 3 and 0 gives −1, which in render removes
    // everything above the one-pole low-pass; boosts above 0.5 use the higher corner.
    trebleGain = 4.0f * p[3] * p[3] - 1.0f;
    trebleCoefficient = 1.0f - (float)std::exp(-(double)inverseRate * (p[3] > 0.5f ? 14000.0 : 5000.0));
    // Modulation 0.5 gives depth 0; above it both channels share the sign (tremolo, 0.75 gives 0.5
    // and 0.5), below it the right depth is negated so the channels swing against each other
    // (auto-pan, 0.25 gives −0.5 and 0.5).
    leftDepth = rightDepth = 2.0f * p[4] - 1.0f;
    if (p[4] < 0.5f)
        rightDepth = -rightDepth;
    lfoStep = (float)std::exp(6.22 * p[5] - 2.61) * 6.283f * inverseRate;
    setVelocitySensitivity(p[6]);
    spread = 0.03f * p[7];
    // Truncating −31.9·p toward zero makes the limit 1 + floor(31.9·p): Polyphony 0 gives 1 voice,
    // 0.5 gives 16 and 1 gives 32.
    voiceLimit = 1 - (int)(-31.9f * p[8]);
    setTuning(p[9], p[10]);
    overdrive = 1.8f * p[11];
}

void vxmEPiano::noteOn(int note, int velocity)
{
    const float* p = programs.values();
    if (velocity < 1)
    {
        // A zero velocity is a note-off for every voice on that key; without the pedal its decay
        // becomes the release rate, e.g. note 60 with Envelope Release 0.5 gives exp(0.6 + 6 −
        // 2.5) ≈ 60 per second, a per-sample factor of about 0.99864 at 44100 Hz.
        for (auto& voice : voices)
            if (voice.note == note)
            {
                if (sustain)
                    voice.note = 128;
                else
                    voice.envelopeFactor =
                        (float)std::exp(-std::exp(0.01 * note + 6.0 - 5.0 * p[1]) / (double)sampleRate);
            }
        return;
    }

    auto& voice = takeVoice();

    const float detune = keyDetune(note);
    int group = 0;
    // The search stops at group 10 at the latest, so zone indexes stay within 0..32; each group's
    // three velocity layers start at 3·group.
    while (group < 10 && note > waveform.zones()[3 * group].upperKey + zoneOffset)
        ++group;
    const int root = waveform.zones()[3 * group].root;
    // 0.05776226505 is ln 2 / 12, so the factor is 2^(semitones/12); times 32000·65536 / rate it
    // is a 16.16 step through the recording, so a note on its root at 44100 Hz advances about
    // 47554 per sample.
    voice.step = (int32_t)(std::exp(0.05776226505 * (double)((float)(note - root) + detune)) *
                           (double)inverseRate * 32000.0 * 65536.0);
    voice.fraction = 0;

    int z = 3 * group;
    // Velocity 1–48 plays the first layer, 49–80 the second and 81 and up the third.
    if (velocity > 48)
        ++z;
    if (velocity > 80)
        ++z;
    const auto& zone = waveform.zones()[z];
    voice.position = zone.start;
    voice.end = zone.end - 1;
    voice.loopLength = zone.loopLength;

    // At velocity 127 the base 0.0078·127 ≈ 0.99 is near 1, so the start level is near 2e + 3 for
    // exponent e; above note 60 each semitone multiplies it by exp(−0.01), about 0.89 at note 72.
    voice.envelope = (2.0f * velocityExponent + 3.0f) * std::pow(0.0078f * (float)velocity, velocityExponent);
    if (note > 60)
        voice.envelope *= (float)std::exp(0.01 * (60 - note));

    // Pan and decay use the key clamped to 12..108, and the decay rate is flat below 44: with
    // Envelope Decay 0.5, note 60 gives exp(1.8 − 1 − 1) ≈ 0.82 per second.
    const float n = (float)juce::jlimit(12, 108, note);
    voice.pan(volume, spread, n);
    voice.envelopeFactor =
        (float)std::exp(-std::exp(0.03 * std::max(n, 44.0f) - 1.0 - 2.0 * p[0]) / (double)sampleRate);
    voice.note = note;
}

void vxmEPiano::controller(int number, int value)
{
    if (number == 1)
    {
        // 0.0078·value reaches about 0.99 at 127; from value 7 (0.055) the wheel replaces the
        // program's LFO depth, keeping the tremolo or auto-pan sign the Modulation parameter
        // chose.
        modulationWheel = 0.0078f * (float)value;
        if (modulationWheel > 0.05f)
        {
            leftDepth = rightDepth = modulationWheel;
            if (programs.values()[4] < 0.5f)
                rightDepth = -modulationWheel;
        }
    }
    else if (number == 64)
        sustain = (value & 64) != 0;
}

void vxmEPiano::allNotesOff()
{
    sustain = false;
}

void vxmEPiano::render(float* left, float* right, int numSamples)
{
    const int16_t* w = waveform.samples();
    for (int s = 0; s < numSamples; ++s)
    {
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[v];
            float x = voice.next(w);
            // Only the positive half is bent, as x − overdrive·x²: overdrive 0.9 turns 0.5 into
            // 0.275; the floor at −envelope stops a large x from folding far below zero.
            if (x > 0.0f)
            {
                x -= overdrive * x * x;
                if (x < -voice.envelope)
                    x = -voice.envelope;
            }
            l += x * voice.leftGain;
            r += x * voice.rightGain;
        }

        // A one-pole low-pass per channel; adding trebleGain times the part above it forms the
        // treble shelf.
        trebleLeft += trebleCoefficient * (l - trebleLeft);
        trebleRight += trebleCoefficient * (r - trebleRight);
        l += trebleGain * (l - trebleLeft);
        r += trebleGain * (r - trebleRight);

        // A coupled sine/cosine rotation of lfoStep radians per sample avoids a sin call per
        // sample; each channel's gain is then 1 + depth·cos.
        lfoSine += lfoStep * lfoCosine;
        lfoCosine -= lfoStep * lfoSine;

        left[s] = l + l * leftDepth * lfoCosine;
        right[s] = r + r * rightDepth * lfoCosine;
    }

    // Filter states that have decayed below 1e-10 are set to zero at the block's end, so silence
    // does not leave them shrinking toward ever tinier values.
    if (std::abs(trebleLeft) < 1.0e-10f)
        trebleLeft = 0.0f;
    if (std::abs(trebleRight) < 1.0e-10f)
        trebleRight = 0.0f;
}
