#include "plugin/vst2/VSTPluginMain.h"
#include "plugin/vst2/AudioEffect.h"

#include <new>

// The entry points of a VST 2 plug-in library. "main" is the name older hosts look for; C++
// reserves that name for the program's entry, so the symbol is given by its assembler name.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host);
extern "C" __attribute__((visibility("default"))) AEffect*
vstPluginMainForOldHosts(audioMasterCallback host) __asm__("main");

AEffect* VSTPluginMain(audioMasterCallback host)
{
    // Nothing may be thrown across the host's C call.
    try
    {
        AudioEffect* effect = createEffectInstance(host);
        return effect != nullptr ? effect->getAeffect() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

AEffect* vstPluginMainForOldHosts(audioMasterCallback host)
{
    return VSTPluginMain(host);
}
