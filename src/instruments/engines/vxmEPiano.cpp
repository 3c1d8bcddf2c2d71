#include "instruments/engines/vxmEPiano.h"

#include "instruments/engines/ValueText.h"

#include <cmath>

namespace
{
const char* const parameterNames[] = {"Envelope Decay", "Envelope Release", "Hardness",        "Treble Boost",
                                      "Modulation",     "LFO Rate",         "Velocity Sense",  "Stereo Width",
                                      "Polyphony",      "Fine Tuning",      "Random Detuning", "Overdrive"};

const struct
{
    const char* name;
    float values[vxmEPiano::numParameters];
} factoryPrograms[vxmEPiano::numPrograms] = {
    {"vxm EPiano", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.0f}},
    {"Bright", {0.5f, 0.5f, 1.0f, 0.8f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.5f}},
    {"Mellow", {0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}},
    {"Autopan", {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}},
    {"Tremolo", {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}}};
} // namespace

vxmEPiano::vxmEPiano() : waveform(EPianoWaveform::get())
{
    for (int p = 0; p < numPrograms; ++p)
        programs.fill(p, factoryPrograms[p].name, factoryPrograms[p].values);
    update();
    for (auto& voice : voices)
    {
        voice.envelope = 0.0f;
        voice.envelopeFactor = 0.99f;
    }
    update();
}

void vxmEPiano::setSampleRate(float rate)
{
    if (!(rate >= 1000.0f && rate <= 1.0e6f)) // a host's zero or nonsense rate keeps the last good one
        return;
    sampleRate = rate;
    inverseRate = 1.0f / rate;
    lfoStep = (float)std::exp(6.22 * programs.values()[5] - 2.61) * 6.283f * inverseRate;
}

void vxmEPiano::setProgram(int p)
{
    programs.select(p);
    update();
}

void vxmEPiano::setParameter(int i, float v)
{
    if (programs.set(i, v))
        update();
}

juce::String vxmEPiano::getParameterName(int i) const
{
    return i >= 0 && i <= 10 ? juce::String(parameterNames[i]) : juce::String(parameterNames[11]);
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
        return v > 0.5f ? valueText("Trem %.0f", 200.0 * v - 100.0)
                        : valueText("Pan %.0f", 100.0 - 200.0 * v);
    case 5:
        return valueText("%.2f", std::exp(6.22 * v - 2.61));
    case 7:
        return valueText("%.0f", 200.0 * v);
    case 8:
        return valueText("%d", voiceLimit);
    case 10:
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
    zoneOffset = (int)(12.0f * p[2] - 6.0f);
    trebleGain = 4.0f * p[3] * p[3] - 1.0f;
    trebleCoefficient = 1.0f - (float)std::exp(-(double)inverseRate * (p[3] > 0.5f ? 14000.0 : 5000.0));
    leftDepth = rightDepth = 2.0f * p[4] - 1.0f;
    if (p[4] < 0.5f)
        rightDepth = -rightDepth;
    lfoStep = (float)std::exp(6.22 * p[5] - 2.61) * 6.283f * inverseRate;
    velocityExponent = 2.0f * p[6] + 1.0f;
    if (p[6] < 0.25f)
        velocityExponent -= 0.75f - 3.0f * p[6];
    spread = 0.03f * p[7];
    voiceLimit = 1 - (int)(-31.9f * p[8]);
    fineTune = p[9] - 0.5f;
    detuneStep = 0.077f * p[10] * p[10];
    overdrive = 1.8f * p[11];
}

void vxmEPiano::noteOn(int note, int velocity)
{
    const float* p = programs.values();
    if (velocity < 1)
    {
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

    int slot;
    if (activeVoices < voiceLimit)
        slot = activeVoices++;
    else
    {
        slot = 0;
        float lowest = 99.0f;
        for (int v = 0; v < std::min(voiceLimit, numVoices); ++v)
            if (voices[v].envelope < lowest)
            {
                lowest = voices[v].envelope;
                slot = v;
            }
    }
    auto& voice = voices[slot];

    const int k = (note - 60) * (note - 60);
    const float detune = fineTune + detuneStep * ((float)(k % 13) - 6.5f);
    int group = 0;
    while (group < 10 && note > waveform.zones()[3 * group].upperKey + zoneOffset)
        ++group;
    const int root = waveform.zones()[3 * group].root;
    voice.step = (int32_t)(std::exp(0.05776226505 * (double)((float)(note - root) + detune)) *
                           (double)inverseRate * 32000.0 * 65536.0);
    voice.fraction = 0;

    int z = 3 * group;
    if (velocity > 48)
        ++z;
    if (velocity > 80)
        ++z;
    const auto& zone = waveform.zones()[z];
    voice.position = zone.start;
    voice.end = zone.end - 1;
    voice.loopLength = zone.loopLength;

    voice.envelope = (2.0f * velocityExponent + 3.0f) * std::pow(0.0078f * (float)velocity, velocityExponent);
    if (note > 60)
        voice.envelope *= (float)std::exp(0.01 * (60 - note));

    const float n = (float)juce::jlimit(12, 108, note);
    voice.rightGain = volume + volume * spread * (n - 60.0f);
    voice.leftGain = 2.0f * volume - voice.rightGain;
    voice.envelopeFactor =
        (float)std::exp(-std::exp(0.03 * std::max(n, 44.0f) - 1.0 - 2.0 * p[0]) / (double)sampleRate);
    voice.note = note;
}

void vxmEPiano::handleMidi(const juce::uint8* data, int size)
{
    if (size < 3)
        return;
    switch (data[0] & 0xF0)
    {
    case 0x90:
        noteOn(data[1] & 0x7F, data[2] & 0x7F);
        break;
    case 0x80:
        noteOn(data[1] & 0x7F, 0);
        break;
    case 0xB0:
    {
        const int value = data[2] & 0x7F;
        switch (data[1])
        {
        case 1:
            modulationWheel = 0.0078f * (float)value;
            if (modulationWheel > 0.05f)
            {
                leftDepth = rightDepth = modulationWheel;
                if (programs.values()[4] < 0.5f)
                    rightDepth = -modulationWheel;
            }
            break;
        case 7:
            volume = 2e-5f * (float)(value * value);
            break;
        case 64:
            sustain = (value & 64) != 0;
            break;
        default:
            if (data[1] > 122)
            {
                for (auto& voice : voices)
                    voice.envelopeFactor = 0.99f;
                sustain = false;
            }
            break;
        }
        break;
    }
    default:
        break;
    }
}

void vxmEPiano::process(float**, float** outputs, int numSamples, juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
        handleMidi(metadata.data, metadata.numBytes);

    const int16_t* w = waveform.samples();
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    for (int s = 0; s < numSamples; ++s)
    {
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[v];
            voice.fraction += voice.step;
            voice.position += voice.fraction >> 16;
            voice.fraction &= 0xFFFF;
            while (voice.position > voice.end)
                voice.position -= voice.loopLength;
            const int32_t i =
                w[voice.position] + (((w[voice.position + 1] - w[voice.position]) * voice.fraction) >> 16);
            float x = (float)i * voice.envelope * (1.0f / 32768.0f);
            voice.envelope *= voice.envelopeFactor;
            if (x > 0.0f)
            {
                x -= overdrive * x * x;
                if (x < -voice.envelope)
                    x = -voice.envelope;
            }
            l += x * voice.leftGain;
            r += x * voice.rightGain;
        }

        trebleLeft += trebleCoefficient * (l - trebleLeft);
        trebleRight += trebleCoefficient * (r - trebleRight);
        l += trebleGain * (l - trebleLeft);
        r += trebleGain * (r - trebleRight);

        lfoSine += lfoStep * lfoCosine;
        lfoCosine -= lfoStep * lfoSine;

        out0[s] = l + l * leftDepth * lfoCosine;
        out1[s] = r + r * rightDepth * lfoCosine;
    }

    if (std::abs(trebleLeft) < 1.0e-10f)
        trebleLeft = 0.0f;
    if (std::abs(trebleRight) < 1.0e-10f)
        trebleRight = 0.0f;
    for (int v = 0; v < activeVoices; ++v)
        if (voices[v].envelope < 1.0e-4f)
            voices[v] = voices[--activeVoices];
}
