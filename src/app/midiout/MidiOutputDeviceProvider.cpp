/*
 * Each listing and each opening holds one process-wide lock while it asks the framework for the
 * system's outputs.
 */
#include "app/midiout/MidiOutputDeviceProvider.h"

juce::CriticalSection& midiSystemLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::StringArray SystemMidiOutputDeviceProvider::getDeviceNames()
{
    const juce::ScopedLock sl(midiSystemLock());
    juce::StringArray names;
    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        names.add(device.name);
    return names;
}

MidiOutputDevice::Ptr SystemMidiOutputDeviceProvider::openDevice(int deviceIndex, const juce::String& name)
{
    const juce::ScopedLock sl(midiSystemLock());
    const auto devices = juce::MidiOutput::getAvailableDevices();
    // Fails when the position is out of range or now holds another output, for example after an
    // output listed before it went away.
    if (!juce::isPositiveAndBelow(deviceIndex, devices.size()) || devices[deviceIndex].name != name)
        return nullptr;
    return MidiOutputDevice::create(juce::MidiOutput::openDevice(devices[deviceIndex].identifier));
}
