#include "hosting/vst2/VSTEffect.h"

#include "core/GuardedCopy.h"
#include "core/MemoryCeiling.h"
#include "core/ThreadLineage.h"
#include "core/Utf8.h"
#include "hosting/vst2/PluginCallInProgress.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{
// The effect whose entry point is running on this thread: plug-ins call back before the host
// knows their record (for example to ask which shell sub-plug-in to create).
thread_local VSTEffect* effectBeingOpened = nullptr;

const char* const hostVendor = "Quorvane";
const char* const hostProduct = "Tonverra";
constexpr int hostVendorVersion = 100;

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt)
{
    VSTEffect* target = effectBeingOpened;
    if (effect != nullptr && effect->resvd1 != 0)
        target = reinterpret_cast<VSTEffect*>(effect->resvd1);

    if (target == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;

    return target->handleHostRequest(opcode, index, value, ptr, opt);
}

void copyText(void* destination, const char* text, size_t capacity)
{
    if (destination == nullptr)
        return;
    auto* out = static_cast<char*>(destination);
    std::strncpy(out, text, capacity - 1);
    out[capacity - 1] = 0;
}
// The calls in which plug-ins set themselves up and may load libraries of their own (a core library, the
// editor's toolkit), which are their code from then on, or start threads, which are theirs. Only these pay
// for a look at the loader's list and for marking the calling thread, and none of them comes on an audio
// thread.
bool mayLoadLibraries(VstInt32 opcode)
{
    switch (opcode)
    {
    case effOpen:
    case effMainsChanged:
    case effSetChunk:
    case effSetProgram:
    case effEditOpen:
        return true;
    default:
        return false;
    }
}
} // namespace

std::unique_ptr<VSTEffect> VSTEffect::open(VSTModule::Ptr module, int shellId, juce::String& error)
{
    if (module == nullptr)
    {
        error = "No plug-in library";
        return nullptr;
    }

    std::unique_ptr<VSTEffect> result(new VSTEffect(std::move(module), shellId));

    auto* previous = effectBeingOpened;
    effectBeingOpened = result.get();
    const auto before = LoadedLibraries::now();
    AEffect* effect = nullptr;
    {
        const ThreadLineage::Scope marked(result->module->getMark());
        const PluginCallInProgress::Scope call(result->module->getCodeSlot());
        effect = result->module->getEntry()(hostCallback);
    }
    result->module->noteLibrariesLoadedSince(before);
    effectBeingOpened = previous;

    if (effect == nullptr || effect->magic != kEffectMagic || effect->dispatcher == nullptr)
    {
        error = "The plug-in did not create a VST effect";
        return nullptr;
    }

    effect->resvd1 = reinterpret_cast<VstIntPtr>(result.get());
    result->effect = effect;
    result->dispatch(effOpen);
    return result;
}

VSTEffect::VSTEffect(VSTModule::Ptr m, int id) : module(std::move(m)), shellId(id) {}

VSTEffect::~VSTEffect()
{
    if (effect == nullptr)
        return;
    const PluginCallInProgress::Scope call(module->getCodeSlot());
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

VstIntPtr VSTEffect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const
{
    if (!mayLoadLibraries(opcode))
    {
        const PluginCallInProgress::Scope call(module->getCodeSlot());
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    const auto before = LoadedLibraries::now();
    VstIntPtr result = 0;
    {
        const ThreadLineage::Scope marked(module->getMark());
        const PluginCallInProgress::Scope call(module->getCodeSlot());
        result = effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    module->noteLibrariesLoadedSince(before);
    return result;
}

bool VSTEffect::getChunk(juce::MemoryBlock& destination) const
{
    destination.reset();
    const PluginCallInProgress::Scope call(module->getCodeSlot());
    void* chunk = nullptr;
    const auto size = effect->dispatcher(effect, effGetChunk, 0, 0, &chunk, 0.0f);
    if (size == 0)
        return true;
    // A negative size (a signed length the plug-in never set), a size without an address, or one no memory
    // can hold, is a chunk that cannot be read. The last is judged before the allocator is asked for it.
    if (size < 0 || chunk == nullptr || (std::uint64_t)size > MemoryCeiling::ofProcess())
        return false;
    try
    {
        destination.setSize((size_t)size);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (GuardedCopy::copy(destination.getData(), chunk, (size_t)size))
        return true;
    destination.reset();
    return false;
}

juce::String VSTEffect::getText(VstInt32 opcode, VstInt32 index) const
{
    // Generous room: many plug-ins write more than the published limits.
    char buffer[512] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = 0;
    return stringOfUncheckedUtf8(buffer, std::strlen(buffer)).trim();
}

int VSTEffect::canDo(const char* what) const
{
    char text[64] = {};
    copyText(text, what, sizeof(text));
    const auto answer = dispatch(effCanDo, 0, 0, text);
    return answer > 0 ? 1 : (answer < 0 ? -1 : 0);
}

bool VSTEffect::isSynth() const
{
    return hasFlag(effFlagsIsSynth) || getCategory() == kPlugCategSynth;
}

VstIntPtr VSTEffect::handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterCurrentId:
        return shellId != 0 ? shellId : (effect != nullptr ? effect->uniqueID : 0);
    case audioMasterGetVendorString:
        copyText(ptr, hostVendor, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, hostProduct, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return hostVendorVersion;
    case audioMasterGetLanguage:
        return kVstLangEnglish;
    case audioMasterGetDirectory:
        return reinterpret_cast<VstIntPtr>(module->getFolderPath());
    case audioMasterCanDo:
    {
        if (ptr == nullptr)
            return 0;
        static const char* const supported[] = {
            "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents", "receiveVstMidiEvent",
            "supplyIdle",    "sizeWindow",       "shellCategory",   "startStopProcess"};
        for (auto* text : supported)
            if (std::strcmp(static_cast<const char*>(ptr), text) == 0)
                return 1;
        return 0;
    }
    default:
        break;
    }

    if (handler != nullptr)
        return handler->handleHostRequest(opcode, index, value, ptr, opt);

    // Before an instance takes the effect over (while it is opened or scanned).
    switch (opcode)
    {
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return 512;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelUser;
    default:
        return 0;
    }
}
