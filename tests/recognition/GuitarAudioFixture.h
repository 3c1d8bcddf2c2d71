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
