#pragma once

#include "recognition/GuitarRecognitionProcessor4.h"
#include "recognition/OfflineRecognition.h"

#include <cmath>
#include <string>
#include <vector>

// Guitar-like test audio and a run of the recogniser over it the way the player feeds it.
namespace guitar_audio
{
// Additive pluck: partials k f0 sqrt(1 + B k^2) with amplitudes falling as 1/k, higher partials decaying
// faster; silent after damping (a 20 ms fade) when dampAtSeconds > 0.
inline void addPluck(std::vector<float>& out, double rate, double startSeconds, double midiNote, double level,
                     double dampAtSeconds = -1.0, double bendSemitones = 0.0, double bendStartSeconds = 0.0)
{
    const double pi = 3.14159265358979323846;
    const double f0 = 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0);
    const double inharmonicity = 0.0001;
    const size_t start = (size_t)(startSeconds * rate);
    double phase[16] = {};
    for (size_t i = start; i < out.size(); ++i)
    {
        const double t = (double)(i - start) / rate;
        double gate = 1.0;
        if (dampAtSeconds > 0.0)
        {
            const double since = t - (dampAtSeconds - startSeconds);
            if (since > 0.02)
                break;
            if (since > 0.0)
                gate = 1.0 - since / 0.02;
        }
        double bend = 0.0;
        if (bendSemitones != 0.0 && t > bendStartSeconds - startSeconds)
        {
            const double into = t - (bendStartSeconds - startSeconds);
            bend = bendSemitones * (into < 0.1 ? into / 0.1 : 1.0);
        }
        const double ratio = std::pow(2.0, bend / 12.0);
        const double attack = t < 0.002 ? t / 0.002 : 1.0;
        double v = 0.0;
        for (int k = 1; k <= 12; ++k)
        {
            const double fk = k * f0 * std::sqrt(1.0 + inharmonicity * k * k) * ratio;
            if (fk > rate * 0.45)
                break;
            phase[k] += 2.0 * pi * fk / rate;
            v += std::sin(phase[k]) / k * std::exp(-t * (1.5 + 0.6 * k));
        }
        out[i] += (float)(level * attack * gate * v);
    }
}

// Karplus-Strong pluck: a plucked string shape circulating in a delay line of one period with an averaging
// loss filter; damped (the loop loss raised sharply) from dampAtSeconds when that is positive.
inline void addKarplusStrong(std::vector<float>& out, double rate, double startSeconds, double midiNote,
                             double level, double dampAtSeconds = -1.0, unsigned seed = 1)
{
    const double f0 = 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0);
    const double period = rate / f0 - 0.5; // the two-point average delays by half a sample
    const int length = (int)period;
    const double fraction = period - length; // first-order allpass tunes the fractional part
    const double allpass = (1.0 - fraction) / (1.0 + fraction);
    std::vector<double> line((size_t)length + 1);
    // Excitation: the string's shape when plucked a fifth of the way along, with a little noise, no DC.
    unsigned state = seed;
    double mean = 0.0;
    for (size_t j = 0; j < line.size(); ++j)
    {
        const double x = (double)j / (double)line.size();
        state = state * 1664525u + 1013904223u;
        const double noise = ((double)(state >> 8) / (double)(1u << 24)) * 2.0 - 1.0;
        line[j] = (x < 0.2 ? x / 0.2 : (1.0 - x) / 0.8) + 0.1 * noise;
        mean += line[j];
    }
    mean /= (double)line.size();
    for (double& v : line)
        v -= mean;
    double previous = 0.0, allpassIn = 0.0, allpassOut = 0.0;
    size_t index = 0;
    const size_t start = (size_t)(startSeconds * rate);
    for (size_t i = start; i < out.size(); ++i)
    {
        const double t = (double)i / rate;
        const double loss = dampAtSeconds > 0.0 && t > dampAtSeconds ? 0.6 : 0.996;
        const double current = line[index];
        const double averaged = loss * 0.5 * (current + previous);
        previous = current;
        const double tuned = allpass * averaged + allpassIn - allpass * allpassOut;
        allpassIn = averaged;
        allpassOut = tuned;
        line[index] = tuned;
        index = (index + 1) % line.size();
        out[i] += (float)(level * current);
    }
}

struct Event
{
    int frame;
    juce::MidiMessage message;
};

// Feeds the audio in blocks through the offline runner; every message with the index of its frame.
inline std::vector<Event> run(GuitarRecognitionProcessor4& recogniser, const std::vector<float>& audio,
                              int blockSize = 256, double sampleRate = 44100.0)
{
    float* channels[1] = {const_cast<float*>(audio.data())};
    const juce::AudioBuffer<float> buffer(channels, 1, (int)audio.size());
    std::vector<Event> events;
    for (const RecognisedMessage& m : recogniseAudio(recogniser, buffer, sampleRate, blockSize))
        events.push_back({m.frame, m.message});
    return events;
}

inline std::vector<Event> noteMessages(const std::vector<Event>& events)
{
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.message.isNoteOnOrOff())
            out.push_back(e);
    return out;
}
} // namespace guitar_audio
