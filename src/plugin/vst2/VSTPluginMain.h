#pragma once

#include "hosting/vst2/Vst2Abi.h"

class AudioEffect;

/** Defined once by every plug-in library: its effect for a host that opens it, or null.
    The library's entry points (VSTPluginMain, main) call it with the host's callback. */
AudioEffect* createEffectInstance(audioMasterCallback host);
