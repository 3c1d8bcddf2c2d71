/*
 * Drives a plug-in library through its raw entry points for tests. The constructor loads and opens
 * the effect and installs itself as the host-callback handler; start and stop switch processing on
 * and off. process builds a VST event list and channel arrays around one processReplacing call.
 * Transport time lives in timeInfo, which setTransport sets and process advances. MIDI the plug-in
 * sends back collects in sent, one inner vector per block, under sentLock, until takeMidi empties
 * it. A recursive lock guards parameter calls and automation only after lockAroundParameters.
 */
#include "RawHost.h"

#include "support/AllocationCounter.h"

#include <cstring>
#include <string>

RawHost::RawHost(const juce::File& library)
{
    juce::String error;
    // When loading fails, effect stays null and isOpen reports false; every other method
    // dereferences effect, so none of them may be called then.
    module = VSTModule::load(library, error);
    if (module != nullptr)
        effect = VSTEffect::open(module, 0, error);
    if (effect != nullptr)
        effect->setHandler(this);
}

RawHost::~RawHost()
{
    // Processing is switched off before the effect is destroyed, as a host does when it closes a
    // running plug-in; the reset then closes the effect while module is still held.
    if (effect != nullptr)
        effect->dispatch(effMainsChanged, 0, 0);
    effect.reset();
}

void RawHost::start(float sampleRate, int preparedBlockSize)
{
    // Kept so the time answer given through audioMasterGetTime carries the rate.
    timeInfo.sampleRate = sampleRate;
    // The rate goes in the float argument and the block size in the value argument; the processing
    // switch comes last.
    effect->dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    effect->dispatch(effSetBlockSize, 0, preparedBlockSize);
    effect->dispatch(effMainsChanged, 0, 1);
}

void RawHost::stop()
{
    effect->dispatch(effMainsChanged, 0, 0);
}

long RawHost::process(const float* input, int numSamples,
                      const std::vector<std::pair<int, juce::MidiMessage>>& midi)
{
    {
        const std::lock_guard<std::mutex> lock(sentLock);
        // Opens this block's slot for the MIDI the plug-in sends, so takeMidi shows an empty inner
        // vector for a block that sent nothing.
        sent.emplace_back();
    }
    std::vector<VstMidiEvent> events(midi.size());
    // Sized as the VstEvents header plus one pointer per event, which covers any count beyond the
    // header's own slots.
    std::vector<char> list(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    header->numEvents = (VstInt32)midi.size();
    VstEvent** slots = header->events;
    for (size_t i = 0; i < midi.size(); ++i)
    {
        // Zeroing first leaves every field not set below at zero.
        events[i] = {};
        events[i].type = kVstMidiType;
        events[i].byteSize = (VstInt32)sizeof(VstMidiEvent);
        events[i].deltaFrames = midi[i].first;
        const auto& message = midi[i].second;
        // At most three bytes are copied: longer messages are cut, and shorter ones leave the
        // remaining bytes zero.
        std::memcpy(events[i].midiData, message.getRawData(),
                    (size_t)juce::jmin(3, message.getRawDataSize()));
        slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    // The same mono input is copied into two separate channels, so the plug-in may write into its
    // inputs without touching the caller's buffer.
    std::vector<float> inLeft(input, input + numSamples), inRight(input, input + numSamples);
    // Outputs are pre-filled with 9.0, so any sample the plug-in leaves unwritten still reads 9.0
    // in a test.
    left.assign((size_t)numSamples, 9.0f);
    right.assign((size_t)numSamples, 9.0f);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {left.data(), right.data()};

    // Everything the host needs is made: what the calls allocate is the plug-in's.
    long allocations = -1;
    {
        // The counter spans only the event dispatch and the processing call; every host-side
        // buffer was made above.
        const AllocationCounter counter;
        if (!midi.empty())
            effect->dispatch(effProcessEvents, 0, 0, header);
        effect->get()->processReplacing(effect->get(), inputs, outputs, numSamples);
        // Where counting is unavailable, the result stays -1.
        if (AllocationCounter::isAvailable())
            allocations = counter.getCount();
    }
    // The song position advances only while time is answered and playing: at samplePos 1000, a
    // block of 256 makes it 1256 for the next block.
    if (answersTime && (timeInfo.flags & kVstTransportPlaying) != 0)
        timeInfo.samplePos += numSamples;
    // The changed flag lasts one block and is cleared after the first process that follows
    // setTransport.
    timeInfo.flags &= ~kVstTransportChanged;
    return allocations;
}

void RawHost::setTransport(bool playing, double samplePos)
{
    answersTime = true;
    const bool wasPlaying = (timeInfo.flags & kVstTransportPlaying) != 0;
    // Example: while playing at 0, setTransport(true, 4096) flags a jump; a second identical call
    // with no block between flags nothing; stopping a playing song always flags a change.
    const bool changed = playing != wasPlaying || (playing && samplePos != timeInfo.samplePos);
    timeInfo.samplePos = samplePos;
    // All flags are overwritten, so playing and changed are the only ones ever set.
    timeInfo.flags = (playing ? kVstTransportPlaying : 0) | (changed ? kVstTransportChanged : 0);
}

void RawHost::setParameter(int index, float value)
{
    // The lock is taken only after lockAroundParameters. It is recursive because the plug-in may
    // call audioMasterAutomate on this same thread while the lock is held, and that handler takes
    // it again.
    std::unique_lock<std::recursive_mutex> guard(parameterLock, std::defer_lock);
    if (parametersLocked)
        guard.lock();
    effect->get()->setParameter(effect->get(), index, value);
}

float RawHost::getParameter(int index)
{
    // Reads without the host lock, even when parameters are locked.
    return effect->get()->getParameter(effect->get(), index);
}

juce::String RawHost::getText(VstInt32 opcode, int index)
{
    std::unique_lock<std::recursive_mutex> guard(parameterLock, std::defer_lock);
    if (parametersLocked)
        guard.lock();
    return effect->getText(opcode, index);
}

juce::MemoryBlock RawHost::getChunk()
{
    void* data = nullptr;
    // The plug-in writes a pointer to its own chunk into data and returns the size; the bytes are
    // copied at once, before another call can touch that memory.
    const auto size = effect->dispatch(effGetChunk, 0, 0, &data);
    // A size of zero or less, or a null pointer, gives an empty block.
    return size > 0 && data != nullptr ? juce::MemoryBlock(data, (size_t)size) : juce::MemoryBlock();
}

VstIntPtr RawHost::setChunk(const juce::MemoryBlock& chunk)
{
    // The size goes in the value argument and the data in ptr; const is cast away only because the
    // dispatcher takes void*.
    return effect->dispatch(effSetChunk, 0, (VstIntPtr)chunk.getSize(), const_cast<void*>(chunk.getData()));
}

std::vector<std::vector<RawHost::SentEvent>> RawHost::takeMidi()
{
    const std::lock_guard<std::mutex> lock(sentLock);
    // Hands over everything collected and leaves sent empty, so a callback that arrives afterwards
    // opens a new inner vector.
    return std::exchange(sent, {});
}

VstIntPtr RawHost::handleHostRequest(VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterAutomate)
    {
        std::unique_lock<std::recursive_mutex> guard(parameterLock, std::defer_lock);
        if (parametersLocked)
            guard.lock();
        // Counted under the same optional lock as setParameter, which mimics a host that guards
        // its parameter store.
        ++automations;
        return 0;
    }
    if (opcode == audioMasterGetCurrentProcessLevel)
        return processLevel.load();
    if (opcode == audioMasterGetTime)
        return answersTime ? (VstIntPtr)&timeInfo : 0;
    if (opcode == audioMasterProcessEvents && ptr != nullptr)
    {
        // Pauses the allocation counter, so this host's own vector growth is not charged to the
        // plug-in's block.
        const AllocationCounter::Pause hostsOwnWork;
        const auto* list = static_cast<const VstEvents*>(ptr);
        VstEvent* const* slots = list->events;
        const std::lock_guard<std::mutex> lock(sentLock);
        // A callback outside process, or after takeMidi, gets an inner vector of its own.
        if (sent.empty())
            sent.emplace_back();
        for (int i = 0; i < list->numEvents; ++i)
            if (slots[i] != nullptr && slots[i]->type == kVstMidiType)
            {
                const auto* event = reinterpret_cast<const VstMidiEvent*>(slots[i]);
                const auto* bytes = reinterpret_cast<const juce::uint8*>(event->midiData);
                // The length is taken from the status byte, so only the bytes that status needs
                // are kept.
                const int size = juce::MidiMessage::getMessageLengthFromFirstByte(bytes[0]);
                sent.back().push_back({event->deltaFrames, juce::MidiMessage(bytes, size)});
            }
        // Answers 1 for an event list it took.
        return 1;
    }
    return 0;
}

juce::MemoryBlock chunkOf(const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    // The layout is the magic number, the text length without its terminator, then the text with
    // its terminator, matching what the state test reads back.
    out.writeInt(0x21324356);
    const auto text = xmlText.toRawUTF8();
    const auto length = std::strlen(text);
    out.writeInt((int)length);
    out.write(text, length + 1);
    return out.getMemoryBlock();
}

juce::String stateOfManyValues(int count)
{
    // Example: count 2 gives VALUE elements k0 and k1, then the bend-range element, all inside the
    // root element.
    std::string text = "<Tonverra>";
    for (int i = 0; i < count; ++i)
        text += "<VALUE name=\"k" + std::to_string(i) + "\" val=\"v\"/>";
    return juce::String(text + "<VALUE name=\"pitchbendrange\" val=\"9\"/></Tonverra>");
}
