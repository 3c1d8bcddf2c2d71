/*
 * Runs the engine's clients from the framework's device manager. As audio callback it clears the
 * outputs, moves waiting MIDI input and sent MIDI into blockMidi, lets the BlockCutter cut the
 * block into pieces, runs each piece in three passes over the clients, then sends the block's MIDI
 * out. Blocks read the client set and addClient and removeClient write it, under a read-write
 * lock. MIDI crossing threads goes through two queues and the output device sits under a spin
 * lock; blocksRunning, true from device start to stop, decides whether sendMidiNow queues a
 * message or sends it at once.
 */
#include "audio/JuceAudioSystem.h"

#include "core/AudioThreads.h"
#include "core/SignalStack.h"
#include "dsp/DspHelpers.h"
#include "processing/Processor2.h"

#include <cmath>

namespace
{
// Room for the MIDI of a busy block without growing on the audio thread.
constexpr int blockMidiBytes = 16384;
} // namespace

// The int16 scratch holds two interleaved channels; floatOutputChannels points at the two planar
// halves of floatOutput.
JuceAudioSystem::JuceAudioSystem(int blockSize, const juce::XmlElement* savedState, juce::String& error)
    : int16Input(2 * scratchLength), int16Output(2 * scratchLength),
      floatOutput(2 * scratchLength), floatOutputChannels{floatOutput.data(),
                                                          floatOutput.data() + scratchLength}
{
    // Reserved here so that adding events during a block does not grow the buffer while it stays
    // within this size.
    blockMidi.ensureSize(blockMidiBytes);

    // Asks for two inputs and two outputs from the saved state, falling back to the default device
    // when that fails.
    lastError = deviceManager.initialise(2, 2, savedState, true);
    // The device manager reports no error when there is simply no device to open.
    if (lastError.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        lastError = "No audio device could be opened";

    preferredBlockSize = blockSize;

    deviceManager.addAudioCallback(this);
    // An empty identifier takes messages from every enabled MIDI input.
    deviceManager.addMidiInputDeviceCallback({}, this);

    error = lastError;
}

JuceAudioSystem::~JuceAudioSystem()
{
    deviceManager.removeMidiInputDeviceCallback({}, this);
    // Reports the device stopped when one is running, which releases the clients.
    deviceManager.removeAudioCallback(this);

    {
        const juce::ScopedWriteLock lock(clientLock);
        clients.clear();
    }

    // The device leaves midiOutput under the spin lock and is dropped when oldOutput goes out of
    // scope, after the lock.
    MidiOutputDevice::Ptr oldOutput;
    {
        const juce::SpinLock::ScopedLockType lock(midiOutputLock);
        std::swap(oldOutput, midiOutput);
    }
}

float JuceAudioSystem::getCpuLoad()
{
    return (float)juce::jlimit(0.0, 1.0, deviceManager.getCpuUsage());
}

int JuceAudioSystem::getSampleRate(bool)
{
    // The input flag is ignored: one device set-up serves both sides.
    return sampleRate.load();
}

int JuceAudioSystem::getBlockSize(bool)
{
    return deviceManager.getAudioDeviceSetup().bufferSize;
}

int JuceAudioSystem::getNumActiveChannels(bool input)
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    // Counts the set bits of the channel mask: inputs 0 and 1 switched on give 2.
    return (input ? setup.inputChannels : setup.outputChannels).countNumberOfSetBits();
}

void JuceAudioSystem::addClient(Processor2* client)
{
    if (client == nullptr)
        return;

    // Prepared outside the lock so that blocks never wait for a preparation.
    if (hasSeparateInputAndOutput())
    {
        client->prepareToPlay(getSampleRate(true), BlockCutter::pieceSizeFor(getBlockSize(true)));
        client->prepareToPlay(getSampleRate(false), BlockCutter::pieceSizeFor(getBlockSize(false)));
    }
    else
    {
        client->prepareToPlay(getSampleRate(true), BlockCutter::pieceSizeFor(getBlockSize(true)));
    }

    const juce::ScopedWriteLock lock(clientLock);
    clients.insert(client);
    // Resized under the write lock, so no block sees a flag list shorter than the client set; each
    // pass indexes it in the order it walks the clients.
    clientDone.resize(clients.size());
}

void JuceAudioSystem::removeClient(Processor2* client)
{
    if (client == nullptr)
        return;

    {
        const juce::ScopedWriteLock lock(clientLock);
        clients.erase(client);
    }

    // Released after leaving the set, so no block runs the client while or after it releases.
    client->releaseResources();
    if (hasSeparateInputAndOutput())
        client->releaseResources();
}

void JuceAudioSystem::sendMidiNow(const juce::MidiMessage& message)
{
    {
        // Ahead of the clients, the message reaches them and leaves with the block's MIDI, once.
        const juce::SpinLock::ScopedLockType lock(midiSendLock);
        // blocksRunning is read under the lock audioDeviceStopped uses to clear it, so a message
        // is either queued before the stop drains the queue or sent straight.
        if (blocksRunning)
        {
            sentMidiQueue.forcePush(message);
            return;
        }
    }
    sendStraight(message);
}

void JuceAudioSystem::sendStraight(const juce::MidiMessage& message)
{
    MidiOutputDevice::Ptr device;
    {
        const juce::SpinLock::ScopedLockType lock(midiOutputLock);
        // Only the pointer is taken under the spin lock; sending happens outside it.
        device = midiOutput;
    }
    if (device != nullptr)
        device->sendMessageNow(message);
}

void JuceAudioSystem::setMidiOutput(MidiOutputDevice::Ptr device)
{
    {
        const juce::SpinLock::ScopedLockType lock(midiOutputLock);
        if (device == midiOutput)
            return;
        std::swap(device, midiOutput);
    }
    // The old device is released here, on the calling thread, never by a block.
}

void JuceAudioSystem::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // A signal stack waits for the device's thread alone, which takes it at its first block.
    SignalStack::prepare(1, SignalStack::Use::audioThread);
    runningDevice = device;
    {
        const juce::SpinLock::ScopedLockType lock(midiSendLock);
        blocksRunning = true;
    }
    // Rounds to the nearest whole rate: 44099.6 gives 44100.
    sampleRate = (int)std::floor(device->getCurrentSampleRate() + 0.5);
    deviceBlockSize = device->getCurrentBufferSizeSamples();

    for (auto* client : clients)
        client->prepareToPlay(sampleRate.load(), BlockCutter::pieceSizeFor(deviceBlockSize.load()));
    jackWatch.deviceStarted(*device);
}

void JuceAudioSystem::audioDeviceStopped()
{
    {
        // Cleared before draining, so sends from now on go straight and none is left behind in the
        // queue.
        const juce::SpinLock::ScopedLockType lock(midiSendLock);
        blocksRunning = false;
    }
    // No block takes what is still waiting: it leaves now rather than with some later device.
    while (sentMidiQueue.pop(poppedSentMidi))
        sendStraight(poppedSentMidi);

    for (auto* client : clients)
        client->releaseResources();
    runningDevice = nullptr;
}

void JuceAudioSystem::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // Several inputs may call from their own threads; the queue takes one writer at a time.
    const juce::SpinLock::ScopedLockType lock(midiInputPushLock);
    midiInputQueue.forcePush(message);
}

void JuceAudioSystem::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    AudioThreads::noteCurrent();
    SignalStack::useOnThisThread(SignalStack::Use::audioThread);
    // Waits in steps of at most 100 ms while a client is being added or removed.
    const juce::ScopedReadLock lock(clientLock);

    // Cleared first, because every pass adds its client's output into these buffers rather than
    // writing them.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear(outputs[ch], numSamples);

    // Every input message lands at sample 0 of the block.
    while (midiInputQueue.pop(poppedMidiInput))
        blockMidi.addEvent(poppedMidiInput, 0);
    // A share per block: a flood of sends cannot hold the device's thread, the rest follows in order.
    for (int i = 0; i < maxSentMidiPerBlock && sentMidiQueue.pop(poppedSentMidi); ++i)
        blockMidi.addEvent(poppedSentMidi, 0);

    // The device buffer may be of any length: the clients run it in pieces, heard on the first two outputs.
    const int pieceInputs = juce::jmin(numInputs, maxPieceChannels);
    // Clients hear and fill at most the first two outputs; further outputs stay silent.
    const int pieceOutputs = juce::jmin(numOutputs, 2);
    cutter.run(numSamples, blockMidi,
               [&](int start, int length, juce::MidiBuffer& midi)
               {
                   // Each piece sees the channels from its start on: for the piece at 1024 a
                   // client reads inputs[ch] + 1024; a missing channel stays null.
                   for (int ch = 0; ch < pieceInputs; ++ch)
                       pieceInputChannels[(size_t)ch] = inputs[ch] != nullptr ? inputs[ch] + start : nullptr;
                   for (int ch = 0; ch < pieceOutputs; ++ch)
                       pieceOutputChannels[(size_t)ch] =
                           outputs[ch] != nullptr ? outputs[ch] + start : nullptr;
                   runPiece(pieceInputChannels.data(), pieceInputs, pieceOutputChannels.data(), pieceOutputs,
                            length, midi);
               });

    sendBlockMidi();
}

void JuceAudioSystem::runPiece(const float* const* inputs, int numInputs, float* const* outputs,
                               int numOutputs, int numSamples, juce::MidiBuffer& midi)
{
    // Done flags are reset for each piece, so a client handled by the duplex pass in one piece may
    // take the later passes in the next.
    std::fill(clientDone.begin(), clientDone.end(), 0);

    runDuplexPass(inputs, numInputs, outputs, numOutputs, numSamples, midi);
    runInputPass(inputs, numInputs, numSamples, midi);
    runOutputPass(outputs, numOutputs, numSamples, midi);
}

void JuceAudioSystem::runDuplexPass(const float* const* inputs, int numInputs, float* const* outputs,
                                    int numOutputs, int numSamples, juce::MidiBuffer& midi)
{
    if (numInputs <= 0 || numOutputs <= 0)
        return;

    const int scratchChannels = juce::jmin(numOutputs, 2);
    size_t index = 0;
    for (auto* client : clients)
    {
        // processFloat runs only for clients that take input, give output and want float; only a
        // true answer marks the client done and adds its scratch, otherwise the later passes run
        // it again.
        if (client->acceptsAudioInput() && client->producesAudioOutput() && client->wantsFloat() &&
            client->processFloat(inputs, numInputs, floatOutputChannels, scratchChannels, numSamples, midi))
        {
            clientDone[index] = 1;
            addFloatScratch(outputs, scratchChannels, numSamples);
        }
        ++index;
    }
}

void JuceAudioSystem::runInputPass(const float* const* inputs, int numInputs, int numSamples,
                                   juce::MidiBuffer& midi)
{
    if (numInputs <= 0)
        return;

    size_t index = 0;
    for (auto* client : clients)
    {
        // index advances for every client, done or not, so it stays in step with clientDone.
        if (!clientDone[index++] && client->acceptsAudioInput())
        {
            if (client->wantsFloat())
                client->processFloat(inputs, numInputs, nullptr, 0, numSamples, midi);

            if (client->wantsInt16())
            {
                // Interleaved: sample i of channel ch sits at i * channels + ch, so in stereo
                // sample 3 of the right channel is at 7; a null input channel gives zeros.
                const int channels = juce::jmin(numInputs, 2);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < numSamples; ++i)
                        int16Input[(size_t)(i * channels + ch)] =
                            inputs[ch] != nullptr ? floatToInt16(inputs[ch][i]) : 0;

                client->processInt16(int16Input.data(), channels, nullptr, 0, numSamples, midi);
            }
        }
    }
}

void JuceAudioSystem::runOutputPass(float* const* outputs, int numOutputs, int numSamples,
                                    juce::MidiBuffer& midi)
{
    if (numOutputs <= 0)
        return;

    const int channels = juce::jmin(numOutputs, 2);
    size_t index = 0;
    for (auto* client : clients)
    {
        if (clientDone[index++] || !client->producesAudioOutput())
            continue;

        // A client may answer in several forms in one piece; each form that returns true adds its
        // own scratch to the outputs.
        if (client->wantsFloat() &&
            client->processFloat(nullptr, 0, floatOutputChannels, channels, numSamples, midi))
            addFloatScratch(outputs, channels, numSamples);

        if (client->wantsBuffer())
        {
            // The buffer refers to the float scratch channels rather than allocating its own.
            juce::AudioBuffer<float> buffer(floatOutputChannels, channels, numSamples);
            if (client->processBuffer(buffer, 0, channels, sampleRate.load(), midi, nullptr))
                addFloatScratch(outputs, channels, numSamples);
        }

        if (client->wantsInt16() &&
            client->processInt16(nullptr, 0, int16Output.data(), channels, numSamples, midi))
            addInt16Scratch(outputs, channels, numSamples);
    }
}

void JuceAudioSystem::addFloatScratch(float* const* outputs, int numChannels, int numSamples)
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::add(outputs[ch], floatOutputChannels[ch], numSamples);
}

void JuceAudioSystem::addInt16Scratch(float* const* outputs, int numChannels, int numSamples)
{
    // Scaled by 1/32768, so 16384 adds 0.5 and -32768 adds -1.0.
    for (int ch = 0; ch < numChannels; ++ch)
        if (outputs[ch] != nullptr)
            for (int i = 0; i < numSamples; ++i)
                outputs[ch][i] += (float)int16Output[(size_t)(i * numChannels + ch)] * (1.0f / 32768.0f);
}

void JuceAudioSystem::sendBlockMidi()
{
    if (blockMidi.isEmpty())
        return;

    {
        // Held while sending so that the device cannot be swapped out and released here.
        const juce::SpinLock::ScopedLockType lock(midiOutputLock);
        if (midiOutput != nullptr)
            for (const auto event : blockMidi)
                midiOutput->sendMessageNow(event.getMessage());
    }
    // Cleared after sending so the next block starts with only its own MIDI.
    blockMidi.clear();
}
