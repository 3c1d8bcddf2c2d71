/*
 * Runs the registered Processor2 clients inside a host's block. Queued MIDI sends join the block's
 * events, BlockCutter splits the block into pieces, each client processes each piece in place, and
 * the block's MIDI then goes to the output device. prepare must come before blocks, so that
 * clients know the piece size and MIDI capacity. Each block's measured time feeds a ring that
 * getCpuLoad reads.
 */
#include "plugin/ExternalAudioSystem.h"

#include "core/AudioThreads.h"
#include "processing/Processor2.h"

#include <limits>

// inputCopy holds up to maxCopyChannels channels of one piece: the input a float client reads
// while it writes the block's own channels.
ExternalAudioSystem::ExternalAudioSystem() : inputCopy(maxCopyChannels, BlockCutter::maxPieceSamples)
{
    for (auto& load : loadRing)
        load.store(0.0f);
}

ExternalAudioSystem::~ExternalAudioSystem() = default;

float ExternalAudioSystem::getCpuLoad()
{
    // Takes the worst of the last loadBlocks entries, counting back from the newest with
    // wraparound: with newest 1 and a ring of 8, i = 2 reads slot (1 - 2 + 8) % 8 = 7.
    const int newest = loadIndex.load();
    float worst = std::numeric_limits<float>::lowest();
    for (int i = 0; i < loadBlocks; ++i)
        worst = std::max(worst, loadRing[(size_t)((newest - i + loadRingSize) % loadRingSize)].load());
    return worst;
}

void ExternalAudioSystem::addClient(Processor2* client)
{
    if (client == nullptr)
        return;
    // A client added after prepare gets the MIDI capacity already set; one added before gets it
    // from prepare.
    if (midiEvents > 0)
        client->prepareMidi(midiEvents);
    clients.insert(client);
}

void ExternalAudioSystem::removeClient(Processor2* client)
{
    clients.erase(client);
}

void ExternalAudioSystem::sendMidiNow(const juce::MidiMessage& message)
{
    // The queue takes one writer at a time; the message thread and host threads both send.
    const juce::SpinLock::ScopedLockType lock(midiSendLock);
    midiQueue.forcePush(message);
}

void ExternalAudioSystem::setMidiOutput(MidiOutputDevice::Ptr device)
{
    {
        const juce::SpinLock::ScopedLockType lock(midiOutputLock);
        std::swap(device, midiOutput);
    }
    // The old device is let go here, on the calling thread, never by a block.
}

void ExternalAudioSystem::prepare(int newSampleRate, int newBlockSize, int midiEventsPerBlock)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    if (midiEventsPerBlock > 0)
        cutter.prepareMidi(midiEvents = midiEventsPerBlock);
    for (auto* client : clients)
    {
        if (midiEventsPerBlock > 0)
            client->prepareMidi(midiEventsPerBlock);
        // Clients are prepared for the piece size the cutter hands them, not for the host's block
        // size.
        client->prepareToPlay(newSampleRate, BlockCutter::pieceSizeFor(newBlockSize));
    }
}

void ExternalAudioSystem::release()
{
    for (auto* client : clients)
        client->releaseResources();
}

void ExternalAudioSystem::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                       bool bypassed)
{
    AudioThreads::noteCurrent();
    for (auto* client : clients)
        client->setBypassed(bypassed);
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    const int numSamples = buffer.getNumSamples();
    blockSize = numSamples;

    // A share per block: a flood of sends cannot hold the host's thread, the rest follows in order.
    for (int i = 0; i < maxSentMidiPerBlock && midiQueue.pop(poppedMidi); ++i)
        midi.addEvent(poppedMidi, 0);

    cutter.run(numSamples, midi,
               [this, &buffer](int start, int length, juce::MidiBuffer& pieceMidi)
               {
                   // Each piece is a view on the block's channels from start, so clients write
                   // straight into the host's buffer.
                   juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                                  start, length);
                   runClients(piece, pieceMidi);
               });
    sendToMidiOutput(midi);

    recordLoad(juce::Time::getMillisecondCounterHiRes() - t0, numSamples);
}

void ExternalAudioSystem::runClients(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int copyChannels = juce::jmin(numChannels, maxCopyChannels);

    for (auto* client : clients)
    {
        if (client->wantsFloat())
        {
            for (int ch = 0; ch < copyChannels; ++ch)
                inputCopy.copyFrom(ch, 0, buffer, ch, 0, numSamples);
            client->processFloat(inputCopy.getArrayOfReadPointers(), copyChannels,
                                 buffer.getArrayOfWritePointers(), numChannels, numSamples, midi);
        }

        // A client may want both calls; processBuffer then sees the block as processFloat left it.
        if (client->wantsBuffer())
            client->processBuffer(buffer, numChannels, numChannels, sampleRate.load(), midi, nullptr);
    }
}

void ExternalAudioSystem::sendToMidiOutput(const juce::MidiBuffer& midi)
{
    if (midi.isEmpty())
        return;

    // Only tried: a device being swapped this moment misses this block, the host does not.
    const juce::SpinLock::ScopedTryLockType lock(midiOutputLock);
    if (!lock.isLocked() || midiOutput == nullptr)
        return;
    for (const auto event : midi)
        midiOutput->sendMessageNow(event.getMessage());
}

void ExternalAudioSystem::recordLoad(double elapsedMs, int numSamples)
{
    const int rate = sampleRate.load();
    // A block without samples, or before the first prepare, has no duration to measure against.
    const double durationMs = rate > 0 ? numSamples * 1000.0 / rate : 0.0;
    // The load is the time spent over the time the block plays: 2.5 ms for 256 samples at 48000 Hz
    // (5.33 ms) gives about 0.47.
    const float load = durationMs > 0.0 ? (float)(elapsedMs / durationMs) : 0.0f;

    // The entry is written before the index moves on, so getCpuLoad reading the new index finds it
    // filled.
    const int next = (loadIndex.load() + 1) % loadRingSize;
    loadRing[(size_t)next] = load;
    loadIndex = next;
}
