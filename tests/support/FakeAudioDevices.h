/*
 * Fake audio device types that the framework's real device manager can list, create and open, each
 * device built from a FakeDeviceSpec that fixes its channels, rates, buffer sizes, control panel
 * and any open error. FakeAudioDeviceType turns a list of specs into device names and, on request,
 * a FakeAudioDevice copying the matching spec. The device keeps what open was given, clipped to
 * its spec, and reports it back through the getters. A callback passed to start is held and told
 * when it stops, either by stop, close or the device's destruction.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <utility>
#include <vector>

// Audio device types for the device tests: each offers devices with the channels, sample
// rates and buffer sizes a test asks for, opened by the framework's real device manager. Nothing
// runs: the devices are opened and closed, never started by a clock.
struct FakeDeviceSpec
{
    // Any leading part of the fields may be given; the rest keep a plain stereo card's.
    FakeDeviceSpec(juce::String deviceName = {}, int ins = 2, int outs = 2,
                   juce::Array<double> deviceRates = {44100.0, 48000.0, 96000.0},
                   juce::Array<int> deviceSizes = {64, 128, 256, 512, 1024}, bool panel = false,
                   juce::String error = {})
        : name(std::move(deviceName)), inputs(ins), outputs(outs), rates(std::move(deviceRates)),
          sizes(std::move(deviceSizes)), controlPanel(panel), openError(std::move(error))
    {
    }

    juce::String name;
    int inputs, outputs;
    juce::Array<double> rates;
    juce::Array<int> sizes;
    bool controlPanel;
    // When not empty, open returns this text as its error and leaves the device closed.
    juce::String openError; // a device that refuses to open
};

class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice(const FakeDeviceSpec& deviceSpec, const juce::String& typeName)
        : juce::AudioIODevice(deviceSpec.name, typeName), spec(deviceSpec)
    {
    }
    // Closing here stops any held callback, so it hears audioDeviceStopped before the device goes
    // away.
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return names("Out", spec.outputs); }
    juce::StringArray getInputChannelNames() override { return names("In", spec.inputs); }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.sizes; }
    // Prefers 256 when the spec offers it, else the first size offered: sizes {480, 960} give 480.
    int getDefaultBufferSize() override { return spec.sizes.contains(256) ? 256 : spec.sizes[0]; }

    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate,
                      int size) override
    {
        // A refusing device keeps its earlier state: nothing below runs, and isOpen stays as it
        // was.
        if (spec.openError.isNotEmpty())
            return spec.openError;
        activeInputs = ins;
        // Requested channels past the device's own count are cleared, 64 bits from there up:
        // asking for bits 0 to 3 of a 2-in device leaves bits 0 and 1.
        activeInputs.setRange(spec.inputs, 64, false);
        activeOutputs = outs;
        activeOutputs.setRange(spec.outputs, 64, false);
        // A rate or size of 0 or less means the device's own: the first rate offered, and the
        // default buffer size.
        sampleRate = rate > 0 ? rate : spec.rates[0];
        bufferSize = size > 0 ? size : getDefaultBufferSize();
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* c) override
    {
        // A second start while a callback is held is ignored; the callback is told it is about to
        // start before it is stored.
        if (c != nullptr && callback == nullptr)
        {
            c->audioDeviceAboutToStart(this);
            callback = c;
        }
    }
    void stop() override
    {
        // The callback is cleared before it is told, so a repeated stop or close notifies it only
        // once.
        if (auto* c = std::exchange(callback, nullptr))
            c->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return spec.controlPanel; }

private:
    static juce::StringArray names(const juce::String& prefix, int count)
    {
        juce::StringArray result;
        for (int i = 1; i <= count; ++i)
            result.add(prefix + " " + juce::String(i));
        return result;
    }

    FakeDeviceSpec spec;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 44100.0;
    int bufferSize = 256;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType(const juce::String& name, bool separateInputsAndOutputs,
                        std::vector<FakeDeviceSpec> deviceSpecs)
        : juce::AudioIODeviceType(name), separate(separateInputsAndOutputs), specs(std::move(deviceSpecs))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override
    {
        juce::StringArray names;
        for (const auto& s : specs)
            names.add(s.name);
        return names;
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        // Devices of another type, or a null device, give -1; otherwise the index of the first
        // spec with the device's name.
        return device != nullptr && device->getTypeName() == getTypeName()
                   ? getDeviceNames(false).indexOf(device->getName())
                   : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return separate; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        // The output name is matched first; only when it is empty does the input name choose. The
        // first spec with the name wins, and an unknown name gives nullptr.
        for (const auto& s : specs)
            if (s.name == outputName || (outputName.isEmpty() && s.name == inputName))
                return new FakeAudioDevice(s, getTypeName());
        return nullptr;
    }

private:
    bool separate;
    std::vector<FakeDeviceSpec> specs;
};
