#include "audio/UnheardJackDeviceWatch.h"

#include "support/FakeAudioDevices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// How a device reads its ports: as the framework's JACK device does while the server holds back the
// graph that has them connected, it reads them as unconnected on its first opens.
struct PortReading
{
    int unheardOpens = 0;
    int opens = 0;
};

FakeDeviceSpec systemDevice()
{
    FakeDeviceSpec spec;
    spec.name = "system";
    return spec;
}

class LateGraphDevice : public FakeAudioDevice
{
public:
    LateGraphDevice(const juce::String& typeName, PortReading& reading)
        : FakeAudioDevice(systemDevice(), typeName), reading(reading)
    {
    }

    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate,
                      int size) override
    {
        hearsPorts = ++reading.opens > reading.unheardOpens;
        return FakeAudioDevice::open(ins, outs, rate, size);
    }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        if (callback != nullptr)
            lastCallback = callback;
        FakeAudioDevice::start(callback);
    }
    juce::BigInteger getActiveInputChannels() const override
    {
        return hearsPorts ? FakeAudioDevice::getActiveInputChannels() : juce::BigInteger();
    }
    juce::BigInteger getActiveOutputChannels() const override
    {
        return hearsPorts ? FakeAudioDevice::getActiveOutputChannels() : juce::BigInteger();
    }

    // The user disconnects every port: the framework's JACK device restarts with no active channel.
    void loseEveryConnection()
    {
        hearsPorts = false;
        stop();
        start(lastCallback);
    }

private:
    PortReading& reading;
    bool hearsPorts = false;
    juce::AudioIODeviceCallback* lastCallback = nullptr;
};

class LateGraphDeviceType : public FakeAudioDeviceType
{
public:
    LateGraphDeviceType(const juce::String& name, PortReading& reading)
        : FakeAudioDeviceType(name, false, {systemDevice()}), reading(reading)
    {
    }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override
    {
        return new LateGraphDevice(getTypeName(), reading);
    }

private:
    PortReading& reading;
};

// The audio system's part: it tells the watch of every start of the device manager's device.
class StartTeller : public juce::AudioIODeviceCallback
{
public:
    explicit StartTeller(UnheardJackDeviceWatch& watch) : watch(watch) {}
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { watch.deviceStarted(*device); }
    void audioDeviceStopped() override {}

private:
    UnheardJackDeviceWatch& watch;
};

// A device manager with one device type, whose device opens and starts with the watch looking on.
struct WatchedDevice
{
    WatchedDevice(const juce::String& typeName, int unheardOpens)
    {
        reading.unheardOpens = unheardOpens;
        manager.addAudioDeviceType(std::make_unique<LateGraphDeviceType>(typeName, reading));
        juce::XmlElement saved("DEVICESETUP");
        saved.setAttribute("deviceType", typeName);
        saved.setAttribute("audioOutputDeviceName", "system");
        saved.setAttribute("audioInputDeviceName", "system");
        EXPECT_EQ(manager.initialise(2, 2, &saved, false), juce::String());
        manager.addAudioCallback(&teller);
    }
    ~WatchedDevice() { manager.removeAudioCallback(&teller); }

    // Runs the message loop until the condition holds; the bound only ends a broken run.
    template <typename Condition> void runUntil(Condition condition)
    {
        for (int i = 0; i < 600 && !condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }
    // Gives the watch time for a check it must not make: a slow machine can only hide a fault here.
    void runPastAnotherCheck()
    {
        constexpr int pastACheckMs = UnheardJackDeviceWatch::checkDelayMs * 5 / 2;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(pastACheckMs);
    }

    juce::ScopedJuceInitialiser_GUI runtime;
    PortReading reading;
    juce::AudioDeviceManager manager;
    UnheardJackDeviceWatch watch{manager};
    StartTeller teller{watch};
};

TEST(UnheardJackDeviceWatch, ReopensAJackDeviceUntilItHearsItsPortsAndNoOtherDevice)
{
    constexpr int limit = UnheardJackDeviceWatch::maxReopenings;
    struct Case
    {
        const char* what;
        const char* type;
        int unheardOpens;
        int opens; // the first one and the reopenings
        bool hears;
    };
    const Case cases[] = {
        {"heard at once", "JACK", 0, 1, true},
        {"heard on the second open", "JACK", 1, 2, true},
        {"heard on the last reopening", "JACK", limit, limit + 1, true},
        {"nothing to hear, as when no port can be connected: the reopenings end", "JACK", 100, limit + 1,
         false},
        {"a device of another type", "ALSA", 100, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WatchedDevice device(c.type, c.unheardOpens);
        device.runUntil([&] { return device.reading.opens >= c.opens; });
        device.runPastAnotherCheck();
        EXPECT_EQ(device.reading.opens, c.opens);
        auto* running = device.manager.getCurrentAudioDevice();
        ASSERT_NE(running, nullptr);
        EXPECT_TRUE(running->isPlaying());
        EXPECT_EQ(running->getActiveInputChannels().isZero(), !c.hears);
    }
}

TEST(UnheardJackDeviceWatch, LeavesAJackDeviceWhoseConnectionsTheUserTookAwayAfterItWasHeard)
{
    WatchedDevice device("JACK", 1);
    device.runUntil([&] { return device.watch.hasHeardJack(); });
    ASSERT_TRUE(device.watch.hasHeardJack());
    ASSERT_EQ(device.reading.opens, 2);

    auto* running = dynamic_cast<LateGraphDevice*>(device.manager.getCurrentAudioDevice());
    ASSERT_NE(running, nullptr);
    running->loseEveryConnection();
    device.runPastAnotherCheck();
    EXPECT_EQ(device.reading.opens, 2);
    EXPECT_EQ(device.manager.getCurrentAudioDevice(), running);
    EXPECT_TRUE(running->isPlaying());
    EXPECT_TRUE(running->getActiveInputChannels().isZero());
}
} // namespace
