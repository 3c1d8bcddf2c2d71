// At a sample rate the recogniser does not work at, both shells say so in the log and name the rates it
// works at; at the rates it works at they say nothing of the kind.

#include "ControllerTestSupport.h"

#include "plugin/ExternalAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const struct
{
    int rate;
    bool supported;
} rateCases[] = {{22050, false}, {32000, false}, {176400, false}, {44100, true},
                 {48000, true},  {88200, true},  {96000, true},   {192000, true}};

// An unsupported rate is told in one line that names the supported ones; a supported one in none.
void expectToldOnceIfUnsupported(const juce::StringArray& lines, int rate, bool supported)
{
    const juce::String line =
        "Warning: Sample rate " + juce::String(rate) +
        " Hz is not supported, so no notes are recognised. Use 44.1, 48, 88.2, 96 or 192 kHz.";
    EXPECT_EQ(lines.indexOf(line) >= 0, !supported) << lines.joinIntoString("\n");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& text) { return text.contains("is not supported"); }),
              supported ? 0 : 1);
}
} // namespace

TEST(ControllerSampleRate, TheStandaloneLogsAnUnsupportedDeviceRateWithTheSupportedOnes)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE(c.rate);
        ControllerFixture f;
        f.controller->getGlobalSettings().setValue("eula-standalone", "1.0.0");
        f.controller->initialise("Standalone", new FakeAudioSystem(c.rate));
        f.controller->shutdown();
        expectToldOnceIfUnsupported(f.logLines(), c.rate, c.supported);
    }
}

TEST(ControllerSampleRate, ThePluginLogsEachChangeToAnUnsupportedHostRate)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE(c.rate);
        ControllerFixture f(TonverraInterface::Shell::plugin);
        f.controller->getGlobalSettings().setValue("eula-plugin", "1.0.0");
        auto* audio = new ExternalAudioSystem();
        f.controller->initialise("VST (1)", audio);
        // The host starts at 44.1 kHz and then switches, twice to the same rate, then back.
        for (int rate : {44100, c.rate, c.rate, 48000})
            audio->prepare(rate, 256);
        f.controller->shutdown();
        expectToldOnceIfUnsupported(f.logLines(), c.rate, c.supported);
    }
}
