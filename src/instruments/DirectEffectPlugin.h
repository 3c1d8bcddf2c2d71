#pragma once

#include "instruments/BuiltinPlugin.h"

// The built-in pass-through effect "Direct". Unlike the built-in instruments it keeps nothing:
// every choice installs a new effect.
//
// Threading: message thread only.
class DirectEffectPlugin : public BuiltinPlugin
{
public:
    DirectEffectPlugin() : BuiltinPlugin("Direct", false) {}

    VSTHostProcessor::Ptr createProcessor() override;
};
