/*
 * Renders an eight-voice two-oscillator synthesiser: update turns the current program into cached
 * rates and depths, and process reads a block's MIDI into controller state and a note list, then
 * runs the voices sample by sample, starting the listed notes between stretches. Each voice feeds
 * the difference of two sinc-shaped pulse trains into a leaky integrator, adds noise and runs a
 * resonant filter; envelope stage switches, cutoff, LFO and glide move only on modulation updates
 * every 33 samples. Mono modes keep voice 0 sounding and use the voices after it as a stack of
 * earlier held keys. noteOn and process read only cached fields, so parameter changes reach them
 * after update.
 */
#include "instruments/engines/vxmJX10.h"

#include "instruments/engines/JX10Programs.h"
#include "instruments/engines/ValueText.h"

#include <cmath>

namespace
{
const char* const parameterNames[] = {"OSC Mix ", "OSC Tune", "OSC Fine", "Glide   ", "Gld Rate", "Gld Bend",
                                      "VCF Freq", "VCF Reso", "VCF Env ", "VCF LFO ", "VCF Vel ", "VCF Att ",
                                      "VCF Dec ", "VCF Sus ", "VCF Rel ", "ENV Att ", "ENV Dec ", "ENV Sus ",
                                      "ENV Rel ", "LFO Rate", "Vibrato ", "Noise   ", "Octave  ", "Tuning  "};
// Indexed by mode 0..7; the glide-always bit has no effect without the glide bit, so 0 and 1, and
// 4 and 5, read the same.
const char* const modeNames[] = {"POLY    ", "POLY    ", "P-LEGATO", "P-GLIDE ",
                                 "MONO    ", "MONO    ", "M-LEGATO", "M-GLIDE "};
constexpr float twoPi = 6.2831853f;
constexpr float pi = 3.1415927f;
// An oscillator cycle shorter than this many samples leaves its pulse train's offset uncancelled, and the
// voice's integrator and filter then run away.
constexpr float shortestCycle = 3.0f;

// Modes: bit 4 mono, bit 2 glide, bit 1 glide also without a held note.
constexpr int monoBit = 4, glideBit = 2, glideAlwaysBit = 1;

// One of a voice's two band-limited pulse-train oscillators, working on the voice's own fields: a sine
// recursion divided by the phase, the phase running up to a reflection point and back, one pulse where
// it passes zero. Each new cycle reads its length in samples from halfCycle() (vibrato, detune, pulse
// width and bend move it) and sets the recursion up for it.
struct PulseOscillator
{
    float &phase, &reflection, &step, &sineA, &sineB, &sineFactor, &offset;
    const float level;

    template <typename HalfCycle> float next(HalfCycle halfCycle)
    {
        float x = phase + step;
        // On the way back down, a phase of 1 or less starts a new cycle: it is mirrored to −x so
        // it passes zero upward, which is where the pulse lies.
        if (x <= 1.0f)
        {
            x = -x;
            phase = x;
            const float pd = halfCycle();
            // q is the half-cycle rounded to a whole number minus a half, and the phase covers π·q
            // in pd samples: pd 100.3 gives q = 99.5, reflection 99.5π and a step of about 3.117.
            const float q = std::floor(pd + 0.5f) - 0.5f;
            reflection = pi * q;
            offset = -0.5f * level / q;
            step = pi * q / pd;
            // 2cos(step) drives the recursion sin(x+step) = 2cos(step)·sin(x) − sin(x−step), so
            // later samples need no sin call; near x = 0 the pulse returns level, the limit of
            // level·sin(x)/x.
            sineA = std::sin(x) * level;
            sineB = std::sin(x - step) * level;
            sineFactor = 2.0f * std::cos(step);
            return x * x > 0.1f ? sineA / x : level;
        }
        // Because 2q is odd, sin(2·reflection − x) equals sin(x), so folding the phase back and
        // turning the step negative carries the recursion on without a restart.
        if (x > reflection)
        {
            x = 2.0f * reflection - x;
            step = -step;
        }
        phase = x;
        const float t = sineFactor * sineA - sineB;
        sineB = sineA;
        sineA = t;
        return t / x;
    }
};
} // namespace

vxmJX10::vxmJX10()
{
    for (int p = 0; p < numPrograms; ++p)
        programs.fill(p, jx10EmptyPatch.name, jx10EmptyPatch.values);
    for (int p = 0; p < numPrograms; ++p)
        programs.fill(p, jx10Presets[p].name, jx10Presets[p].values);
    // step1 starts positive, so the pulse-width lock in noteOn takes its mirrored branch for a
    // voice that has not run.
    for (auto& voice : voices)
        voice.step1 = 1.0f;
    // An empty event list lets the first process call take its quiet path.
    events[0] = eventEnd;
    update();
    allNotesOff();
}

void vxmJX10::update()
{
    const float* p = programs.values();
    const double inverseRate = 1.0 / (double)sampleRate;
    // Per-step rate toward a target, 1 − exp(−scale·e^(5.5−7.5v)/rate): v 0.5 with scale 1 at
    // 44100 Hz gives e^1.75 ≈ 5.75 and a rate of about 0.00013; filter stages use scale 32 because
    // they step only on modulation updates.
    auto envelopeRate = [inverseRate](double scale, float v)
    {
        return (float)(1.0 - std::exp(-scale * std::exp(5.5 - 7.5 * v) * inverseRate));
    };

    // 7.9 maps Glide 0..1 onto modes 0..7, tested bitwise against monoBit, glideBit and
    // glideAlwaysBit.
    mode = (int)(7.9f * p[3]);
    noiseLevel = 0.06f * p[21] * p[21];
    // Oscillator 2 mix and noise lower the trim and resonance 1 takes a third off it; with all
    // three at 0 it is 3.2·1.5 = 4.8.
    trim = (3.2f - p[0] - 1.5f * p[21] * p[21]) * (1.5f - 0.5f * p[7]);
    oscillator2 = p[0];
    // Tune 0..1 gives −24..24 semitones; Fine is cubed for finer steps near the centre, so 1 gives
    // floor(7.938³) = 500, shown as 50.0 cents.
    semitones = std::floor(48.0f * p[1]) - 24.0f;
    const float fine = 15.876f * p[2] - 7.938f;
    cents = 0.1f * std::floor(fine * fine * fine);
    // detune multiplies oscillator 2's half-cycle; 1.059463 is 2^(1/12), so +12 semitones gives
    // 0.5, an octave up.
    detune = std::pow(1.059463f, -semitones - 0.01f * cents);
    // Each step of floor(4.9·Octave) shortens every period by an octave and Tuning shortens them
    // by up to 2 semitones.
    tune = sampleRate * std::pow(1.059463f, -23.376f - 2.0f * p[23] - 12.0f * std::floor(4.9f * p[22]));

    // pulseDepth moves oscillator 2 in either mode; from 0.5 up vibratoDepth gives oscillator 1
    // the same depth, so both pitches move together, while below 0.5 only the locked oscillator 2
    // moves, changing the pulse width; the depth at 1 is 0.05.
    pulseDepth = 0.2f * (p[20] - 0.5f) * (p[20] - 0.5f);
    vibratoDepth = p[20] >= 0.5f ? pulseDepth : 0.0f;
    lfoHz = std::exp(7.0f * p[19] - 4.0f);
    // The LFO phase advances once per modulation update, hence the factor 32.
    lfoStep = lfoHz * twoPi * 32.0f / sampleRate;

    filterBase = 8.0f * p[6] - 1.5f;
    // resonance is the filter's damping: Resonance 1 gives 0, Resonance 0 gives 1.
    resonance = (1.0f - p[7]) * (1.0f - p[7]);
    filterLfo = 2.5f * p[9] * p[9];
    filterEnvelope = 12.0f * p[8] - 6.0f;
    velocityOff = p[10] < 0.05f;
    velocityToFilter = velocityOff ? 0.0f : 0.1f * p[10] - 0.05f;

    filterAttack = envelopeRate(32.0, p[11]);
    filterDecay = envelopeRate(32.0, p[12]);
    filterSustain = p[13] * p[13];
    filterRelease = envelopeRate(32.0, p[14]);
    attack = envelopeRate(1.0, p[15]);
    decay = envelopeRate(1.0, p[16]);
    sustainLevel = p[17];
    // A release under 0.01 uses a fixed fast factor of 0.1.
    release = p[18] < 0.01f ? 0.1f : envelopeRate(1.0, p[18]);

    // Glide Rate under 0.02 gives 1, an immediate jump; otherwise scale 32 matches the
    // once-per-update glide step.
    glide = p[4] >= 0.02f ? (float)(1.0 - std::exp(-32.0 * std::exp(6.0 - 7.0 * p[4]) * inverseRate)) : 1.0f;
    // Cubing spreads Glide Bend 0..1 over ±3.302³ ≈ ±36 semitones.
    const float bend = 6.604f * p[5] - 3.302f;
    glideOffset = bend * bend * bend;
}

juce::String vxmJX10::getParameterName(int i) const
{
    return i >= 0 && i < 23 ? juce::String(parameterNames[i]) : juce::String(parameterNames[23]);
}

juce::String vxmJX10::getParameterLabel(int i) const
{
    switch (i)
    {
    case 1:
    case 5:
        return "semi ";
    case 2:
    case 23:
        return "cent ";
    case 3:
    case 22:
        return " ";
    case 19:
        return "Hz ";
    default:
        return "% ";
    }
}

juce::String vxmJX10::getParameterText(int i) const
{
    const float v = programs.get(i);
    switch (i)
    {
    case 0:
    {
        char text[64];
        // v 0.5 shows "  75:25", the levels of oscillators 1 and 2 in percent.
        std::snprintf(text, sizeof(text), "%4.0f:%2.0f", 100.0 - 50.0 * v, 50.0 * v);
        text[8] = 0;
        return text;
    }
    case 1:
        return valueText("%.0f", (double)semitones);
    case 2:
        return valueText("%.1f", (double)cents);
    case 3:
        // The same 7.9 scaling update uses for mode, clamped to the name table.
        return modeNames[juce::jlimit(0, 7, (int)(7.9f * v))];
    case 5:
        return valueText("%.2f", (double)glideOffset);
    case 6:
        return valueText("%.1f", 100.0 * v);
    case 8:
        return valueText("%.1f", 200.0 * v - 100.0);
    case 10:
        return v < 0.05f ? juce::String("   OFF  ") : valueText("%.0f", 200.0 * v - 100.0);
    case 19:
        return valueText("%.3f", std::exp(7.0 * v - 4.0));
    case 20:
        return v >= 0.5f ? valueText("%7.0f", 200.0 * v - 100.0) : valueText("PWM %3.0f", 100.0 - 200.0 * v);
    case 22:
        // Truncation toward zero makes this −2 + floor(4.9·v), the octave step update uses shifted
        // to centre: 0.5 shows 0.
        return valueText("%d", -2 - (int)(-4.9f * v));
    case 23:
        return valueText("%.1f", 200.0 * v - 100.0);
    default:
        return valueText("%.0f", 100.0 * v);
    }
}

void vxmJX10::allNotesOff()
{
    for (auto& voice : voices)
    {
        // Levels drop to zero at once rather than releasing, and clearing every note also empties
        // the mono stack.
        voice.level = voice.levelTarget = 0.0f;
        voice.levelFactor = 0.99f;
        voice.note = 0;
    }
    sustain = false;
}

float vxmJX10::periodFor(int note, int voice) const
{
    // Half-cycle in samples: 0.05776226505 is ln 2 / 12, and each voice index adds 0.002
    // semitones; while either oscillator's cycle would be under shortestCycle the period doubles
    // an octave down, e.g. 1.4 → 2.8 → 5.6.
    float p = std::exp(-0.05776226505f * ((float)note + 0.002f * (float)voice)) * tune;
    while (p < shortestCycle || p * detune < shortestCycle)
        p += p;
    return p;
}

float vxmJX10::shortestPeriod() const
{
    // With detune 0.5 oscillator 2 runs at half the period, so the voice needs at least 6 samples.
    return detune < 1.0f ? shortestCycle / detune : shortestCycle;
}

void vxmJX10::moveMonoVoice(int note, float cutoffScale)
{
    auto& voice = voices[0];
    voice.note = note;
    const float p = periodFor(note, 0);
    voice.glideTarget = p;
    // Without glide the pitch jumps; the cutoff tracks the key as cutoffScale / period.
    if ((mode & glideBit) == 0)
        voice.period = p;
    voice.cutoff = cutoffScale / p;
}

void vxmJX10::releaseVoice(JX10Voice& voice)
{
    voice.levelTarget = 0.0f;
    voice.filterTarget = 0.0f;
    voice.levelFactor = release;
    voice.filterFactor = filterRelease;
    voice.note = 0;
}

void vxmJX10::noteOn(int note, int velocity)
{
    if (velocity < 1)
    {
        auto releaseHeld = [this, note](int from)
        {
            for (int v = from; v < numVoices; ++v)
                if (voices[v].note == note)
                {
                    // A key lifted under the pedal is marked −1, so the note −1 queued at pedal-up
                    // releases it later.
                    if (sustain)
                        voices[v].note = -1;
                    else
                        releaseVoice(voices[v]);
                }
        };
        // In mono modes, releasing the sounding key returns voice 0 to the newest key still held
        // in voices 1 up, without velocity on the cutoff, and only an empty stack releases it;
        // lifting a key that is not sounding clears it from the stack.
        if ((mode & monoBit) == 0)
            releaseHeld(0);
        else if (voices[0].note == note)
        {
            for (int v = 1; v < numVoices; ++v)
                if (voices[v].note > 0)
                {
                    moveMonoVoice(voices[v].note, 1.0f);
                    voices[v].note = 0;
                    return;
                }
            releaseVoice(voices[0]);
        }
        else
            releaseHeld(1);
        return;
    }

    if (velocityOff)
        velocity = 80;
    int chosen = 0, held = 0;
    if ((mode & monoBit) == 0)
    {
        // Poly stealing takes the quietest voice not in its attack (target 2); if all are
        // attacking, voice 0 is taken. held counts voices whose key is down, for legato glide.
        float lowest = 100.0f;
        for (int v = 0; v < numVoices; ++v)
        {
            if (voices[v].note > 0)
                ++held;
            if (voices[v].level < lowest && voices[v].levelTarget < 2.0f)
            {
                lowest = voices[v].level;
                chosen = v;
            }
        }
    }
    else if (voices[0].note > 0)
    {
        // Mono with a key down: earlier keys shift one place up the stack, the last one dropping
        // off, and voice 0 changes pitch without restarting its envelopes.
        for (int v = numVoices - 1; v > 0; --v)
            voices[v].note = voices[v - 1].note;
        moveMonoVoice(note, std::exp((float)(velocity - 64) * velocityToFilter));
        voices[0].level += 0.002f;
        return;
    }

    auto& voice = voices[chosen];
    const float p = periodFor(note, chosen);
    voice.glideTarget = p;
    voice.detune = detune;
    // The glide interval from the last note applies with the glide bit and either glide-always or
    // a held key: from 60 to 72 with no bend the period starts at twice the target, at note 60's
    // pitch, and glides up.
    const float s = (mode & glideBit) != 0 && ((mode & glideAlwaysBit) != 0 || held > 0)
                        ? (float)(note - lastNote)
                        : 0.0f;
    // A glide bend can start the note far above its pitch; both oscillators keep a playable cycle.
    voice.period =
        std::max(shortestPeriod(), (float)(p * std::pow(1.059463094359, (double)(s - glideOffset))));
    lastNote = note;
    voice.note = note;
    // Velocity 64 leaves the cutoff at pure key tracking; each step away scales it by
    // exp(velocityToFilter).
    voice.cutoff = std::exp((float)(velocity - 64) * velocityToFilter) / p;
    // Level grows with (velocity + 64)²: velocity 64 gives 57.5 and 127 about 137.9, times trim
    // and volume.
    voice.level1 = trim * volume * (0.004f * (float)((velocity + 64) * (velocity + 64)) - 8.0f);
    voice.level2 = voice.level1 * oscillator2;
    if (programs.values()[20] < 0.5f) // pulse-width mode: oscillator 2 locked to oscillator 1
    {
        float x;
        // Either branch leaves step2 negative and starts oscillator 2 at its own reflection point,
        // period·π beyond oscillator 1's position read on its downward sweep, with a cleared
        // recursion, so oscillator 2 starts tied to oscillator 1's phase.
        if (voice.step1 > 0.0f)
        {
            voice.step2 = -voice.step1;
            x = 2.0f * voice.reflection1 - voice.phase1;
        }
        else
        {
            voice.step2 = voice.step1;
            x = voice.phase1;
        }
        voice.phase2 = voice.reflection2 = voice.period * pi + x;
        voice.sineA2 = voice.sineB2 = voice.sineFactor2 = voice.offset2 = 0.0f;
    }
    // The attack aims at 2 and render switches to decay once level passes 1 (level + target > 3);
    // the 0.002 lifts a silent voice above render's 0.001 skip threshold.
    voice.levelTarget = 2.0f;
    voice.level += 0.002f;
    voice.levelFactor = attack;
    voice.filterTarget = 2.0f;
    voice.filterFactor = filterAttack;
}

void vxmJX10::queue(int note, int velocity)
{
    // Every event is queued at offset 0, so all of a block's notes start before its first sample.
    events[numQueued] = 0;
    events[numQueued + 1] = note;
    events[numQueued + 2] = velocity;
    numQueued += 3;
    if (numQueued > 120) // 40 events kept; later ones overwrite the 41st place
        numQueued -= 3;
}

void vxmJX10::processEvents(juce::MidiBuffer& midi)
{
    numQueued = 0;
    forEachChannelMessage(midi, [this](int type, int d1, int d2) { handleMidi(type, d1, d2); });
    // eventEnd is larger than any block length, so process renders to the block's end after the
    // last note.
    events[numQueued] = eventEnd;
}

void vxmJX10::handleMidi(int type, int d1, int d2)
{
    switch (type)
    {
    case 0x80:
        queue(d1, 0);
        break;
    case 0x90:
        queue(d1, d2);
        break;
    case 0xB0:
        switch (d1)
        {
        case 1:
            // Controller values are squared: wheel 127 adds about 0.081 to the LFO depths, and
            // volume 100 gives 0.0005, the starting volume.
            modulationWheel = 5e-6f * (float)(d2 * d2);
            break;
        case 2:
        case 74:
            filterOffset = 0.02f * (float)d2;
            break;
        case 3:
            filterOffset = -0.03f * (float)d2;
            break;
        case 7:
            volume = 5e-8f * (float)(d2 * d2);
            break;
        case 16:
        case 71:
            // Controllers 16 and 71 scale the damping: 0 gives about 1.0, 127 about 0.18 for more
            // resonance.
            resonanceFactor = 0.0065f * (float)(154 - d2);
            break;
        case 64:
            sustain = (d2 & 64) != 0;
            // Pedal-up queues note −1 so every voice marked −1 is released in order with the
            // block's other notes.
            if (!sustain)
                queue(-1, 0);
            break;
        default:
            // Controllers above 122 cut every voice at once.
            if (d1 > 122)
                allNotesOff();
            break;
        }
        break;
    case 0xC0:
        if (d1 < numPrograms)
            setProgram(d1);
        break;
    case 0xD0:
        // Channel pressure adds to the filter LFO depth, about 0.16 at 127.
        pressure = 1e-5f * (float)(d1 * d1);
        break;
    case 0xE0:
        // The cutoff scales with bendFactor and both oscillators' half-cycles with its inverse, so
        // pitch and cutoff move together.
        bendFactor = (float)std::exp(1.4102e-5 * bendPosition(d1, d2));
        inverseBend = 1.0f / bendFactor;
        break;
    default:
        break;
    }
}

void vxmJX10::process(float**, float** outputs, int numSamples, juce::MidiBuffer& midi)
{
    processEvents(midi);
    float* out1 = outputs[0];
    float* out2 = outputs[1];

    // r stays fixed over the block; the coefficient limit falls from 1.97 at zero damping to 1.12
    // at full damping.
    const float r = resonance * resonanceFactor;
    const float coefficientLimit = 1.97f - 0.85f * r;
    // Modulation values start from the current LFO phase, so samples before the block's first
    // update have them.
    float s = std::sin(lfoPhase);
    float ft = (filterLfo + pressure) * s + filterOffset + filterBase;
    float pulse = (modulationWheel + pulseDepth) * s + 1.0f;
    float vibrato = (modulationWheel + vibratoDepth) * s + 1.0f;

    // Quiet path: no voice sounding and no queued note, since events[0] stays eventEnd unless a
    // note was queued at offset 0.
    if (activeVoices < 1 && numSamples <= events[0])
    {
        writeSilence(outputs, numSamples);
        return;
    }

    int event = 0, frame = 0;
    while (frame < numSamples)
    {
        // Render up to the next event's offset, then start that note; the eventEnd sentinel lets
        // the last stretch run to numSamples.
        int until = std::min(events[event], numSamples);
        for (; frame < until; ++frame)
        {
            // 32-bit linear congruential noise; the low 23 bits over 2^22, minus 1, give −1..1
            // before noiseLevel.
            noise = noise * 196314165u + 907633515u;
            const float white = ((float)(noise & 8388607u) / 4194304.0f - 1.0f) * noiseLevel;

            // The counter restarts at 32 and fires below 0, so updates come every 33 samples; the
            // phase wraps at π to stay within −π..π.
            if (--modulationCounter < 0)
            {
                lfoPhase += lfoStep;
                if (lfoPhase > pi)
                    lfoPhase -= twoPi;
                s = std::sin(lfoPhase);
                ft = (filterLfo + pressure) * s + filterOffset + filterBase;
                pulse = (modulationWheel + pulseDepth) * s + 1.0f;
                vibrato = (modulationWheel + vibratoDepth) * s + 1.0f;
                modulationCounter = 32;
            }

            float o = 0.0f;
            for (auto& voice : voices)
            {
                // The negated test also skips a NaN level.
                if (!(voice.level > 0.001f))
                    continue;

                PulseOscillator first{voice.phase1, voice.reflection1, voice.step1,   voice.sineA1,
                                      voice.sineB1, voice.sineFactor1, voice.offset1, voice.level1};
                // Oscillator 1's half-cycle carries vibrato, oscillator 2's the detune and pulse
                // factor; both divide by the bend factor.
                const float value1 = first.next([&] { return vibrato * voice.period * inverseBend; });
                PulseOscillator second{voice.phase2, voice.reflection2, voice.step2,   voice.sineA2,
                                       voice.sineB2, voice.sineFactor2, voice.offset2, voice.level2};
                const float value2 =
                    second.next([&] { return voice.detune * voice.period * pulse * inverseBend; });

                voice.level += (voice.levelTarget - voice.level) * voice.levelFactor;
                // The integrator sums oscillator 1's pulses minus oscillator 2's, each with its
                // offset so their means cancel; the 0.997 leak lets remaining DC decay.
                voice.integrator =
                    voice.integrator * 0.997f + voice.offset1 + value1 - voice.offset2 - value2;
                const float in = voice.integrator + white;

                // True only on the sample that just ran a modulation update, so stage switches,
                // filter envelope, cutoff and glide move every 33 samples while the amplitude
                // level moves every sample.
                if (modulationCounter == 32)
                {
                    if (voice.level + voice.levelTarget > 3.0f)
                    {
                        voice.levelFactor = decay;
                        voice.levelTarget = sustainLevel;
                    }
                    voice.filterLevel += (voice.filterTarget - voice.filterLevel) * voice.filterFactor;
                    if (voice.filterLevel + voice.filterTarget > 3.0f)
                    {
                        voice.filterFactor = filterDecay;
                        voice.filterTarget = filterSustain;
                    }
                    smoothedFilter += (ft - smoothedFilter) * 0.005f;
                    voice.filterCoefficient =
                        std::max(0.005f, std::exp(filterEnvelope * voice.filterLevel + smoothedFilter) *
                                             voice.cutoff * bendFactor);
                    // While the period is above its target (pitch still rising) glide steps twice,
                    // so upward glides settle faster than downward ones.
                    voice.period += (voice.glideTarget - voice.period) * glide;
                    if (voice.period > voice.glideTarget)
                        voice.period += (voice.glideTarget - voice.period) * glide;
                }
                if (voice.filterCoefficient > coefficientLimit)
                    voice.filterCoefficient = coefficientLimit;

                // filter0 is the output the voice level scales, r damps filter1, and t − 0.2t³
                // softly limits it.
                const float c = voice.filterCoefficient;
                voice.filter0 += c * voice.filter1;
                const float old = voice.filter2;
                voice.filter2 = in;
                const float t = voice.filter1 - (voice.filter1 * r + voice.filter0 - in - old) * c;
                voice.filter1 = t - 0.2f * t * t * t;
                o += voice.level * voice.filter0;
            }
            // The voice sum is mono, written to both channels.
            out1[frame] = o;
            out2[frame] = o;
        }
        if (frame < numSamples)
        {
            noteOn(events[event + 1], events[event + 2]);
            event += 3;
        }
    }

    // Voices below 0.001 are zeroed, filter included, and not counted, so with none left and no
    // notes the next block takes the quiet path.
    activeVoices = numVoices;
    for (auto& voice : voices)
        if (voice.level < 0.001f)
        {
            voice.level = voice.levelTarget = 0.0f;
            voice.filter0 = voice.filter1 = voice.filter2 = 0.0f;
            --activeVoices;
        }
    events[0] = eventEnd;
}
