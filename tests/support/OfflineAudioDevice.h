/*
 * Stands in for audio hardware so that tests can run an AudioDeviceManager without a sound card.
 * OfflineAudioDevice records the active channels, rate and block size on open and attaches a
 * callback on start. runBlocks then calls that callback synchronously, filling inputs from a
 * Signal and appending outputs to `captured`. OfflineAudioDeviceType offers that one device under
 * a fixed name, and openOfflineDevice registers the type and configures the manager for two
 * channels in and two out. runBlocks does nothing until a callback has been started.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An audio device without hardware: the test drives its callback block by block on the
// calling thread, feeding the active inputs from a function and capturing the active outputs.
class OfflineAudioDevice : public juce::AudioIODevice
{
public:
    using Signal = std::function<float(int channel, juce::int64 frame)>;

    explicit OfflineAudioDevice(const juce::String& name, int numInputs = 2, int numOutputs = 4)
        : juce::AudioIODevice(name, "Offline"), numInputs(numInputs), numOutputs(numOutputs)
    {
    }

    // Closing on destruction stops the device, so an attached callback still gets
    // audioDeviceStopped.
    ~OfflineAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return channelNames("Out", numOutputs); }
    juce::StringArray getInputChannelNames() override { return channelNames("In", numInputs); }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0, 96000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {64, 128, 256, 512, 1024, 4096}; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                      int bufferSize) override
    {
        // Reopening stops any running callback first. Requested channels beyond the device's count
        // are dropped, and a rate or block size that is not positive falls back to 44100 or 256.
        // Open never fails.
        close();
        activeInputs = onlyExisting(inputs, numInputs);
        activeOutputs = onlyExisting(outputs, numOutputs);
        sampleRate = rate > 0 ? rate : 44100.0;
        blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        opened = true;
        ++openCount;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        // Ignored for a null callback or while one is attached. The callback is prepared before it
        // is stored, so runBlocks never reaches an unprepared callback.
        if (newCallback == nullptr || callback != nullptr)
            return;
        newCallback->audioDeviceAboutToStart(this);
        callback = newCallback;
    }

    void stop() override
    {
        // The callback is cleared before it is told, so a second stop notifies no one.
        if (auto* old = std::exchange(callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs blocks through the started callback; output channel k of captured is the k-th
        active output. */
    void runBlocks(int count, const Signal& input)
    {
        const int ins = activeInputs.countNumberOfSetBits();
        const int outs = activeOutputs.countNumberOfSetBits();
        // Each buffer has at least one channel so it can be allocated with none active; only the
        // active count is passed on. `captured` grows to one vector per active output, and earlier
        // data is kept and appended to.
        juce::AudioBuffer<float> inBuffer(juce::jmax(1, ins), blockSize);
        juce::AudioBuffer<float> outBuffer(juce::jmax(1, outs), blockSize);
        captured.resize((size_t)outs);

        for (int b = 0; b < count && callback != nullptr; ++b)
        {
            for (int ch = 0; ch < ins; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    inBuffer.setSample(ch, i, input(ch, framesRun + i));
            // Cleared every block, so a callback that writes nothing leaves silence in `captured`.
            outBuffer.clear();

            callback->audioDeviceIOCallbackWithContext(inBuffer.getArrayOfReadPointers(), ins,
                                                       outBuffer.getArrayOfWritePointers(), outs, blockSize,
                                                       {});

            for (int ch = 0; ch < outs; ++ch)
                captured[(size_t)ch].insert(captured[(size_t)ch].end(), outBuffer.getReadPointer(ch),
                                            outBuffer.getReadPointer(ch) + blockSize);
            framesRun += blockSize;
        }
    }

    std::vector<std::vector<float>> captured;
    juce::int64 framesRun = 0;
    int openCount = 0;

private:
    static juce::BigInteger onlyExisting(const juce::BigInteger& wanted, int count)
    {
        juce::BigInteger result;
        for (int i = 0; i < count; ++i)
            if (wanted[i])
                result.setBit(i);
        return result;
    }

    static juce::StringArray channelNames(const juce::String& prefix, int count)
    {
        juce::StringArray names;
        // Names start at 1: "In 1", "In 2".
        for (int i = 1; i <= count; ++i)
            names.add(prefix + " " + juce::String(i));
        return names;
    }

    const int numInputs;
    const int numOutputs;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 44100.0;
    int blockSize = 256;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type offering one offline device, so that the framework's real device manager can
// open and run it.
class OfflineAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* deviceName = "Offline Device";

    OfflineAudioDeviceType() : juce::AudioIODeviceType("Offline") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {deviceName}; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        // Only a device with exactly the fixed name has an index.
        return device != nullptr && device->getName() == deviceName ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        // A device is created when either name matches; the returned pointer passes to the caller.
        if (outputName == deviceName || inputName == deviceName)
            return new OfflineAudioDevice(deviceName);
        return nullptr;
    }
};

// Makes the offline device the manager's current device, two channels in and out at this rate and
// block size; null when the manager refuses it.
inline OfflineAudioDevice* openOfflineDevice(juce::AudioDeviceManager& manager, double rate, int blockSize)
{
    manager.addAudioDeviceType(std::make_unique<OfflineAudioDeviceType>());
    manager.setCurrentAudioDeviceType("Offline", true);
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = OfflineAudioDeviceType::deviceName;
    setup.sampleRate = rate;
    setup.bufferSize = blockSize;
    // Default channels are turned off so that exactly channels 0 and 1 are enabled in each
    // direction.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange(0, 2, true);
    setup.outputChannels.setRange(0, 2, true);
    // A nonempty error from the manager means refusal. The cast also yields null when the current
    // device is some other kind.
    if (manager.setAudioDeviceSetup(setup, true).isNotEmpty())
        return nullptr;
    return dynamic_cast<OfflineAudioDevice*>(manager.getCurrentAudioDevice());
}
