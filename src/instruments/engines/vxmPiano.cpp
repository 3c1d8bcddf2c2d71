/*
 * Implements a sampled piano engine on top of LoopedSampleEngine. update turns the current program
 * values into cached coefficients, and noteOn uses them to pick a waveform zone by key plus a
 * velocity-dependent shift and to set up a voice's step, envelope, filter and pan. render passes
 * each active voice through its own first-order filter and feeds the mono sum into a short delay
 * line that widens the stereo image. Controllers 1 and 67 and allNotesOff change the muffling
 * amount that noteOn reads, so a change only reaches notes started afterwards.
 */
#include "instruments/engines/vxmPiano.h"

#include "instruments/engines/ValueText.h"

#include <cmath>

namespace
{
// Indexed by parameter number; the order must match the p[] indices read in update and noteOn,
// where index 8 becomes voiceLimit.
const char* const parameterNames[vxmPiano::numParameters] = {
    "Envelope Decay",  "Envelope Release",     "Hardness Offset",      "Velocity to Hardness",
    "Muffling Filter", "Velocity to Muffling", "Velocity Sensitivity", "Stereo Width",
    "Polyphony",       "Fine Tuning",          "Random Detuning",      "Stretch Tuning"};

// Each program gives one normalized 0..1 value per parameter, in the order of parameterNames.
const vxmPiano::FactoryProgram factoryPrograms[vxmPiano::numPrograms] = {
    {"vxm Piano", {0.5f, 0.5f, 0.5f, 0.5f, 0.803f, 0.251f, 0.376f, 0.5f, 0.33f, 0.5f, 0.246f, 0.5f}},
    {"Plain Piano", {0.5f, 0.5f, 0.5f, 0.5f, 0.751f, 0.0f, 0.452f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f}},
    {"Compressed Piano",
     {0.902f, 0.399f, 0.623f, 0.5f, 1.0f, 0.331f, 0.299f, 0.499f, 0.33f, 0.5f, 0.0f, 0.5f}},
    {"Dance Piano",
     {0.399f, 0.251f, 1.0f, 0.5f, 0.672f, 0.124f, 0.127f, 0.249f, 0.33f, 0.5f, 0.283f, 0.667f}},
    {"Concert Piano", {0.648f, 0.5f, 0.5f, 0.5f, 0.298f, 0.602f, 0.55f, 0.85f, 0.356f, 0.5f, 0.339f, 0.66f}},
    {"Dark Piano", {0.5f, 0.602f, 0.0f, 0.5f, 0.304f, 0.2f, 0.336f, 0.651f, 0.33f, 0.5f, 0.317f, 0.5f}},
    {"School Piano",
     {0.45f, 0.598f, 0.626f, 0.5f, 0.603f, 0.5f, 0.174f, 0.331f, 0.33f, 0.5f, 0.421f, 0.801f}},
    {"Broken Piano", {0.05f, 0.957f, 0.5f, 0.5f, 0.299f, 1.0f, 0.0f, 0.5f, 0.33f, 0.45f, 0.718f, 0.0f}}};
} // namespace

vxmPiano::vxmPiano() : LoopedSampleEngine(parameterNames, factoryPrograms), waveform(PianoWaveform::get())
{
    // Run here so the cached fields match the program values before the first note.
    update();
}

void vxmPiano::setSampleRate(float rate)
{
    // When the base rejects the rate, the delay ring and its mask stay as they were.
    if (!acceptSampleRate(rate))
        return;
    // The delay index wraps with this mask, giving a ring of 128 entries at up to 64 kHz and 256
    // above, both within the 256-entry buffer.
    delayMask = rate > 64000.0f ? 255 : 127;
    // Cleared because the ring length may have changed and old samples would otherwise be read
    // back.
    std::fill(std::begin(delay), std::end(delay), 0.0f);
}

juce::String vxmPiano::getParameterLabel(int i) const
{
    // Parameters 0..7 show percent, 8 a voice count and 9..11 cents; any other index gets an empty
    // label.
    if (i == 8)
        return "voices";
    if (i >= 9 && i <= 11)
        return "cents";
    return i >= 0 && i < 8 ? "%" : "";
}

juce::String vxmPiano::getParameterText(int i) const
{
    const float v = programs.get(i);
    switch (i)
    {
    case 2:
    case 9:
    case 11:
        // Centered display: 0.5 shows +0.0 and 0 shows -50.0.
        return valueText("%+.1f", 100.0 * v - 50.0);
    case 4:
        // Shown inverted: 0.803 reads 100 - 80.3 = 19.7, printed as 20.
        return valueText("%.0f", 100.0 - 100.0 * v);
    case 7:
        return valueText("%.0f", 200.0 * v);
    case 8:
        // Shows voiceLimit as derived by update, not the raw value, so it is current only after
        // update has run.
        return valueText("%d", voiceLimit);
    case 10:
        // Squared curve: 0.246 gives 50 * 0.0605, shown as 3.0.
        return valueText("%.1f", 50.0 * v * v);
    default:
        return Programs::isParameter(i) ? valueText("%.0f", 100.0 * v) : juce::String();
    }
}

// noteOn and render read these cached fields rather than the raw values (except p[0], p[1] and
// p[4]), so this must run after any parameter or program change.
void vxmPiano::update()
{
    const float* p = programs.values();
    // 0.5 gives 0, 0 gives -6 and 1 gives +6; the cast truncates toward zero, so 0.45 gives
    // int(-0.6) = 0.
    hardnessOffset = (int)(12.0f * p[2] - 6.0f);
    velocityToHardness = 0.12f * p[3];
    velocityToMuffling = 5.0f * p[5] * p[5];
    setVelocitySensitivity(p[6]);
    setTuning(p[9], p[10]);
    // Semitones added per squared key above 60: 0.667 gives about 7.2e-5, so key 84 gains 576 *
    // 7.2e-5, about 0.042 semitone.
    stretch = 0.000434f * (p[11] - 0.5f);
    width = p[7] * p[7];
    // As width goes from 0 to 1, trim goes from 1.5 to 0.71; it scales the voice volume passed to
    // pan.
    trim = 1.5f - 0.79f * width;
    // Reaches its cap of 0.03 at p[7] = 0.75.
    spread = std::min(0.04f * p[7], 0.03f);
    // The truncation is toward zero: 0 gives 8 voices, 0.33 gives 8 - int(-8.2) = 16, and 1 gives
    // 8 + 24 = 32.
    voiceLimit = 8 - (int)(-24.9f * p[8]);
}

void vxmPiano::noteOn(int note, int velocity)
{
    const float* p = programs.values();
    if (velocity <= 0)
    {
        // A velocity of 0 or less acts as a release. The per-sample factor is exp(-inverseRate *
        // exp(2 + 0.017 * note - 2 * p[1])). With key 60, p[1] 0.5 and inverseRate 1/44100, the
        // inner exp is about 7.54 and the factor is about 0.99983.
        const float damp = (float)std::exp(-(double)inverseRate * std::exp(2.0 + 0.017 * note - 2.0 * p[1]));
        for (auto& voice : voices)
            if (voice.note == note && note < 94)
                voice.envelopeFactor = damp;
        return;
    }

    // Velocities above 100 play as 100, which caps the envelope level, the hardness shift and the
    // muffling term.
    const int vel = std::min(velocity, 100);
    auto& voice = takeVoice();

    float tune = keyDetune(note);
    // Stretch applies only above key 60 and grows with the square of the distance.
    if (note > 60)
        tune += stretch * (float)((note - 60) * (note - 60));

    int shift = hardnessOffset;
    // Only velocity above 40 raises the shift: velocity 100 with p[3] 0.5 adds int(60 * 0.06) = 3
    // keys.
    if (vel > 40)
        shift += (int)((float)(vel - 40) * velocityToHardness);

    int z = 0;
    // Picks the first zone whose upper key plus shift is at or above the note, so a larger shift
    // picks a zone for lower keys; the last zone takes every higher note.
    while (z < PianoWaveform::numZones - 1 && note > waveform.zones()[z].upperKey + shift)
        ++z;
    const auto& zone = waveform.zones()[z];

    // Traced with tune 0: a note 12 semitones above the zone root gives exp(0.6931), about 2.0.
    const double ratio = std::exp(0.05776226505 * (double)((float)(note - zone.root) + tune));
    // The 65536 factor gives 16 fraction bits. With ratio 1 and inverseRate 1/44100, the step is
    // 0.5 * 65536 = 32768, half a sample per output sample.
    voice.step = (int32_t)(ratio * (double)(inverseRate * 22050.0f) * 65536.0);
    voice.fraction = 0;
    voice.position = zone.start;
    voice.end = zone.end;
    voice.loopLength = zone.loopLength;

    // The exponent comes from setVelocitySensitivity; at the capped velocity 100 the base is 0.78.
    voice.envelope = std::pow(0.0078f * (float)vel, velocityExponent) * (velocityExponent + 0.5f);

    // With p[4] 0.803, muffling 160 and velocity 64, this is 50 + 0.645 * 160 = 153.2.
    float c = 50.0f + p[4] * p[4] * muffling + velocityToMuffling * (float)(vel - 64);
    // The floor rises with key (70 at key 60), and the value is capped at 210 before squaring.
    c = std::max(c, 55.0f + 0.25f * (float)note);
    c = std::min(c, 210.0f);
    // At a rate of 44100 the cap gives exactly 1.0, since 210 squared is 44100; 153.2 gives about
    // 0.53.
    voice.filterCoefficient = c * c * inverseRate;
    // Reset so the new note starts without the filter history of whatever the voice played before.
    voice.filterState = voice.previousInput = 0.0f;
    voice.note = note;

    // The key, clamped to 12..108, drives both the pan and the decay below.
    const float m = (float)juce::jlimit(12, 108, note);
    voice.pan(volume * trim, spread, m);

    // Both branches give 1.0 at p[0] 0.5: 2 * p[0] at or above it, and 1.5 * p[0] + 0.25 below.
    float length = 2.0f * p[0];
    if (length < 1.0f)
        length = 1.5f * p[0] + 0.25f;
    voice.envelopeFactor =
        (float)std::exp(-(double)inverseRate * std::exp(0.033 * std::max(m, 44.0f) - 0.6 - length));
}

void vxmPiano::controller(int number, int value)
{
    // Value 0 gives 161.29 and 127 gives 0, so raising either controller lowers the filter cutoff
    // of later notes; other controller numbers are ignored.
    if (number == 1 || number == 67)
        muffling = 0.01f * (float)((127 - value) * (127 - value));
}

void vxmPiano::allNotesOff()
{
    // Only restores the starting muffling; the voices are not touched here.
    muffling = 160.0f;
}

// Each output sample sums the filtered voices into l and r. Then l + r goes into the delay ring,
// and the delayed value times width is added to left and subtracted from right, so left + right
// still equals l + r.
void vxmPiano::render(float* left, float* right, int numSamples)
{
    const int16_t* w = waveform.samples();
    for (int n = 0; n < numSamples; ++n)
    {
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[v];
            const float y = voice.next(w);
            voice.filterState += voice.filterCoefficient * (y + voice.previousInput - voice.filterState);
            voice.previousInput = y;

            l += voice.filterState * voice.leftGain;
            r += voice.filterState * voice.rightGain;
            // The test is negated so that NaN fails it too; a running sum outside (-2, 2) is reset
            // to 0, discarding the voices summed so far.
            if (!(l > -2.0f && l < 2.0f))
                l = 0.0f;
            if (!(r > -2.0f && r < 2.0f))
                r = 0.0f;
        }
        delay[delayIndex] = l + r;
        // Advancing before the read makes the read slot hold the oldest value in the ring.
        delayIndex = (delayIndex + 1) & delayMask;
        const float d = delay[delayIndex] * width;
        left[n] = l + d;
        right[n] = r - d;
    }
}
