/*
 * Extends the base effect with the VST 2.x opcodes from event processing onward and with that
 * version's host requests. dispatcher turns each opcode's index, value, ptr and opt into the
 * arguments of one virtual method. It reports yes/no answers as 1 or 0 through yesNo and passes
 * every opcode it does not match to AudioEffect::dispatcher. The host-request methods are single
 * callHost calls, so with no host callback each answers 0, false or nullptr. The
 * speaker-arrangement helpers allocate with calloc and release with free, so any arrangement
 * handed to them must be null or come from allocateArrangement.
 */
#include "plugin/vst2/AudioEffectX.h"

#include "plugin/vst2/AEffEditor.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{
VstIntPtr yesNo(bool answer)
{
    return answer ? 1 : 0;
}

VstKeyCode keyCodeOf(VstInt32 index, VstIntPtr value, float opt)
{
    // Value-initialised, so fields not set here start at 0; value keeps only its low byte, and opt
    // is truncated to its integer part.
    VstKeyCode key{};
    key.character = index;
    key.virt = (unsigned char)value;
    key.modifier = (unsigned char)opt;
    return key;
}

// Room for channels speakers; never less than the record as declared, so that code that
// reads the declared entries stays inside the allocation.
size_t arrangementBytes(VstInt32 channels)
{
    // channels must not be negative; allocateArrangement checks this before calling.
    const size_t needed =
        offsetof(VstSpeakerArrangement, speakers) + (size_t)channels * sizeof(VstSpeakerProperties);
    return std::max(needed, sizeof(VstSpeakerArrangement));
}

// copySpeaker copies at most this many name characters and writes its terminator at that index, so
// a speaker's name array must hold at least 64 bytes.
constexpr size_t speakerNameCharacters = 63;
} // namespace

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effProcessEvents:
        // The method's count goes back to the host as it is, not through yesNo.
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return yesNo(canParameterBeAutomated(index));
    case effString2Parameter:
        return yesNo(string2parameter(index, static_cast<char*>(ptr)));
    case effGetProgramNameIndexed:
        // value goes first and index second, the reverse of the order the host sends them in.
        return yesNo(getProgramNameIndexed((VstInt32)value, index, static_cast<char*>(ptr)));
    case effGetInputProperties:
        return yesNo(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetOutputProperties:
        return yesNo(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetPlugCategory:
        return getPlugCategory();
    case effOfflineNotify:
        return yesNo(offlineNotify(static_cast<VstAudioFile*>(ptr), (VstInt32)value, index != 0));
    case effOfflinePrepare:
        return yesNo(offlinePrepare(static_cast<VstOfflineTask*>(ptr), (VstInt32)value));
    case effOfflineRun:
        return yesNo(offlineRun(static_cast<VstOfflineTask*>(ptr), (VstInt32)value));
    case effProcessVarIo:
        return yesNo(processVariableIo(static_cast<VstVariableIo*>(ptr)));
    case effSetSpeakerArrangement:
        // The input arrangement arrives in value, as a pointer held in the integer, and the output
        // arrangement arrives in ptr.
        return yesNo(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                           static_cast<VstSpeakerArrangement*>(ptr)));
    case effSetBypass:
        return yesNo(setBypass(value != 0));
    case effGetEffectName:
        return yesNo(getEffectName(static_cast<char*>(ptr)));
    case effGetVendorString:
        return yesNo(getVendorString(static_cast<char*>(ptr)));
    case effGetProductString:
        return yesNo(getProductString(static_cast<char*>(ptr)));
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        // With no name to ask about, the answer is 0 and canDo is not called.
        return ptr != nullptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getTailSize();
    case effGetParameterProperties:
        return yesNo(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
        if (editor != nullptr)
        {
            // The key arrives spread over index, value and opt; with no editor the host gets 0,
            // meaning not handled.
            auto key = keyCodeOf(index, value, opt);
            return yesNo(editor->onKeyDown(key));
        }
        return 0;
    case effEditKeyUp:
        if (editor != nullptr)
        {
            auto key = keyCodeOf(index, value, opt);
            return yesNo(editor->onKeyUp(key));
        }
        return 0;
    case effSetEditKnobMode:
        return editor != nullptr ? yesNo(editor->setKnobMode((VstInt32)value)) : 0;
    case effGetMidiProgramName:
        return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
    case effGetMidiProgramCategory:
        return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
    case effHasMidiProgramsChanged:
        return yesNo(hasMidiProgramsChanged(index));
    case effGetMidiKeyName:
        return yesNo(getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)));
    case effBeginSetProgram:
        return yesNo(beginSetProgram());
    case effEndSetProgram:
        return yesNo(endSetProgram());
    case effGetSpeakerArrangement:
    {
        // Both out-pointers are needed; a host that leaves one out gets no answer.
        auto** input = reinterpret_cast<VstSpeakerArrangement**>(value);
        // value again carries a pointer, here to the host's input-arrangement pointer.
        auto** output = static_cast<VstSpeakerArrangement**>(ptr);
        return input != nullptr && output != nullptr ? yesNo(getSpeakerArrangement(input, output)) : 0;
    }
    case effShellGetNextPlugin:
        return getNextShellPlugin(static_cast<char*>(ptr));
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        return setTotalSampleToProcess((VstInt32)value);
    case effSetPanLaw:
        return yesNo(setPanLaw((VstInt32)value, opt));
    case effBeginLoadBank:
        return beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr));
    case effBeginLoadProgram:
        return beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr));
    case effSetProcessPrecision:
        return yesNo(setProcessPrecision((VstInt32)value));
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        // Every opcode not matched above, including the core ones, ends in the base dispatcher.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume()
{
    // canDo takes a non-const char*, so the name is copied into a writable array instead of being
    // passed as a literal.
    char receiveMidi[] = "receiveVstMidiEvent";
    // A synth, or an effect whose canDo answers exactly 1 for this name, asks the host for events
    // each time it resumes.
    if ((cEffect.flags & effFlagsIsSynth) != 0 || canDo(receiveMidi) == 1)
        wantEvents(1);
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // The category depends only on the synth flag; every other effect reports unknown unless a
    // derived class overrides this.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

// The default answer is no arrangement, with both out-pointers cleared; the dispatcher calls this
// only when both are non-null.
bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    *input = nullptr;
    *output = nullptr;
    return false;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host returns a pointer inside its integer answer; with no host the result is nullptr.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return (VstInt32)callHost(audioMasterGetCurrentProcessLevel);
}

VstInt32 AudioEffectX::getAutomationState()
{
    return (VstInt32)callHost(audioMasterGetAutomationState);
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // Only an answer of exactly 1 counts as accepted.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

void AudioEffectX::wantEvents(VstInt32 filter)
{
    callHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // The width travels in index and the height in value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

double AudioEffectX::updateSampleRate()
{
    const auto answer = callHost(audioMasterGetSampleRate);
    // Answers of 0 or below leave the stored rate alone: a host answering 48000 sets 48000, and no
    // host keeps the default 44100.
    if (answer > 0)
        sampleRate = (float)answer;
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    const auto answer = callHost(audioMasterGetBlockSize);
    // Same rule as for the sample rate: the default 1024 stays unless the host answers a positive
    // size.
    if (answer > 0)
        blockSize = (VstInt32)answer;
    return blockSize;
}

VstInt32 AudioEffectX::getInputLatency()
{
    return (VstInt32)callHost(audioMasterGetInputLatency);
}

VstInt32 AudioEffectX::getOutputLatency()
{
    return (VstInt32)callHost(audioMasterGetOutputLatency);
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text)
{
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return (VstInt32)callHost(audioMasterGetVendorVersion);
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    // Any nonzero answer becomes 1, a negative one included.
    return callHost(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0;
}

VstInt32 AudioEffectX::getHostLanguage()
{
    return (VstInt32)callHost(audioMasterGetLanguage);
}

void* AudioEffectX::getDirectory()
{
    return reinterpret_cast<void*>(callHost(audioMasterGetDirectory));
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::openFileSelector(VstFileSelect* fileSelect)
{
    // A null selector is refused without asking the host.
    return fileSelect != nullptr && callHost(audioMasterOpenFileSelector, 0, 0, fileSelect) != 0;
}

bool AudioEffectX::closeFileSelector(VstFileSelect* fileSelect)
{
    return fileSelect != nullptr && callHost(audioMasterCloseFileSelector, 0, 0, fileSelect) != 0;
}

bool AudioEffectX::offlineStart(VstAudioFile* files, VstInt32 numAudioFiles, VstInt32 numNewAudioFiles)
{
    // The count of new files goes in index and the count of existing files in value, the reverse
    // of the parameter order.
    return callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, files) != 0;
}

bool AudioEffectX::offlineRead(VstOfflineTask* task, VstInt32 option, bool readSource)
{
    // readSource travels as 1 or 0 in index, and option travels in value.
    return callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, task) != 0;
}

bool AudioEffectX::offlineWrite(VstOfflineTask* task, VstInt32 option)
{
    return callHost(audioMasterOfflineWrite, 0, option, task) != 0;
}

VstInt32 AudioEffectX::offlineGetCurrentPass()
{
    // Any nonzero host answer is reported as 1.
    return callHost(audioMasterOfflineGetCurrentPass) != 0 ? 1 : 0;
}

VstInt32 AudioEffectX::offlineGetCurrentMetaPass()
{
    return callHost(audioMasterOfflineGetCurrentMetaPass) != 0 ? 1 : 0;
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels)
{
    if (arrangement == nullptr || channels < 0)
        return false;
    // Whatever arrangement is already there is freed first, so it must be null or come from
    // calloc; if calloc then fails, *arrangement is left null and the old arrangement is gone.
    deallocateArrangement(arrangement);

    // calloc zeroes the block, so type and every speaker start at 0; for 0 channels the block is
    // still the size of the declared record.
    auto* made = static_cast<VstSpeakerArrangement*>(std::calloc(1, arrangementBytes(channels)));
    if (made == nullptr)
        return false;
    made->numChannels = channels;
    *arrangement = made;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement)
{
    if (arrangement == nullptr)
        return false;
    // Clearing the pointer after free makes a second call through the same variable free nullptr,
    // which does nothing.
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from)
{
    if (to == nullptr || from == nullptr)
        return false;

    // The name is copied up to its first zero or 63 characters, whichever comes first, and then
    // terminated, so an unterminated source name still gives a bounded copy.
    const size_t nameLength = strnlen(from->name, speakerNameCharacters);
    std::memcpy(to->name, from->name, nameLength);
    to->name[nameLength] = 0;
    to->type = from->type;
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    std::memcpy(to->future, from->future, sizeof(to->future));
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from)
{
    // to is reallocated to from's channel count and loses whatever it held; if allocation fails,
    // nothing is copied.
    if (from == nullptr || !allocateArrangement(to, from->numChannels))
        return false;

    (*to)->type = from->type;
    // Both addresses here are non-null, so copySpeaker always succeeds and its result can be
    // ignored.
    for (VstInt32 i = 0; i < from->numChannels; ++i)
        copySpeaker(&(*to)->speakers[i], &from->speakers[i]);
    return true;
}
