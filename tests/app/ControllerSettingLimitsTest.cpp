// Values that a setting cannot hold, from a plug-in's saved state, a project file or a host, are clamped
// into the setting's range, and a non-number becomes the setting's default: nothing out of range reaches
// the audio, the host or a preset file.

#include "ControllerTestSupport.h"

#include "app/SettingInfo.h"
#include "plugin/ExternalAudioSystem.h"
#include "recognition/RecognitionPresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// At 44100 Hz a 256-sample block lasts about 5.8 ms, so the 20 blocks of playsFiniteAudio cover
// about 116 ms.
constexpr int rate = 44100, blockSize = 256;

// A started controller of either flavour on a host-fed audio system, in a home of its own.
struct Instance
{
    // home is declared before controller, so the destructor's shutdown and the controller's
    // destruction both happen while HOME still points at the temporary folder.
    explicit Instance(TonverraInterface::Shell shell) { start(shell); }
    ~Instance() { controller->shutdown(); }

    void start(TonverraInterface::Shell shell)
    {
        // Makes sure a message manager exists before any controller is built.
        juce::MessageManager::getInstance();
        const bool plugin = shell == TonverraInterface::Shell::plugin;
        controller = std::make_unique<TonverraInterface>(10, "1.0.0", plugin ? "VST" : "Standalone", shell);
        // The agreement is stored under this shell's key with exactly the version given to the
        // constructor, so initialise starts the services.
        controller->getGlobalSettings().setValue(plugin ? "eula-plugin" : "eula-standalone", "1.0.0");
        // A raw pointer is kept so the test can feed blocks; initialise takes the object over.
        audio = new ExternalAudioSystem();
        controller->initialise(plugin ? "VST (1)" : "Standalone", audio);
        // Prepared with the same rate and block size that playsFiniteAudio uses for its tone.
        audio->prepare(rate, blockSize);
    }

    void restart(TonverraInterface::Shell shell)
    {
        // The old controller writes its state to the home here; start then builds a new one in the
        // same home, which sees only what was written.
        controller->shutdown();
        start(shell);
    }

    // Blocks of a 220 Hz tone through the player; true when every sample that comes out is a number.
    bool playsFiniteAudio()
    {
        bool finite = true;
        for (int b = 0; b < 20; ++b)
        {
            // The phase uses the absolute sample index, so the tone runs on across blocks: block
            // 1, sample 0 is index 256.
            juce::AudioBuffer<float> buffer(2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i,
                                     0.3f * std::sin(6.2831853f * 220.0f * float(b * blockSize + i) / rate));
            juce::MidiBuffer midi;
            audio->processBlock(buffer, midi);
            // finite is combined with &&, so a single NaN or infinity on any channel in any of the
            // 20 blocks makes the result false.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite(buffer.getSample(ch, i));
        }
        return finite;
    }

    void expectEveryNormalisedValueInRange()
    {
        for (const auto& entry : SettingInfo::table)
        {
            const float value = controller->getNormalisedValue(entry.code);
            // A NaN fails here too, because every comparison with NaN is false.
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << entry.name << " = " << value;
        }
    }

    TemporaryHome home;
    std::unique_ptr<TonverraInterface> controller;
    ExternalAudioSystem* audio = nullptr; // owned by the controller's engine
};

const char* const numericKeys[] = {"polyphony",     "sustaintype",    "velocitygain",
                                   "velocitycurve", "pitchbendtype",  "pitchbendrange",
                                   "pitchshift",    "instrumentgain", "effectgain"};

TEST(SettingLimits, ARestoredStateIsClampedBeforeItReachesTheAudioOrTheHost)
{
    Instance plugin(TonverraInterface::Shell::plugin);
    auto& c = *plugin.controller;
    // Each row holds stored text and the values it must become: "3" leaves bend range, shift and
    // polyphony at 3 but clamps the gains to 1 and sustain and curve to 2; "1e39" and "-inf" reach
    // the limits; "nan" and "abc" give the defaults.
    const struct
    {
        const char* stored;
        float gain;
        int bendRange, shift, sustain, polyphony, curve;
    } cases[] = {
        {"nan", 0.5f, 2, 0, 0, 5, 0},  {"1e39", 1.0f, 12, 24, 2, 5, 2}, {"3", 1.0f, 3, 3, 2, 3, 2},
        {"-5", 0.0f, 1, -5, 0, 1, -2}, {"abc", 0.5f, 2, 0, 0, 5, 0},    {"-inf", 0.0f, 1, -24, 0, 1, -2},
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.stored);
        // A fresh state for each case, with every numeric key set to the same text.
        juce::XmlElement state("Tonverra");
        for (const char* key : numericKeys)
        {
            auto* value = state.createNewChildElement("VALUE");
            value->setAttribute("name", key);
            value->setAttribute("val", tc.stored);
        }
        c.restoreHostState(state);

        // Exact float comparison holds, because each applied value is a range limit, a default or
        // one of the given values.
        EXPECT_EQ(c.getInstrumentGain(), tc.gain);
        EXPECT_EQ(c.getEffectGain(), tc.gain);
        EXPECT_EQ(c.getVelocityGain(), tc.gain);
        EXPECT_EQ(c.getPitchBendRange(), tc.bendRange);
        EXPECT_EQ(c.getPitchShift(), tc.shift);
        EXPECT_EQ(c.getSustainType(), tc.sustain);
        EXPECT_EQ(c.getPolyphony(), tc.polyphony);
        EXPECT_EQ(c.getVelocityCurve(), tc.curve);
        // The project keeps the clamped value, not the raw text, so a later save cannot write the
        // raw text back.
        EXPECT_EQ(c.getProjectValue("instrumentgain", {}).getFloatValue(), tc.gain) << "stored as applied";
        plugin.expectEveryNormalisedValueInRange();
        EXPECT_TRUE(plugin.playsFiniteAudio());
    }
}

TEST(SettingLimits, AProjectFileWithGainsOutOfRangeLoadsClamped)
{
    Instance standalone(TonverraInterface::Shell::standalone);
    auto& c = *standalone.controller;
    const auto file = standalone.home.quorvane().getChildFile("TNProjects/Bad.tnproject");
    // nan must become the default 0.5 and 1e39 the maximum 1.0.
    ASSERT_TRUE(file.replaceWithText("<PROJECT><VALUE name=\"instrumentgain\" val=\"nan\"/>"
                                     "<VALUE name=\"effectgain\" val=\"1e39\"/></PROJECT>"));
    ASSERT_TRUE(c.loadProject("Bad", true));
    EXPECT_EQ(c.getInstrumentGain(), 0.5f);
    EXPECT_EQ(c.getEffectGain(), 1.0f);
    standalone.expectEveryNormalisedValueInRange();
    EXPECT_TRUE(standalone.playsFiniteAudio());
}

TEST(SettingLimits, HostValuesOutOfRangeNeverReachThePresetFile)
{
    Instance plugin(TonverraInterface::Shell::plugin);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float sent;
        float sensitivity;
        int pitchPrediction;
    } cases[] = {{0.6f, 0.6f, 1}, {nan, 0.25f, 3}, {7.5f, 1.0f, 3}, {-3.0f, 0.0f, 0}, {-inf, 0.0f, 0}};
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.sent);
        // Taken anew on each pass, because restart replaces the controller and a reference taken
        // earlier would refer to the destroyed one.
        auto& c = *plugin.controller;
        c.applyNormalisedValue(SettingInfo::sensitivity, tc.sent, -1);
        // Only the 0.6 row sends a different value to pitch prediction; the other rows send the
        // same out-of-range value to both settings.
        c.applyNormalisedValue(SettingInfo::pitchPrediction, tc.sent == 0.6f ? 1.0f / 3.0f : tc.sent, -1);
        plugin.expectEveryNormalisedValueInRange();
        EXPECT_EQ(c.getNormalisedValue(SettingInfo::sensitivity), tc.sensitivity);

        // What the preset file holds comes back after a restart.
        plugin.restart(TonverraInterface::Shell::plugin);
        const auto preset = plugin.controller->getRecognitionPresetManager()->getCurrentPreset();
        // Changes made through the host land in the default recognition preset.
        EXPECT_EQ(preset.name, RecognitionPresetManager::defaultPresetName);
        EXPECT_EQ(preset.sensitivity, tc.sensitivity);
        EXPECT_EQ(preset.pitchPrediction, tc.pitchPrediction);
        const auto text = plugin.home.quorvane()
                              .getChildFile("TNRecognitionPresets")
                              .getChildFile(preset.name + ".tnsetup")
                              .loadFileAsString();
        // The text must not spell a non-number in any case, so clamping happened before the file
        // was written.
        EXPECT_FALSE(text.containsIgnoreCase("nan") || text.containsIgnoreCase("inf")) << text;
    }
}
} // namespace
