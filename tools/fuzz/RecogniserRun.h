#pragma once

// A short guitar phrase played to a recogniser, for the targets whose input ends up in its settings.

#include "recognition/OfflineRecognition.h"

#include <cmath>

inline void playPhrase(GuitarRecognitionProcessor4& recogniser)
{
    constexpr double rate = 44100.0;
    static const juce::AudioBuffer<float> phrase = []
    {
        juce::AudioBuffer<float> audio(1, 8192);
        auto* out = audio.getWritePointer(0);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            for (const double f0 : {110.0, 164.81, 329.63})
                for (int k = 1; k <= 6; ++k)
                    v += std::sin(2.0 * juce::MathConstants<double>::pi * f0 * k * t) / k;
            out[i] = (float)(0.2 * v * std::exp(-3.0 * t) * (i < 64 ? i / 64.0 : 1.0));
        }
        return audio;
    }();
    recogniseAudio(recogniser, phrase, rate, 512);
}
