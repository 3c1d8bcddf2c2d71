#pragma once

#include <juce_core/juce_core.h>

// The sample rates the recogniser works at: 44.1, 48, 88.2, 96 and 192 kHz, each within 200 Hz. At any
// other rate it recognises nothing, so the log and the interface tell the user. Stateless; any thread.

// The rate whose window lengths a supported rate's recogniser scales (44100 or 48000); 0 for a rate
// that is not supported.
int recognitionBaseRate(int sampleRate);

// Whether the recogniser works at the rate (rounded to whole hertz).
bool isSupportedSampleRate(double sampleRate);

// The rate in whole hertz: "22050 Hz".
juce::String sampleRateText(double sampleRate);

// "Use 44.1, 48, 88.2, 96 or 192 kHz".
juce::String supportedSampleRatesAdvice();

// The sentence that tells the user, naming the rate and the supported ones.
juce::String unsupportedSampleRateText(double sampleRate);
