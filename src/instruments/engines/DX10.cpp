/*
 * Runs a two-operator FM voice pool driven by 16 normalised parameters held in 22 factory
 * programs. update turns the current program's values into rates, factors and depths for the
 * current sample rate; noteOn copies them into a voice, so an update reaches only notes started
 * after it. process first applies the block's MIDI through handleMidi, then steps the LFO, each
 * sounding voice's envelopes, modulator recurrence and carrier phase, and a DC-blocking filter. At
 * the end it recounts the sounding voices for the next block's idle test.
 */
#include "instruments/engines/DX10.h"

#include "instruments/engines/ValueText.h"

#include <cmath>

namespace
{
// The names are padded to eight characters. Index 15 is the LFO rate.
const char* const parameterNames[] = {"Attack  ", "Decay   ", "Release ", "Coarse  ", "Fine    ", "Mod Init",
                                      "Mod Dec ", "Mod Sus ", "Mod Rel ", "Mod Vel ", "Vibrato ", "Octave  ",
                                      "FineTune", "Waveform", "Mod Thru", "LFO Rate"};

// Each program lists its 16 values in parameter order, each between 0 and 1.
const struct
{
    const char* name;
    float values[DX10::numParameters];
} factoryPrograms[DX10::numPrograms] = {
    {"E.Piano Pad",
     {0, 0.7f, 0.4f, 0.23f, 0.184f, 0.27f, 0.474f, 0.224f, 0.8f, 0.974f, 0.25f, 0.5f, 0.5f, 0.428f, 0.836f,
      0.5f}},
    {"Bright E.Piano",
     {0, 0.65f, 0.441f, 0.842f, 0.329f, 0.23f, 0.8f, 0.05f, 0.8f, 0.9f, 0, 0.5f, 0.5f, 0.447f, 0, 0.414f}},
    {"Jazz E.Piano",
     {0, 0.5f, 0.1f, 0.671f, 0, 0.441f, 0.336f, 0.243f, 0.8f, 0.5f, 0, 0.5f, 0.5f, 0.178f, 0, 0.5f}},
    {"Soft Chimes",
     {0.4f, 0.6f, 0.65f, 0.76f, 0, 0.39f, 0.25f, 0.16f, 0.9f, 0.5f, 0.362f, 0.5f, 0.5f, 0.401f, 0.296f,
      0.493f}},
    {"Chiff Organ",
     {0.6f, 0.99f, 0.4f, 0.32f, 0.283f, 0.57f, 0.3f, 0.05f, 0.24f, 0.5f, 0.138f, 0.5f, 0.5f, 0.283f, 0.822f,
      0.5f}},
    {"Tinkle",
     {0, 0.5f, 0.65f, 0.368f, 0.651f, 0.395f, 0.55f, 0.257f, 0.9f, 0.5f, 0.3f, 0.8f, 0.5f, 0, 0.414f, 0.5f}},
    {"Space Pad",
     {0, 0.7f, 0.52f, 0.23f, 0.197f, 0.52f, 0.72f, 0.28f, 0.73f, 0.5f, 0.25f, 0.5f, 0.5f, 0.336f, 0.428f,
      0.5f}},
    {"Harp", {0, 0.5f, 0.7f, 0.16f, 0, 0.158f, 0.349f, 0, 0.28f, 0.9f, 0, 0.618f, 0.5f, 0.401f, 0, 0.5f}},
    {"FM Guitar",
     {0, 0.5f, 0.1f, 0.39f, 0, 0.49f, 0.25f, 0.25f, 0.8f, 0.5f, 0, 0.5f, 0.5f, 0.263f, 0.145f, 0.5f}},
    {"FM Trumpet",
     {0, 0.99f, 0.1f, 0.23f, 0, 0, 0.2f, 0.45f, 0.8f, 0, 0.112f, 0.6f, 0.5f, 0.711f, 0, 0.401f}},
    {"Horn",
     {0.28f, 0.99f, 0.28f, 0.23f, 0, 0.18f, 0.4f, 0.3f, 0.8f, 0.5f, 0, 0.4f, 0.5f, 0.217f, 0.48f, 0.5f}},
    {"Reed 1",
     {0.22f, 0.99f, 0.25f, 0.17f, 0, 0.24f, 0.31f, 0.257f, 0.9f, 0.757f, 0, 0.5f, 0.5f, 0.697f, 0.803f,
      0.5f}},
    {"Reed 2",
     {0.22f, 0.99f, 0.25f, 0.45f, 0.07f, 0.24f, 0.31f, 0.36f, 0.9f, 0.5f, 0.211f, 0.5f, 0.5f, 0.184f, 0,
      0.414f}},
    {"Violin",
     {0.697f, 0.99f, 0.421f, 0.23f, 0.138f, 0.75f, 0.39f, 0.513f, 0.8f, 0.316f, 0.467f, 0.678f, 0.5f, 0.743f,
      0.757f, 0.487f}},
    {"Chunky Bass",
     {0, 0.4f, 0, 0.28f, 0.125f, 0.474f, 0.25f, 0.1f, 0.5f, 0.5f, 0, 0.4f, 0.5f, 0.579f, 0.592f, 0.5f}},
    {"E.Bass",
     {0.23f, 0.5f, 0.1f, 0.395f, 0, 0.388f, 0.092f, 0.25f, 0.15f, 0.5f, 0.2f, 0.2f, 0.5f, 0.178f, 0.822f,
      0.5f}},
    {"Thick Bass",
     {0, 0.6f, 0.4f, 0.17f, 0.145f, 0.29f, 0.35f, 0.1f, 0.9f, 0.5f, 0, 0.4f, 0.5f, 0.441f, 0.309f, 0.5f}},
    {"Sine Bass",
     {0, 0.6f, 0.49f, 0.17f, 0.151f, 0.099f, 0.4f, 0, 0.9f, 0.5f, 0, 0.4f, 0.5f, 0.118f, 0.013f, 0.5f}},
    {"Upright Bass 1",
     {0.3f, 0.5f, 0.4f, 0.28f, 0, 0.18f, 0.54f, 0, 0.7f, 0.5f, 0, 0.4f, 0.5f, 0.296f, 0.033f, 0.5f}},
    {"Upright Bass 2",
     {0.3f, 0.5f, 0.4f, 0.36f, 0, 0.461f, 0.07f, 0.07f, 0.7f, 0.5f, 0, 0.4f, 0.5f, 0.546f, 0.467f, 0.5f}},
    {"Harmonics", {0, 0.5f, 0.5f, 0.28f, 0, 0.33f, 0.2f, 0, 0.7f, 0.5f, 0, 0.5f, 0.5f, 0.151f, 0.079f, 0.5f}},
    {"Scratch", {0, 0.5f, 0, 0, 0.24f, 0.58f, 0.63f, 0, 0, 0.5f, 0, 0.6f, 0.5f, 0.816f, 0.243f, 0.5f}}};
} // namespace

// Each voice starts with a decay factor below 1. update then derives the engine values from
// program 0's values.
DX10::DX10()
{
    for (int p = 0; p < numPrograms; ++p)
        programs.fill(p, factoryPrograms[p].name, factoryPrograms[p].values);
    for (auto& voice : voices)
        voice.decayFactor = 0.99f;
    update();
}

void DX10::update()
{
    const float* p = programs.values();
    const float inverseRate = 1.0f / sampleRate;
    const double ifs = inverseRate;

    // This is a one-pole coefficient per sample. At 44100 Hz, p0 = 0 gives 1 − exp(−e⁸/44100) ≈
    // 0.065, a near-instant attack, and p0 = 1 gives about 2.3e-5.
    attackRate = (float)(1.0 - std::exp(-ifs * std::exp(8.0 - 8.0 * p[0])));
    // Above 0.98 the factor is exactly 1, so the note holds without decaying. At 0.5 and 44100 Hz
    // it is exp(−e/44100) ≈ 0.99994 per sample.
    decayFactor = p[1] > 0.98f ? 1.0f : (float)std::exp(-ifs * std::exp(5.0 - 8.0 * p[1]));
    releaseFactor = (float)std::exp(-ifs * std::exp(5.0 - 5.0 * p[2]));

    // The coarse value follows a squared curve: p3 = 0.23 gives floor(2.12) = 2, and p3 = 1 gives
    // 40.
    coarse = std::floor(40.1f * p[3] * p[3]);
    // Below 0.5 the fine value rises smoothly from 0 to 0.05. From 0.5 up, (int)(8.9 p4) picks a
    // fixed fraction: 0.5 → 4 → 0.25, 0.7 → 6 → 0.5, and 0.9 or 1 → 8, which takes the default
    // branch and gives 0.75.
    if (p[4] < 0.5f)
        fine = 0.2f * p[4] * p[4];
    else
        switch ((int)(8.9f * p[4]))
        {
        case 4:
            fine = 0.25f;
            break;
        case 5:
            fine = 0.3333333f;
            break;
        case 6:
            fine = 0.5f;
            break;
        case 7:
            fine = 0.6666667f;
            break;
        default:
            fine = 0.75f;
            break;
        }
    // This scales a carrier step into the modulator's angle per sample, which noteOn computes as
    // w.
    ratio = (coarse + fine) * 1.5707964f;

    startDepth = 0.0002f * p[5] * p[5];
    modulatorRate = (float)(1.0 - std::exp(-ifs * std::exp(6.0 - 7.0 * p[6])));
    sustainDepth = 0.0002f * p[7] * p[7];
    modulatorRelease = (float)(1.0 - std::exp(-ifs * std::exp(5.0 - 8.0 * p[8])));
    velocitySensitivity = p[9];
    vibratoDepth = 0.001f * p[10] * p[10];
    // The octave value p11 selects a power of two applied to 8.1758 Hz, the frequency of MIDI note
    // 0, expressed per sample. p11 = 0.5 gives floor(3.45) = 3 and a factor of 2¹, which
    // getParameterText shows as octave 0.
    tuning = (float)(std::pow(2.0, std::floor(6.9f * p[11]) - 2.0) * 8.175798915644 * ifs);
    // p13 = 0 gives shape 0.5 and level factor 1.5. p13 = 1 gives shape −2.5 and level factor 0.5.
    shape = 0.5f - 3.0f * p[13] * p[13];
    levelFactor = 1.5f - p[13];
    through = 0.25f * p[14] * p[14];
    // The step grows with the square of p15, matching the 25 p² Hz that getParameterText shows. It
    // is applied once per LFO update, not once per sample.
    lfoStep = 628.3f * inverseRate * 25.0f * p[15] * p[15];
    // 62.831853 is 2π × 10. At 44100 Hz this gives 0.99858, the same as the field's initial value.
    dcCoefficient = 1.0f - 62.831853f * inverseRate; // 10 Hz, well below the notes it plays
}

void DX10::resetLfo()
{
    lfoSine = 0.0f;
    lfoCosine = 1.0f;
}

juce::String DX10::getParameterName(int i) const
{
    return i >= 0 && i <= 14 ? juce::String(parameterNames[i]) : juce::String(parameterNames[15]);
}

juce::String DX10::getParameterLabel(int i) const
{
    switch (i)
    {
    case 3:
    case 4:
        return "ratio";
    case 11:
        return "";
    case 12:
        return "cents";
    case 15:
        return "Hz";
    default:
        return "%";
    }
}

juce::String DX10::getParameterText(int i) const
{
    const float v = programs.get(i);
    switch (i)
    {
    case 3:
        // Cases 3 and 4 show the coarse and fine values derived at the last update, not the raw
        // value v.
        return valueText("%.0f", (double)coarse);
    case 4:
        return valueText("%.3f", (double)fine);
    case 11:
        // v = 0.5 gives −3 − (int)(−3.45) = −3 − (−3) = 0. v = 1 gives −3 + 6 = 3.
        return valueText("%d", -3 - (int)(-6.9f * v));
    case 12:
        return valueText("%.0f", 200.0 * v - 100.0);
    case 15:
        return valueText("%.2f", 25.0 * v * v);
    default:
        return valueText("%.0f", 100.0 * v);
    }
}

void DX10::noteOn(int note, int velocity)
{
    // A velocity below 1 releases every voice whose note matches.
    if (velocity < 1)
    {
        for (auto& voice : voices)
            if (voice.note == note)
            {
                // Under the pedal the voice keeps sounding with its current decay. Because it is
                // marked 128, no later note-off can match it.
                if (sustain)
                    voice.note = 128;
                else
                {
                    // An attack rate of 1 makes the smoothed level follow the carrier at once.
                    // Restarting the carrier from the level that is actually heard keeps the
                    // release from jumping.
                    voice.attackRate = 1.0f;
                    voice.modulatorTarget = 0.0f;
                    voice.decayFactor = releaseFactor;
                    voice.carrierLevel = voice.smoothedLevel;
                    voice.modulatorRate = modulatorRelease;
                }
            }
        return;
    }

    const float* p = programs.values();
    int chosen = 0;
    // The quietest voice is taken, the first one on ties. The cap at 1 means that when every voice
    // is above 1, voice 0 is taken.
    float lowest = std::min(voices[0].carrierLevel, 1.0f);
    for (int v = 1; v < numVoices; ++v)
        if (voices[v].carrierLevel < lowest)
        {
            lowest = voices[v].carrierLevel;
            chosen = v;
        }
    auto& voice = voices[chosen];

    // 0.057762265 is ln2/12, one semitone. With p12 = 0.5 the detune term cancels: note 60 gives l
    // = 2⁵ = 32, and p12 = 0 or 1 moves the pitch by one semitone down or up.
    float l = std::exp(0.057762265f * ((float)note + 2.0f * p[12] - 1.0f));
    voice.note = note;
    voice.carrierPhase = 0.0f;
    voice.carrierStep = bendFactor * tuning * l;
    // The modulation depth follows pitch only up to l = 50, about note 68. For note 60, velocity
    // 100 and sensitivity 0.5, this gives 32 × (36 × 0.5 + 64) = 2624.
    l = std::min(l, 50.0f) * ((float)(velocity - 64) * velocitySensitivity + 64.0f);
    voice.modulatorLevel = l * startDepth;
    voice.modulatorTarget = l * sustainDepth;
    voice.modulatorRate = modulatorRate;
    // The pair A, B with factor 2cos(w) runs the recurrence y = 2cos(w)·y1 − y2. It produces a
    // sine advancing w per sample with no sin call per sample.
    const float w = ratio * voice.carrierStep;
    voice.modulatorA = 0.0f;
    voice.modulatorB = std::sin(w);
    voice.modulatorFactor = 2.0f * std::cos(w);
    // With level factor 1, the default volume 0.0035 and velocity 100, the start level is 0.385.
    voice.carrierLevel = levelFactor * volume * (float)(velocity + 10);
    voice.smoothedLevel = 0.0f;
    voice.attackRate = attackRate;
    voice.decayFactor = decayFactor;
}

void DX10::handleMidi(int type, int d1, int d2)
{
    switch (type)
    {
    case 0x80:
        noteOn(d1, 0);
        break;
    case 0x90:
        noteOn(d1, d2);
        break;
    case 0xB0:
        switch (d1)
        {
        case 1:
            // The mod wheel adds to the vibrato depth and follows the square of the controller
            // value.
            modulationWheel = 5e-8f * (float)(d2 * d2);
            break;
        case 7:
            // Controller 7 follows a square law: value 100 gives 0.0035, the default volume.
            volume = 3.5e-7f * (float)(d2 * d2);
            break;
        case 64:
            // Sustain is on for controller values 64 to 127.
            sustain = (d2 & 64) != 0;
            break;
        default:
            // Controllers 123 to 127 put every voice on a fast fixed decay and lift the sustain.
            if (d1 > 122)
            {
                for (auto& voice : voices)
                    voice.decayFactor = 0.99f;
                sustain = false;
            }
            break;
        }
        break;
    case 0xC0:
        if (d1 < numPrograms)
            setProgram(d1);
        break;
    case 0xE0:
    {
        const int b = bendPosition(d1, d2);
        // Upward and downward bends are scaled differently. noteOn reads bendFactor when a note
        // starts.
        bendFactor = b > 0 ? 1.0f + 1.4951e-5f * (float)b : 1.0f + 1.3318e-5f * (float)b;
        break;
    }
    default:
        break;
    }
}

void DX10::process(float**, float** outputs, int numSamples, juce::MidiBuffer& midi)
{
    // With nothing sounding and no MIDI, the block is silent, and the filter's history is cleared
    // so the next block starts fresh.
    if (activeVoices < 1 && midi.isEmpty())
    {
        writeSilence(outputs, numSamples);
        dcLastIn = dcLastOut = 0.0f;
        return;
    }
    forEachChannelMessage(midi, [this](int type, int d1, int d2) { handleMidi(type, d1, d2); });

    float* out1 = outputs[0];
    float* out2 = outputs[1];

    for (int n = 0; n < numSamples; ++n)
    {
        // The counter is reset to 100 and fires when it drops below 0, so the sine/cosine pair
        // rotates once every 101 samples.
        if (--modulationCounter < 0)
        {
            lfoSine += lfoStep * lfoCosine;
            lfoCosine -= lfoStep * lfoSine;
            vibratoOffset = (vibratoDepth + modulationWheel) * lfoCosine;
            modulationCounter = 100;
        }
        float o = 0.0f;
        for (auto& voice : voices)
        {
            const float e = voice.carrierLevel;
            // Written as a negation so that a NaN level is skipped as well.
            if (!(e > 0.0003f))
                continue;
            voice.carrierLevel = e * voice.decayFactor;
            // The heard level approaches the envelope at the attack rate.
            const float a = voice.smoothedLevel + (e - voice.smoothedLevel) * voice.attackRate;
            voice.smoothedLevel = a;

            const float m = voice.modulatorFactor * voice.modulatorA - voice.modulatorB;
            voice.modulatorB = voice.modulatorA;
            voice.modulatorA = m;
            voice.modulatorLevel += (voice.modulatorTarget - voice.modulatorLevel) * voice.modulatorRate;

            // The phase advances by the carrier step plus the modulator's output times its depth,
            // plus the vibrato offset.
            float phase = voice.carrierPhase + voice.carrierStep + voice.modulatorLevel * m + vibratoOffset;
            if (!std::isfinite(phase)) // never spin on a runaway phase
                phase = 0.0f;
            // The phase wraps into [−1, 1]: 1.3 becomes −0.7. An infinite phase stays infinite
            // after subtracting 2, which is why the finite check comes before these loops.
            while (phase > 1.0f)
                phase -= 2.0f;
            while (phase < -1.0f)
                phase += 2.0f;
            // The waveform summed below is x − (1+s)x³ + s x⁵. It is 0 at x = 0 and x = ±1 for any
            // shape s, so wrapping from 1 to −1 leaves no step.
            voice.carrierPhase = phase;

            // modulator b now holds the modulator's value of the previous sample
            o += (phase + (shape * phase * phase - 1.0f - shape) * phase * phase * phase +
                  through * voice.modulatorB) *
                 a;
        }
        // A one-pole high-pass: y = x − x₁ + c·y₁.
        const float centred = o - dcLastIn + dcCoefficient * dcLastOut;
        dcLastIn = o;
        dcLastOut = centred;
        out1[n] = centred;
        out2[n] = centred;
    }

    // Voices below the threshold are zeroed. This counts them out for the next block's idle test
    // and makes them the first choice in noteOn's quietest-voice search.
    activeVoices = numVoices;
    for (auto& voice : voices)
    {
        if (voice.carrierLevel < 0.0003f)
        {
            voice.carrierLevel = voice.smoothedLevel = 0.0f;
            --activeVoices;
        }
        if (voice.modulatorLevel < 0.0003f)
            voice.modulatorLevel = voice.modulatorTarget = 0.0f;
    }
}
