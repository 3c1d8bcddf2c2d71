#pragma once

#include "hosting/vst2/VSTEffect.h"

#include <memory>

// The plug-in library opened through its exported entry as a host opens it, given handler for its
// requests (null: none) and resumed at rate with blocks of blockSize; null when it did not load.
inline std::unique_ptr<VSTEffect> openRunningPlugin(const char* library, float rate, int blockSize,
                                                    VSTHostRequestHandler* handler = nullptr)
{
    juce::String error;
    std::unique_ptr<VSTEffect> effect;
    if (auto module = VSTModule::load(juce::File(library), error))
        effect = VSTEffect::open(module, 0, error);
    if (effect == nullptr)
        return nullptr;
    effect->setHandler(handler);
    effect->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatch(effSetBlockSize, 0, blockSize);
    effect->dispatch(effMainsChanged, 0, 1);
    return effect;
}
