#pragma once

#include "support/TestPaths.h"
#include "hosting/vst2/VSTEffect.h"
#include "hosting/vst2/VSTModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The test plug-ins built next to this test binary.
const juce::File testEffectFile{TN_TEST_EFFECT};
const juce::File testProcessorFile{TN_TEST_PROCESSOR};

/** Loads the library and opens its effect; null when either fails. */
std::unique_ptr<VSTEffect> openEffect(const juce::File& library, VSTModule::Ptr& module);

/** Describes the library with the VST format and creates its first plug-in. */
std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::File& library,
                                                          double sampleRate = 44100.0, int blockSize = 64);

int countThreads();
/** Whether the library is mapped into this process. */
bool isMapped(const juce::File& library);
/** The names a shared library offers to the dynamic linker. */
std::set<std::string> exportedSymbols(const juce::File& library);

juce::AudioBuffer<float> constantBlock(int samples, float value);
std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi);
