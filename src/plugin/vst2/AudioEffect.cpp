/*
 * Builds the AEffect record that a VST 2.4 host sees and carries each host call to the object. The
 * static entry points stored in the record recover the object from the record's object field and
 * forward to virtual methods. dispatcher maps the core opcodes onto those methods. Requests to the
 * host go the other way through callHost, which passes the record's own address and answers 0 when
 * there is no host callback. The number-to-text helpers all end in one bounded copy. The object
 * owns its editor, and it deletes itself on effClose.
 */
#include "plugin/vst2/AudioEffect.h"

#include "plugin/vst2/AEffEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
AudioEffect* effectOf(AEffect* e)
{
    // object is set to this in the constructor, so the cast recovers the AudioEffect whose cEffect
    // the host passed in.
    return static_cast<AudioEffect*>(e->object);
}

// Copies text into destination, cut to maxLen characters, and terminates it.
void copyText(char* destination, const std::string& text, VstInt32 maxLen)
{
    // The terminator goes at destination[length], so the buffer must hold maxLen + 1 bytes; a
    // negative maxLen writes nothing, not even a terminator.
    if (destination == nullptr || maxLen < 0)
        return;
    const size_t length = std::min(text.size(), (size_t)maxLen);
    std::memcpy(destination, text.data(), length);
    destination[length] = 0;
}

// Length of float2string's text before copyText cuts it: "0." takes two characters and six
// fraction digits follow, so 0.5 gives "0.500000".
constexpr int floatTextLength = 8;
} // namespace

AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 params)
    : audioMaster(host), numPrograms(programs), numParams(params)
{
    // Zeroing first leaves every field not set below, such as initialDelay and the qualities, at 0
    // until a derived constructor sets it.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // One input and two outputs by default; a derived class changes them with setNumInputs and
    // setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    // The entry points find the object only through this field, so it must stay this for as long
    // as the host holds the record.
    cEffect.object = this;
    cEffect.uniqueID = kEffectNoUniqueId;
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
}

AudioEffect::~AudioEffect()
{
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Handing over the current editor again must not delete it; passing nullptr deletes the
    // current one and clears the flag.
    if (newEditor != editor)
    {
        delete editor;
        editor = newEditor;
    }
    // A host opens an editor only when the record says there is one.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // A program the effect does not have would index past its programs.
        if (value >= 0 && value < numPrograms)
            setProgram((VstInt32)value);
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize((VstInt32)value);
        return 0;
    case effMainsChanged:
        // value carries the on/off state: nonzero resumes, 0 suspends.
        if (value != 0)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        // Answers 1 only when there is an editor, the host gave somewhere to store the pointer,
        // and the editor filled it.
        return editor != nullptr && ptr != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;
    case effIdentify:
        return kEffectIdentify;
    case effGetChunk:
        // A nonzero index asks for the current program only (isPreset); without an out-pointer the
        // answer is 0 bytes.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return setChunk(ptr, (VstInt32)value, index != 0);
    default:
        return 0;
    }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The value is set before the host hears of it, so the effect already holds the new value when
    // the host is told.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    const auto version = (VstInt32)callHost(audioMasterVersion);
    return version != 0 ? version : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return (VstInt32)callHost(audioMasterCurrentId);
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

bool AudioEffect::isInputConnected(VstInt32 input)
{
    // The host answers 0 for a connected pin.
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output)
{
    // The same request as for inputs, with value 1 selecting the output pins.
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen)
{
    // Values of nine or more digits show as "Huge!"; negative values go through std::to_string, so
    // -42 becomes "-42".
    if (value >= 100000000)
    {
        copyText(text, "Huge!", maxLen);
        return;
    }
    copyText(text, std::to_string(value), maxLen);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen)
{
    // The negated test also sends NaN to "Huge!", since every comparison with NaN is false.
    if (!(value <= 99999999.0f && value >= -9999999.0f))
    {
        copyText(text, "Huge!", maxLen);
        return;
    }

    std::string result = value < 0.0f ? "-" : "";
    const double magnitude = std::fabs((double)value);
    double whole = std::floor(magnitude);
    // The whole part is written in full and eats into the eight characters: 1234567.0 gives
    // "1234567." with no fraction digits, and 1234.5 gives "1234.500".
    result += std::to_string((long long)whole);
    result += '.';

    // Fraction digits, truncated, until the text is eight characters long.
    double fraction = magnitude - whole;
    while ((int)result.size() < floatTextLength)
    {
        fraction *= 10.0;
        // The min keeps the digit at most 9 if rounding in the double leaves fraction at 10.
        const int digit = std::min(9, (int)fraction);
        result += (char)('0' + digit);
        fraction -= digit;
    }
    copyText(text, result, maxLen);
}

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen)
{
    // Zero and negative gains have no logarithm and show as "-oo"; a gain of 10.0 gives 20 dB,
    // shown as "20.00000".
    if (value <= 0.0f)
        copyText(text, "-oo", maxLen);
    else
        float2string((float)(20.0 * std::log10((double)value)), text, maxLen);
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen)
{
    // samples is a period in samples: 441 at 44100 Hz gives 100 Hz, shown as "100.0000"; a period
    // of 0 shows 0.
    float2string(samples != 0.0f ? getSampleRate() / samples : 0.0f, text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, VstInt32 maxLen)
{
    const float rate = getSampleRate();
    // 441 samples at 44100 Hz give 10 ms, shown as "10.00000"; a sample rate of 0 shows 0 instead
    // of dividing by it.
    float2string(rate != 0.0f ? samples * 1000.0f / rate : 0.0f, text, maxLen);
}

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt)
{
    AudioEffect* effect = effectOf(e);
    if (opcode == effClose)
    {
        // close runs first and then the object is deleted, taking cEffect with it, so the host
        // must not use the record after this returns.
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index)
{
    return effectOf(e)->getParameter(index);
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value)
{
    effectOf(e)->setParameter(index, value);
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    effectOf(e)->process(inputs, outputs, sampleFrames);
}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    effectOf(e)->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                              VstInt32 sampleFrames)
{
    effectOf(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
}
