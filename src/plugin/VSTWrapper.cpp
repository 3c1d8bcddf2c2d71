#include "plugin/VSTWrapper.h"

#include "plugin/BlockSettings.h"
#include "plugin/HostMidiRoom.h"
#include "plugin/HostStateTaking.h"
#include "plugin/PluginMessageLoop.h"
#include "plugin/ProcessExitGate.h"
#include "plugin/SongStart.h"
#include "plugin/SoundReadiness.h"
#include "plugin/vst2/AEffEditor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioProcessor> makeProcessor(juce::AudioProcessor* (*createFilter)())
{
    PluginMessageLoop::enter();
    std::unique_ptr<juce::AudioProcessor> made;
    try
    {
        const PluginMessageLoop::Scope onMessageThread;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST;
        made.reset(createFilter());
    }
    catch (...)
    {
        // A processor that fails to be made is no processor: the host is told below.
    }
    if (made == nullptr)
    {
        PluginMessageLoop::leave();
        throw std::runtime_error("the plug-in made no processor");
    }
    return made;
}

void copyText(const juce::String& text, char* destination, int bytesWithTerminator)
{
    if (destination != nullptr)
        text.copyToUTF8(destination, (size_t)bytesWithTerminator);
}

// Hosts hand out bigger buffers for names than the published eight characters; this many is safe
// with the hosts in use and keeps names like "Pitch Prediction" whole.
constexpr int parameterTextBytes = 24;
// A block's MIDI: the host's own events, as many as one per sample of the largest block it declared
// (and never fewer than this), and what the plug-in adds: its recognised notes, bends and controllers,
// and the messages sent "now", of which each block passes a bounded share.
constexpr int fewestHostEventsPerBlock = 2048;
constexpr int ownEventsPerBlock = 1024;
// How long a resume or a restore waits for the processor's instrument to sound, looking this often: far
// beyond the loading of any built-in instrument on a busy machine, so only a loader gone wrong lets the
// host go on without it rather than hang.
constexpr auto instrumentLoadWait = std::chrono::seconds(30);
constexpr auto soundLookInterval = std::chrono::milliseconds(2);
} // namespace

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

// A host call that needs the message thread. What the processor or its editor announced meanwhile
// goes to the host once the loop's lock is let go: the host's handler may wait for a lock of the
// host's that another host thread holds while it waits for ours.
class VSTWrapper::MessageThreadCall
{
public:
    explicit MessageThreadCall(VSTWrapper& w) : wrapper(w) { scope.emplace(); }
    ~MessageThreadCall()
    {
        scope.reset();
        wrapper.tellHostAfterCall();
    }

private:
    VSTWrapper& wrapper;
    std::optional<PluginMessageLoop::Scope> scope;
    JUCE_DECLARE_NON_COPYABLE(MessageThreadCall)
};

// The processor's editor inside the host's window.
class VSTWrapper::Editor : public AEffEditor, private juce::ComponentListener
{
public:
    explicit Editor(VSTWrapper& wrapper) : AEffEditor(&wrapper), wrapper(wrapper) {}
    ~Editor() override { close(); }

    bool open(void* parentWindow) override
    {
        const MessageThreadCall onMessageThread(wrapper);
        AEffEditor::open(parentWindow);
        if (!PluginMessageLoop::openDisplay() || !createComponent())
            return false;
        component->addToDesktop(0, parentWindow);
        component->setVisible(true);
        if (!opened)
            PluginMessageLoop::editorOpened(this, [this] { deleteComponent(); });
        opened = true;
        return true;
    }

    void close() override
    {
        const MessageThreadCall onMessageThread(wrapper);
        deleteComponent();
        AEffEditor::close();
    }

    bool getRect(ERect** rect) override
    {
        const MessageThreadCall onMessageThread(wrapper);
        // Making the editor reaches for the display too.
        if (!PluginMessageLoop::openDisplay() || !createComponent())
            return false;
        // An editor of a fixed size keeps it, whatever size the host made its window: a host that asks
        // learns the size it shows whole.
        const bool own = !component->isResizable();
        bounds.top = 0;
        bounds.left = 0;
        bounds.bottom = (short)(own ? madeSize.y : component->getHeight());
        bounds.right = (short)(own ? madeSize.x : component->getWidth());
        *rect = &bounds;
        return true;
    }

    void idle() override
    {
        // The host's idle calls run the framework's messages too: timers, repaints, window events.
        const MessageThreadCall onMessageThread(wrapper);
        PluginMessageLoop::runPending();
    }

private:
    // Also when the display goes away under it: the host's later close finds it gone.
    void deleteComponent()
    {
        if (component != nullptr)
        {
            component->removeComponentListener(this);
            wrapper.processor->editorBeingDeleted(component.get());
            component.reset();
        }
        if (opened)
            PluginMessageLoop::editorClosed(this);
        opened = false;
    }

    bool createComponent()
    {
        if (component == nullptr)
        {
            component.reset(wrapper.processor->createEditorIfNeeded());
            if (component != nullptr)
            {
                madeSize = {component->getWidth(), component->getHeight()};
                component->addComponentListener(this);
            }
        }
        return component != nullptr;
    }

    void componentMovedOrResized(juce::Component& resized, bool, bool wasResized) override
    {
        if (wasResized)
            wrapper.requestedSize =
                ((juce::int64)resized.getWidth() << 32) | (juce::uint32)resized.getHeight();
    }

    VSTWrapper& wrapper;
    std::unique_ptr<juce::AudioProcessorEditor> component;
    // Only an editor in the host's window is idled by the host: one made to answer its size is not.
    bool opened = false;
    ERect bounds{};
    juce::Point<int> madeSize; // the editor's own size, as it was made
};

VSTWrapper::VSTWrapper(audioMasterCallback host, juce::AudioProcessor* (*createFilter)(),
                       const Characteristics& c)
    : VSTWrapper(host, makeProcessor(createFilter), c)
{
}

VSTWrapper::VSTWrapper(audioMasterCallback host, std::unique_ptr<juce::AudioProcessor> made,
                       const Characteristics& c)
    : AudioEffectX(host, made->getNumPrograms(), made->getNumParameters()), characteristics(c),
      processor(std::move(made)), soundReadiness(dynamic_cast<SoundReadiness*>(processor.get())),
      blockSettings(dynamic_cast<BlockSettings*>(processor.get())),
      songStart(dynamic_cast<SongStart*>(processor.get())),
      stateTaking(dynamic_cast<HostStateTaking*>(processor.get())), hostValues(numParams),
      fromHostCalls(numParams), fromElsewhere(numParams)
{
    setUniqueID(characteristics.uniqueId);
    setNumInputs(characteristics.numInputs);
    setNumOutputs(characteristics.numOutputs);
    setInitialDelay(processor->getLatencySamples());
    cEffect.version = characteristics.vendorVersion;
    canProcessReplacing(true);
    programsAreChunks(true);
    isSynth(characteristics.isSynth);
    noTail(processor->getTailLengthSeconds() <= 0.0);
    if (processor->hasEditor())
        setEditor(new Editor(*this));

    processor->addListener(this);
    PluginMessageLoop::addTask(this, [this] { applyWaitingHostValues(); });
}

VSTWrapper::~VSTWrapper()
{
    PluginMessageLoop::removeTask(this);
    {
        const PluginMessageLoop::Scope onMessageThread;
        setEditor(nullptr);
        processor->removeListener(this);
        if (active)
        {
            tellDroppedMidi();
            processor->releaseResources();
        }
        processor.reset();
    }
    PluginMessageLoop::leave();
}

void VSTWrapper::setBlockSize(VstInt32 newBlockSize)
{
    AudioEffectX::setBlockSize(newBlockSize);
    largestDeclaredBlock = juce::jmax(largestDeclaredBlock, (int)newBlockSize);
}

void VSTWrapper::resume()
{
    {
        // Preparing changes the processor's engine, which the loop's thread pumps meanwhile.
        const MessageThreadCall onMessageThread(*this);
        const int samples = juce::jmax(1, (int)blockSize);
        const int numChannels = juce::jmax(1, characteristics.numInputs, characteristics.numOutputs);
        processor->setPlayConfigDetails(characteristics.numInputs, characteristics.numOutputs, sampleRate,
                                        samples);
        channels.setSize(numChannels, samples);
        const int eventsPerBlock =
            ownEventsPerBlock + juce::jmax(fewestHostEventsPerBlock, largestDeclaredBlock, samples);
        if (outgoing.getListCapacity() != eventsPerBlock)
            outgoing.prepare(eventsPerBlock);
        MidiAppender::reserve(midiIn, eventsPerBlock);
        MidiAppender::reserve(midiOut, eventsPerBlock);
        // The processor's own buffers get as much room.
        if (auto* room = dynamic_cast<HostMidiRoom*>(processor.get()))
            room->prepareHostMidi(eventsPerBlock);
        processor->prepareToPlay(sampleRate, samples);
        active = true;
    }
    waitUntilProcessorSounds();
    AudioEffectX::resume(); // asks the host for its events: outside the loop's lock
}

void VSTWrapper::suspend()
{
    const MessageThreadCall onMessageThread(*this);
    if (!active)
        return;
    active = false;
    tellDroppedMidi();
    processor->releaseResources();
}

void VSTWrapper::tellDroppedMidi()
{
    // Once per run, off the processing thread, with what all its blocks dropped: a flood of the host's
    // MIDI would otherwise fill the log as fast as the blocks come.
    const int dropped = droppedMidi.exchange(0);
    if (auto* room = dynamic_cast<HostMidiRoom*>(processor.get()); room != nullptr && dropped > 0)
        room->hostMidiDropped(dropped, outgoing.getListCapacity());
}

void VSTWrapper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const int numOutputs = characteristics.numOutputs;
    const ProcessExitGate::Block inFlight;
    if (!inFlight.mayRun())
    {
        // The process is ending: its statics may be going, so nothing but the host's buffers is touched.
        for (int ch = 0; ch < numOutputs && sampleFrames > 0; ++ch)
            std::fill(outputs[ch], outputs[ch] + sampleFrames, 0.0f);
        return;
    }
    if (!active || sampleFrames <= 0)
    {
        for (int ch = 0; ch < numOutputs && sampleFrames > 0; ++ch)
            juce::FloatVectorOperations::clear(outputs[ch], sampleFrames);
        midiIn.clear();
        tellHost(fromElsewhere);
        return;
    }

    tellSongStart();
    setHostValuesForBlock();
    const juce::ScopedNoDenormals noDenormals;
    outgoing.beginBlock();

    // A host that sends more than it prepared for gets its block processed in pieces.
    const int maxBlock = channels.getNumSamples();
    for (int start = 0; start < sampleFrames; start += maxBlock)
    {
        const int length = juce::jmin(maxBlock, (int)sampleFrames - start);
        for (int ch = 0; ch < channels.getNumChannels(); ++ch)
        {
            if (ch < characteristics.numInputs)
                channels.copyFrom(ch, 0, inputs[ch] + start, length);
            else
                channels.clear(ch, 0, length);
        }

        midiOut.clear();
        for (auto it = midiIn.findNextSamplePosition(start); it != midiIn.cend(); ++it)
        {
            const auto event = *it;
            if (event.samplePosition >= start + length)
                break;
            toMidiOut.add(midiOut, event.data, event.numBytes, event.samplePosition - start);
        }
        juce::AudioBuffer<float> block(channels.getArrayOfWritePointers(), channels.getNumChannels(), length);
        {
            const juce::ScopedLock lock(processor->getCallbackLock());
            if (processor->isSuspended())
                block.clear();
            else if (bypassed.load())
                processor->processBlockBypassed(block, midiOut);
            else
                processor->processBlock(block, midiOut);
        }

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            if (ch < channels.getNumChannels())
                juce::FloatVectorOperations::copy(outputs[ch] + start, channels.getReadPointer(ch), length);
            else
                juce::FloatVectorOperations::clear(outputs[ch] + start, length);
        }
        sendMidiToHost(midiOut, start);
    }
    midiIn.clear();

    if (auto* list = outgoing.takeList())
        sendVstEventsToHost(list);
    if (const int dropped = outgoing.takeDropped(); dropped > 0)
        droppedMidi.fetch_add(dropped);
    // What the block changed, and what the loop changed meanwhile with the editor closed (learned
    // controllers), goes with the block.
    tellHost(fromElsewhere);
}

// Collects the piece's short MIDI messages for the host; system-exclusive output is not passed on.
void VSTWrapper::sendMidiToHost(const juce::MidiBuffer& midi, int start)
{
    for (const auto metadata : midi)
        outgoing.add(metadata.data, metadata.numBytes, start + juce::jmax(0, metadata.samplePosition));
}

VstInt32 VSTWrapper::processEvents(VstEvents* events)
{
    const ProcessExitGate::Block inFlight;
    if (events == nullptr || !inFlight.mayRun())
        return 0;
    for (VstInt32 i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = events->events[i];
        if (event == nullptr)
            continue;
        const int position = juce::jmax(0, (int)event->deltaFrames);
        if (event->type == kVstMidiType)
        {
            const auto* bytes =
                reinterpret_cast<const juce::uint8*>(reinterpret_cast<const VstMidiEvent*>(event)->midiData);
            const int size = juce::MidiMessage::getMessageLengthFromFirstByte(bytes[0]);
            if (size >= 1 && size <= 3)
                toMidiIn.add(midiIn, bytes, size, position);
        }
        else if (event->type == kVstSysExType)
        {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
            if (sysex->sysexDump != nullptr && sysex->dumpBytes > 0)
                toMidiIn.add(midiIn, reinterpret_cast<const juce::uint8*>(sysex->sysexDump), sysex->dumpBytes,
                             position);
        }
    }
    return 1;
}

void VSTWrapper::setParameter(VstInt32 index, float value)
{
    // A value that is no number changes nothing; the rest are held to 0..1 as they will be applied,
    // which is also what getParameter answers while they wait.
    if (!juce::isPositiveAndBelow(index, numParams) || std::isnan(value))
        return;
    value = juce::jlimit(0.0f, 1.0f, value);
    // Any host thread may be one that processes audio (a worker pool runs the instance on whichever
    // worker is free), so the value never waits for the message thread: it waits for the loop instead.
    if (hostValues.post(index, value))
        PluginMessageLoop::wake();
}

float VSTWrapper::getParameter(VstInt32 index)
{
    if (!juce::isPositiveAndBelow(index, numParams))
        return 0.0f;
    float waiting = 0.0f;
    return hostValues.peek(index, waiting) ? waiting : processor->getParameter(index);
}

void VSTWrapper::applyWaitingHostValues()
{
    hostValues.take([this](int index, float value) { applyHostValue(index, value); });
}

void VSTWrapper::setHostValuesForBlock()
{
    // A host sends a value and the notes it is for before the same block: the block plays with it,
    // whatever the loop's pace and the host's process level. What the blocks play with is set here alone,
    // from the latest values: the loop applies the rest, and once it has, the latest value is set again,
    // over anything the message thread set meanwhile.
    if (blockSettings != nullptr)
        hostValues.takeForBlock([this](int index, float value) { blockSettings->setForBlock(index, value); });
}

void VSTWrapper::tellSongStart()
{
    // Where the host starts or moves its song, the block's first sample is that place in the song.
    const VstTimeInfo* time = songStart != nullptr ? getTimeInfo(0) : nullptr;
    const bool playing = time != nullptr && (time->flags & kVstTransportPlaying) != 0;
    if (playing && (!transportPlaying || (time->flags & kVstTransportChanged) != 0))
        songStart->songStartsAt((juce::int64)time->samplePos);
    transportPlaying = playing;
}

void VSTWrapper::waitUntilProcessorSounds()
{
    // Hosts render as fast as they can right after loading a song, and many never say they render offline:
    // the instrument must sound from the first block, whatever the host's pace, so that two renders are the
    // same. A resume or a restore comes before the blocks that play with it, on a thread of the host's
    // that may wait (never a processing thread): it returns once the instrument can sound. Nothing tells
    // when a loader is done, so it looks.
    if (soundReadiness == nullptr)
        return;
    const auto until = std::chrono::steady_clock::now() + instrumentLoadWait;
    while (!soundReadiness->canSound() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(soundLookInterval);
}

void VSTWrapper::applyHostValue(int index, float value)
{
    // The host knows what it set: what the processor announces meanwhile is not sent back to it.
    applyingHostValue = juce::Thread::getCurrentThreadId();
    if (blockSettings != nullptr)
        blockSettings->applyHostValue(index, value);
    else
        processor->setParameter(index, value);
    applyingHostValue = nullptr;
}

void VSTWrapper::getParameterName(VstInt32 index, char* text)
{
    copyText(processor->getParameterName(index, parameterTextBytes - 1), text, parameterTextBytes);
}

void VSTWrapper::getParameterLabel(VstInt32 index, char* text)
{
    copyText(processor->getParameterLabel(index), text, kVstMaxParamStrLen + 1);
}

void VSTWrapper::getParameterDisplay(VstInt32 index, char* text)
{
    // A host shows the text of what it has just set, some on their audio thread: the value waiting
    // for the loop gives it, as it will be applied, with no lock and no wait.
    float waiting = 0.0f;
    auto* parameter =
        juce::isPositiveAndBelow(index, numParams) ? processor->getParameters()[index] : nullptr;
    if (parameter != nullptr && hostValues.peek(index, waiting))
        copyText(parameter->getText(waiting, parameterTextBytes - 1), text, parameterTextBytes);
    else
        copyText(processor->getParameterText(index, parameterTextBytes - 1), text, parameterTextBytes);
}

bool VSTWrapper::canParameterBeAutomated(VstInt32 index)
{
    return juce::isPositiveAndBelow(index, numParams) && processor->isParameterAutomatable(index);
}

void VSTWrapper::setProgram(VstInt32 program)
{
    const MessageThreadCall onMessageThread(*this);
    processor->setCurrentProgram(program);
}

VstInt32 VSTWrapper::getProgram()
{
    return processor->getCurrentProgram();
}

void VSTWrapper::setProgramName(char* name)
{
    if (name == nullptr)
        return;
    const MessageThreadCall onMessageThread(*this);
    processor->changeProgramName(processor->getCurrentProgram(), juce::String::fromUTF8(name));
}

void VSTWrapper::getProgramName(char* name)
{
    copyText(processor->getProgramName(processor->getCurrentProgram()), name, kVstMaxProgNameLen + 1);
}

bool VSTWrapper::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (!juce::isPositiveAndBelow(index, processor->getNumPrograms()))
        return false;
    copyText(processor->getProgramName(index), text, kVstMaxProgNameLen + 1);
    return true;
}

VstInt32 VSTWrapper::getChunk(void** data, bool isPreset)
{
    // Like a block, a state call keeps the process's end waiting, and after that answers with nothing.
    *data = nullptr;
    const ProcessExitGate::Block inFlight;
    if (!inFlight.mayRun())
        return 0;
    juce::MemoryBlock state;
    {
        const MessageThreadCall onMessageThread(*this);
        applyWaitingHostValues(); // the host's values set before it saves are in the state
        if (isPreset)
            processor->getCurrentProgramStateInformation(state);
        else
            processor->getStateInformation(state);
    }
    // A size the format cannot carry would reach the host cut short, and its project would keep a state
    // that reads back as damaged: nothing is handed over instead.
    if (state.getSize() > (size_t)std::numeric_limits<VstInt32>::max())
        return 0;
    const auto size = (VstInt32)state.getSize();
    *data = chunks.keep(std::move(state));
    return size;
}

VstInt32 VSTWrapper::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    const ProcessExitGate::Block inFlight;
    if (data == nullptr || byteSize <= 0 || !inFlight.mayRun())
        return 0;
    bool taken = true;
    {
        const MessageThreadCall onMessageThread(*this);
        applyWaitingHostValues(); // values set before the state gives way to it
        // The host knows what it restores: the values the state brings, and the gestures around them, are
        // not told back to it as the user's moves, which a host writing automation would record.
        restoringHostState = juce::Thread::getCurrentThreadId();
        // The one program is the whole state: a preset's chunk is the state's.
        if (stateTaking != nullptr)
            taken = stateTaking->takeHostState(data, byteSize);
        else if (isPreset)
            processor->setCurrentProgramStateInformation(data, byteSize);
        else
            processor->setStateInformation(data, byteSize);
        restoringHostState = nullptr;
        if (!taken)
            return 0; // the processor kept what it had, and the host hears that its restore failed
        // The state's values are in effect now, over the host's values set before it.
        for (int index = 0; index < numParams; ++index)
            hostValues.forgetForBlock(index);
    }
    waitUntilProcessorSounds(); // the state may bring an instrument that loads its sounds
    return 1;
}

bool VSTWrapper::getEffectName(char* name)
{
    copyText(processor->getName(), name, kVstMaxProductStrLen);
    return true;
}

bool VSTWrapper::getProductString(char* text)
{
    copyText(processor->getName(), text, kVstMaxProductStrLen);
    return true;
}

bool VSTWrapper::getVendorString(char* text)
{
    copyText(characteristics.vendor, text, kVstMaxVendorStrLen);
    return true;
}

VstInt32 VSTWrapper::getVendorVersion()
{
    return characteristics.vendorVersion;
}

VstInt32 VSTWrapper::canDo(char* text)
{
    const juce::String query(text);
    if (query == "receiveVstEvents" || query == "receiveVstMidiEvent" || query == "receiveVstMidiEvents")
        return processor->acceptsMidi() ? 1 : 0;
    if (query == "sendVstEvents" || query == "sendVstMidiEvent" || query == "sendVstMidiEvents")
        return processor->producesMidi() ? 1 : 0;
    if (query == "receiveVstTimeInfo" || query == "conformsToWindowRules" || query == "bypass")
        return 1;
    if (query == "openCloseAnyThread")
        return -1;
    return 0;
}

bool VSTWrapper::setBypass(bool onOff)
{
    bypassed = onOff;
    return true;
}

VstInt32 VSTWrapper::getTailSize()
{
    return (VstInt32)juce::roundToInt(processor->getTailLengthSeconds() * sampleRate);
}

// What a host call causes goes back on that call's thread once it lets go of the loop's lock (a host's
// user-interface toolkit is rarely safe from other threads); what the loop's own thread or a block
// causes goes with the next block or host call.
HostAnnouncements& VSTWrapper::announcementsHere()
{
    return PluginMessageLoop::holdsLock() && !PluginMessageLoop::onOwnThread() ? fromHostCalls
                                                                               : fromElsewhere;
}

void VSTWrapper::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    const auto thread = juce::Thread::getCurrentThreadId();
    if (applyingHostValue.load() == thread || !juce::isPositiveAndBelow(index, numParams))
        return;
    // The value the processor took elsewhere (the interface, a learned controller, a state) is in effect
    // already: an older one of the host's does not follow it into the blocks.
    hostValues.forgetForBlock(index);
    if (restoringHostState.load() != thread)
        announcementsHere().value(index, value);
}

void VSTWrapper::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    if (restoringHostState.load() != juce::Thread::getCurrentThreadId() &&
        juce::isPositiveAndBelow(index, numParams))
        announcementsHere().gestureBegin(index);
}

void VSTWrapper::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (restoringHostState.load() != juce::Thread::getCurrentThreadId() &&
        juce::isPositiveAndBelow(index, numParams))
        announcementsHere().gestureEnd(index);
}

void VSTWrapper::tellHost(HostAnnouncements& announcements)
{
    announcements.tell([this](VstInt32 opcode, int index, float value)
                       { callHost(opcode, index, 0, nullptr, value); });
}

void VSTWrapper::tellHostAfterCall()
{
    if (PluginMessageLoop::holdsLock())
        return; // the outermost call tells it
    const auto size = requestedSize.exchange(-1);
    if (size >= 0)
        sizeWindow((VstInt32)(size >> 32), (VstInt32)(size & 0xffffffff));
    tellHost(fromHostCalls);
    tellHost(fromElsewhere);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
