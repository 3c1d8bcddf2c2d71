/*
 * Hosts a VST 2 effect as a framework audio plug-in instance. The constructor reads the effect's
 * channel counts, MIDI abilities and parameters, and sets aside event storage; prepareToPlay sizes
 * the scratch buffers and switches the plug-in on, and suspend switches it off. processBlock cuts
 * each block into pieces no longer than the prepared size, and processChunk fills the time info,
 * sends the piece's MIDI as VST events and calls the plug-in's process routine. Callbacks from the
 * plug-in come through handleHostRequest, and MIDI it sends back is kept only while
 * processingThread matches the calling thread. State is the plug-in's chunk where it has one;
 * otherwise it is a block holding the magic, the current program and every parameter value.
 */
#include "hosting/vst2/VSTPluginInstance.h"

#include "core/Utf8.h"
#include "hosting/vst2/PluginCallInProgress.h"

#include "hosting/vst2/VSTParameter.h"
#include "hosting/vst2/VSTPluginEditor.h"

#include <cstring>

namespace
{
// The state of a plug-in without chunks: its current program and its parameter values.
const char stateMagic[4] = {'T', 'N', 'V', 'P'};
// Four magic bytes, then the program and parameter count as ints; each parameter adds a 4-byte
// float, so 3 parameters make 12 + 12 = 24 bytes.
constexpr int stateHeaderBytes = 12;
} // namespace

// Static because it runs in the base-class initializer, before the effect member exists; a count
// of zero or less gives no bus on that side.
juce::AudioProcessor::BusesProperties VSTPluginInstance::busesFor(const AEffect& effect)
{
    BusesProperties buses;
    if (effect.numInputs > 0)
        buses = buses.withInput("Input", juce::AudioChannelSet::canonicalChannelSet(effect.numInputs), true);
    if (effect.numOutputs > 0)
        buses =
            buses.withOutput("Output", juce::AudioChannelSet::canonicalChannelSet(effect.numOutputs), true);
    return buses;
}

// The raw counts are clamped at zero, so the loops and buffer sizes below never see a negative
// count.
VSTPluginInstance::VSTPluginInstance(std::unique_ptr<VSTEffect> e, const juce::PluginDescription& d)
    : juce::AudioPluginInstance(busesFor(*e->get())), effect(std::move(e)), description(d),
      numInputs(juce::jmax(0, (int)effect->get()->numInputs)),
      numOutputs(juce::jmax(0, (int)effect->get()->numOutputs))
{
    // From here on the plug-in's host calls are routed to handleHostRequest.
    effect->setHandler(this);

    // canDo answers above zero for yes, so an unknown or refused ability counts as no.
    wantsMidi = effect->isSynth() || effect->canDo("receiveVstEvents") > 0 ||
                effect->canDo("receiveVstMidiEvent") > 0;
    sendsMidi = effect->canDo("sendVstEvents") > 0 || effect->canDo("sendVstMidiEvent") > 0;

    for (int i = 0; i < effect->get()->numParams; ++i)
        addHostedParameter(std::make_unique<VSTParameter>(*effect, i));

    // Event storage is allocated once, so sendEvents never allocates on the audio thread;
    // eventList holds the VstEvents header plus one pointer per possible event.
    midiEvents.calloc(maxMidiEvents);
    sysexEvents.calloc(maxSysexEvents);
    eventList.calloc(sizeof(VstEvents) + (maxMidiEvents + maxSysexEvents) * sizeof(VstEvent*));
}

VSTPluginInstance::~VSTPluginInstance()
{
    // Stopped while the handler is still set, so calls the plug-in makes as it stops still reach
    // this instance; it is destroyed only after the handler is cleared.
    suspend();
    effect->setHandler(nullptr);
    effect.reset();
}

void VSTPluginInstance::fillInPluginDescription(juce::PluginDescription& d) const
{
    d = description;
}

bool VSTPluginInstance::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // The plug-in's channel counts are fixed, so only the one main layout that matches them both
    // is accepted.
    return layouts.getMainInputChannels() == numInputs && layouts.getMainOutputChannels() == numOutputs;
}

void VSTPluginInstance::prepareToPlay(double sampleRate, int blockSize)
{
    // A second prepare without a release first stops the running plug-in before the rate and block
    // size change.
    suspend();

    // At least 1: processBlock steps through the block by maxBlock, and a step of 0 would never
    // end.
    blockSize = juce::jmax(1, blockSize);
    setRateAndBufferSizeDetails(sampleRate, blockSize);
    maxBlock = blockSize;

    // At least one channel each, so the buffers and pointer arrays are never empty for a plug-in
    // with no inputs or outputs.
    inputScratch.setSize(juce::jmax(1, numInputs), blockSize);
    spareOutputs.setSize(juce::jmax(1, numOutputs), blockSize);
    inputPointers.calloc((size_t)juce::jmax(1, numInputs));
    outputPointers.calloc((size_t)juce::jmax(1, numOutputs));
    // Input pointers stay fixed on the scratch channels; output pointers are set anew for each
    // piece.
    for (int i = 0; i < numInputs; ++i)
        inputPointers[i] = inputScratch.getWritePointer(i);
    midiOut.ensureSize(midiOutBytes);
    samplePosition = 0.0;

    // Rate and block size go first, then the plug-in is switched on and processing starts; active
    // is set only after all of these.
    effect->dispatch(effSetSampleRate, 0, 0, nullptr, (float)sampleRate);
    effect->dispatch(effSetBlockSize, 0, blockSize);
    effect->dispatch(effMainsChanged, 0, 1);
    effect->dispatch(effStartProcess);
    active = true;
}

void VSTPluginInstance::releaseResources()
{
    suspend();
}

void VSTPluginInstance::suspend()
{
    // Stopping twice is avoided, so releaseResources after the destructor's path or a repeated
    // release sends nothing.
    if (!active)
        return;
    effect->dispatch(effStopProcess);
    effect->dispatch(effMainsChanged, 0, 0);
    active = false;
}

void VSTPluginInstance::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    // Inactive or empty, the block comes out silent and with no MIDI.
    if (!active || n <= 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    // receiveEvents accepts MIDI only from this thread while this is set, and it is cleared again
    // below.
    processingThread = juce::Thread::getCurrentThreadId();
    midiOut.clear();

    // A host that sends a longer block than it prepared for gets it processed in pieces.
    for (int start = 0; start < n; start += maxBlock)
        processChunk(buffer, start, juce::jmin(maxBlock, n - start), midi);

    processingThread = nullptr;
    // The block's length is added to the position, which updateTimeInfo uses when the play head
    // gives no sample time.
    samplePosition += n;

    // The incoming MIDI is replaced by what the plug-in sent; none of it passes through.
    midi.clear();
    midi.addEvents(midiOut, 0, -1, 0);
}

void VSTPluginInstance::processChunk(juce::AudioBuffer<float>& buffer, int start, int length,
                                     const juce::MidiBuffer& midi)
{
    const int channels = buffer.getNumChannels();
    // On the last piece, sendEvents plays events stamped past the end instead of dropping them.
    const bool lastChunk = start + length >= buffer.getNumSamples();

    updateTimeInfo(start);
    sendEvents(midi, start, length, lastChunk);

    // Inputs are copied to scratch because the output pointers below point into the same buffer,
    // and the plug-in may write outputs before it reads inputs; inputs the buffer lacks are fed
    // silence.
    for (int i = 0; i < numInputs; ++i)
    {
        if (i < channels)
            inputScratch.copyFrom(i, 0, buffer, i, start, length);
        else
            inputScratch.clear(i, 0, length);
    }

    // Outputs beyond the buffer's channels are written into spareOutputs and thrown away.
    for (int i = 0; i < numOutputs; ++i)
        outputPointers[i] = i < channels ? buffer.getWritePointer(i, start) : spareOutputs.getWritePointer(i);

    // receiveEvents turns the plug-in's delta frames into block positions from these.
    chunkStart = start;
    chunkLength = length;
    AEffect* e = effect->get();
    const PluginCallInProgress::Scope call(effect->getCodeSlot());
    if (e->processReplacing != nullptr)
    {
        e->processReplacing(e, inputPointers.get(), outputPointers.get(), length);
    }
    else if (e->process != nullptr)
    {
        // The older process call adds into its outputs, so they are cleared first.
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear(outputPointers[i], length);
        e->process(e, inputPointers.get(), outputPointers.get(), length);
    }

    // Channels the plug-in does not write held input: they carry nothing out.
    for (int i = numOutputs; i < channels; ++i)
        buffer.clear(i, start, length);
}

void VSTPluginInstance::sendEvents(const juce::MidiBuffer& midi, int start, int length, bool lastChunk)
{
    auto* list = reinterpret_cast<VstEvents*>(eventList.get());
    // The list's two declared slots run on into the room allocated behind them: written through a pointer.
    VstEvent** slots = list->events;
    int count = 0, numMidi = 0, numSysex = 0;

    for (const auto metadata : midi)
    {
        // Negative stamps are treated as the block's first sample.
        const int position = juce::jmax(0, metadata.samplePosition);
        // Events stamped past the block's end are played at its last sample.
        if (position < start || (position - start >= length && !lastChunk))
            continue;

        const auto* bytes = metadata.data;
        const int size = metadata.numBytes;
        // With start 512, length 488 and the last piece, an event at 1005 gets delta min(493, 487)
        // = 487.
        const int delta = juce::jmin(position - start, length - 1);

        // Empty messages are skipped.
        if (size <= 0)
            continue;
        // The sysex event points into the MidiBuffer's own bytes, which stay put until the
        // dispatch at the end of this method returns.
        if (bytes[0] == 0xf0)
        {
            // Once the storage is full, further events of that kind are dropped.
            if (numSysex == maxSysexEvents)
                continue;
            auto& event = sysexEvents[numSysex++];
            std::memset(&event, 0, sizeof(event));
            event.type = kVstSysExType;
            event.byteSize = (VstInt32)sizeof(VstMidiSysexEvent);
            event.deltaFrames = delta;
            event.dumpBytes = size;
            event.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(bytes));
            slots[count++] = reinterpret_cast<VstEvent*>(&event);
        }
        else if (size <= 3)
        {
            if (numMidi == maxMidiEvents)
                continue;
            auto& event = midiEvents[numMidi++];
            std::memset(&event, 0, sizeof(event));
            event.type = kVstMidiType;
            event.byteSize = (VstInt32)sizeof(VstMidiEvent);
            event.deltaFrames = delta;
            event.flags = kVstMidiEventIsRealtime;
            std::memcpy(event.midiData, bytes, (size_t)size);
            slots[count++] = reinterpret_cast<VstEvent*>(&event);
        }
    }

    // Nothing is dispatched for a piece with no events.
    if (count == 0)
        return;
    list->numEvents = count;
    list->reserved = 0;
    effect->dispatch(effProcessEvents, 0, 0, list);
}

void VSTPluginInstance::receiveEvents(const VstEvents* events)
{
    // Events sent from any other thread, or outside processBlock, are dropped.
    if (events == nullptr || processingThread.load() != juce::Thread::getCurrentThreadId())
        return;

    // A list longer than its two declared slots is read through a pointer to them.
    VstEvent* const* slots = events->events;
    for (int i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = slots[i];
        if (event == nullptr)
            continue;
        // Delta frames are clamped into the current piece: chunkStart 512, chunkLength 488 and a
        // delta of 600 land at 512 + 487 = 999.
        const int position =
            chunkStart + juce::jlimit(0, juce::jmax(0, chunkLength - 1), (int)event->deltaFrames);

        if (event->type == kVstMidiType)
        {
            const auto* midiEvent = reinterpret_cast<const VstMidiEvent*>(event);
            const auto* bytes = reinterpret_cast<const juce::uint8*>(midiEvent->midiData);
            // The length comes from the status byte, not the event, so 0x90 gives 3 bytes and a
            // byte that is not a status byte gives a length that fails the check below.
            const int size = juce::MidiMessage::getMessageLengthFromFirstByte(bytes[0]);
            if (size >= 1 && size <= 3)
                midiOut.addEvent(bytes, size, position);
        }
        else if (event->type == kVstSysExType)
        {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
            if (sysex->sysexDump != nullptr && sysex->dumpBytes > 0)
                midiOut.addEvent(sysex->sysexDump, sysex->dumpBytes, position);
        }
    }
}

void VSTPluginInstance::updateTimeInfo(int start)
{
    // Before prepareToPlay the rate is 0, so 44100 stands in to keep the division below finite.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // Cleared and given 120 bpm in 4/4, which stay in place wherever the play head gives nothing.
    std::memset(&timeInfo, 0, sizeof(timeInfo));
    timeInfo.samplePos = samplePosition + start;
    timeInfo.sampleRate = rate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                timeInfo.tempo = *bpm;
            if (const auto signature = position->getTimeSignature())
            {
                timeInfo.timeSigNumerator = signature->numerator;
                timeInfo.timeSigDenominator = signature->denominator;
            }
            // The play head's sample time replaces the block count kept here.
            if (const auto samples = position->getTimeInSamples())
                timeInfo.samplePos = (double)*samples + start;
            if (const auto bar = position->getPpqPositionOfLastBarStart())
            {
                timeInfo.barStartPos = *bar;
                timeInfo.flags |= kVstBarsValid;
            }
            if (position->getIsPlaying())
                timeInfo.flags |= kVstTransportPlaying;
            if (position->getIsRecording())
                timeInfo.flags |= kVstTransportRecording;
        }
    }

    // Derived from the sample position at the current tempo: 44100 samples at 44100 Hz and 120 bpm
    // give 2 quarter notes.
    timeInfo.ppqPos = timeInfo.samplePos / rate * timeInfo.tempo / 60.0;
}

double VSTPluginInstance::getTailLengthSeconds() const
{
    const auto samples = effect->dispatch(effGetTailSize);
    const double rate = getSampleRate();
    // The plug-in gives its tail in samples; without a rate or with no tail it is 0 seconds.
    return samples > 0 && rate > 0.0 ? (double)samples / rate : 0.0;
}

bool VSTPluginInstance::hasEditor() const
{
    return effect->hasFlag(effFlagsHasEditor);
}

juce::AudioProcessorEditor* VSTPluginInstance::createEditor()
{
    // Without a display there is no window to embed the plug-in's editor in.
    if (!hasEditor() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return nullptr;
    return new VSTPluginEditor(*this);
}

int VSTPluginInstance::getNumPrograms()
{
    return juce::jmax(0, (int)effect->get()->numPrograms);
}

int VSTPluginInstance::getCurrentProgram()
{
    return (int)effect->dispatch(effGetProgram);
}

void VSTPluginInstance::setCurrentProgram(int index)
{
    // Out-of-range indices are ignored.
    if (index < 0 || index >= getNumPrograms())
        return;
    // The change is bracketed by begin and end calls before the host display is told of it.
    effect->dispatch(effBeginSetProgram);
    effect->dispatch(effSetProgram, 0, index);
    effect->dispatch(effEndSetProgram);
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

const juce::String VSTPluginInstance::getProgramName(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};

    char name[256] = {};
    // Only where the plug-in answers the indexed query is the buffer read, and its last byte is
    // zeroed first so strlen stops inside it.
    if (effect->dispatch(effGetProgramNameIndexed, index, -1, name) != 0)
    {
        name[sizeof(name) - 1] = 0;
        return stringOfUncheckedUtf8(name, std::strlen(name)).trim();
    }
    // Without the indexed query only the current program's name can be read.
    return index == getCurrentProgram() ? effect->getText(effGetProgramName) : juce::String();
}

void VSTPluginInstance::changeProgramName(int index, const juce::String& newName)
{
    // The plug-in renames only its current program, so other indices are ignored.
    if (index != getCurrentProgram())
        return;
    // Zero-filled with one spare byte, so a name cut at kVstMaxProgNameLen bytes still ends in a
    // terminator.
    char name[kVstMaxProgNameLen + 1] = {};
    newName.copyToUTF8(name, kVstMaxProgNameLen);
    effect->dispatch(effSetProgramName, 0, 0, name);
}

void VSTPluginInstance::getStateInformation(juce::MemoryBlock& destination)
{
    readState(destination);
}

bool VSTPluginInstance::readState(juce::MemoryBlock& destination)
{
    destination.reset();

    // A chunk that comes back empty falls through to the parameter block.
    if (effect->hasFlag(effFlagsProgramChunks))
    {
        if (!effect->getChunk(destination))
            return false;
        if (destination.getSize() > 0)
            return true;
    }

    const auto& parameters = getParameters();
    // Written as the magic, the program and the count as ints, then one float per parameter, which
    // setStateInformation reads back in the same order.
    juce::MemoryOutputStream out(destination, false);
    out.write(stateMagic, sizeof(stateMagic));
    out.writeInt(getCurrentProgram());
    out.writeInt(parameters.size());
    for (auto* parameter : parameters)
        out.writeFloat(parameter->getValue());
    return true;
}

void VSTPluginInstance::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto& parameters = getParameters();
    // The magic decides which format the data is in.
    const bool isParameterBlock = sizeInBytes >= stateHeaderBytes && std::memcmp(data, stateMagic, 4) == 0;

    if (isParameterBlock)
    {
        juce::MemoryInputStream in(data, (size_t)sizeInBytes, false);
        in.skipNextBytes(4);
        const int program = in.readInt();
        const int count = in.readInt();
        // A block of another plug-in or a damaged one is ignored whole.
        if (count != parameters.size() ||
            (juce::int64)sizeInBytes != stateHeaderBytes + (juce::int64)count * 4)
            return;
        // The program is set before the values, so the saved values override the program's own.
        if (program >= 0 && program < getNumPrograms() && program != getCurrentProgram())
            setCurrentProgram(program);
        for (auto* parameter : parameters)
            parameter->setValue(juce::jlimit(0.0f, 1.0f, in.readFloat()));
        return;
    }

    if (effect->hasFlag(effFlagsProgramChunks))
    {
        // Copied because the plug-in is given a non-const pointer and the caller's data is const.
        juce::MemoryBlock copy(data, (size_t)sizeInBytes);
        effect->dispatch(effSetChunk, 0, sizeInBytes, copy.getData());
        updateHostDisplay(ChangeDetails().withProgramChanged(true).withParameterInfoChanged(true));
    }
}

VstIntPtr VSTPluginInstance::handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                               float opt)
{
    const bool onProcessingThread = processingThread.load() == juce::Thread::getCurrentThreadId();

    switch (opcode)
    {
    case audioMasterAutomate:
        // An index out of range yields null and is ignored; listeners are told of the plug-in's
        // own change without it being set on the plug-in again.
        if (auto* parameter = getParameters()[index])
            parameter->sendValueChangedMessageToListeners(opt);
        return 0;
    case audioMasterGetTime:
        // The plug-in receives a pointer to the time info that updateTimeInfo refills for each
        // piece.
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterProcessEvents:
        receiveEvents(static_cast<const VstEvents*>(ptr));
        return 1;
    case audioMasterSizeWindow:
    {
        // An editor still opening is not yet the active editor, so it is asked first.
        auto* editor = openingEditor.load();
        if (editor == nullptr)
            editor = dynamic_cast<VSTPluginEditor*>(getActiveEditor());
        // Not done without an editor, or for a size refused: the plug-in may keep its own size then.
        return editor != nullptr && editor->resizeRequested(index, (int)value) ? 1 : 0;
    }
    case audioMasterGetSampleRate:
        // Before prepareToPlay, usual defaults stand in for the unset rate and block size.
        return getSampleRate() > 0.0 ? (VstIntPtr)getSampleRate() : 44100;
    case audioMasterGetBlockSize:
        return getBlockSize() > 0 ? getBlockSize() : 512;
    case audioMasterGetCurrentProcessLevel:
        // Only calls made on the thread running processBlock count as realtime.
        return onProcessingThread ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
        return kVstAutomationOff;
    case audioMasterUpdateDisplay:
        // The display update is not sent from the audio thread; it is still acknowledged.
        if (!onProcessingThread)
            updateHostDisplay(ChangeDetails().withProgramChanged(true).withParameterInfoChanged(true));
        return 1;
    case audioMasterBeginEdit:
        if (auto* parameter = getParameters()[index])
            parameter->beginChangeGesture();
        return 1;
    case audioMasterEndEdit:
        if (auto* parameter = getParameters()[index])
            parameter->endChangeGesture();
        return 1;
    default:
        return 0;
    }
}
