#pragma once

#include "hosting/vst2/VSTModule.h"

#include <juce_core/juce_core.h>

#include <memory>

// Receives the host callback requests that depend on what the host does with an effect
// (processing, parameters, editor); the generic requests are answered by VSTEffect.
class VSTHostRequestHandler
{
public:
    virtual ~VSTHostRequestHandler() = default;
    virtual VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt) = 0;
};

// One opened AEffect of a loaded library: created through the library's entry point (for a
// shell library, the sub-plug-in named by its identifier), opened, and closed by the destructor.
//
// Threading: opened and closed on the message thread or a scanning thread. dispatch may be
// called from any thread; the plug-in decides what it allows where. The calls in which a plug-in may
// load libraries (opening, resuming, setting a chunk or program, opening the editor) read the
// loader's list under its lock and mark the calling thread (see ThreadLineage), so they never come on an
// audio thread. The host callback may
// arrive on any thread and is passed to the handler, which must be set before processing and
// outlive the effect (or be cleared first).
class VSTEffect
{
public:
    /** Opens an effect; shellId is the sub-plug-in to create from a shell library, or 0. */
    static std::unique_ptr<VSTEffect> open(VSTModule::Ptr module, int shellId, juce::String& error);

    ~VSTEffect();

    AEffect* get() const { return effect; }
    /** The slot of the effect's library in PluginLibraryCode: a direct call into the effect (its audio
        processing, a parameter) is made inside a PluginCallInProgress::Scope of it, as dispatch does. */
    int getCodeSlot() const { return module->getCodeSlot(); }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;

    /** The plug-in's chunk (effGetChunk), copied into destination through GuardedCopy: false, with
        destination empty, where it cannot be read (at an address that faults or at none, or of a size that
        is negative, beyond MemoryCeiling, or more than memory can be had for now). Empty and true where the
        plug-in hands none (size 0). */
    bool getChunk(juce::MemoryBlock& destination) const;

    /** A text the plug-in writes into a buffer, for the name and label opcodes. */
    juce::String getText(VstInt32 opcode, VstInt32 index = 0) const;

    /** The plug-in's answer to effCanDo: 1 yes, -1 no, 0 don't know. */
    int canDo(const char* what) const;

    bool hasFlag(int flag) const { return (effect->flags & flag) != 0; }
    bool isSynth() const;
    int getCategory() const { return (int)dispatch(effGetPlugCategory); }

    void setHandler(VSTHostRequestHandler* newHandler) { handler = newHandler; }

    /** The answer to one host callback request (called by the host callback). */
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    VSTEffect(VSTModule::Ptr module, int shellId);

    VSTModule::Ptr module;
    int shellId;
    AEffect* effect = nullptr;
    VSTHostRequestHandler* handler = nullptr;

    JUCE_DECLARE_NON_COPYABLE(VSTEffect)
};
