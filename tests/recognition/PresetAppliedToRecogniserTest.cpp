#include "FakePresetOwner.h"
#include "GuitarAudioFixture.h"

#include "recognition/GuitarRecognitionProcessor4.h"
#include "recognition/RecognitionPresetManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace guitar_audio;

// The controller's part: the preset manager's setters reach a running recogniser, as they do through the
// player; the fake keeps its log and notifications.
class RecogniserPresetOwner : public FakePresetOwner
{
public:
    explicit RecogniserPresetOwner(GuitarRecognitionProcessor4& recogniserToDrive)
        : recogniser(recogniserToDrive)
    {
    }

    void setLowestNote(int note) override
    {
        recogniser.setLowestNote(note);
        FakePresetOwner::setLowestNote(note);
    }

    void setRecognitionWindowLevel(int level) override
    {
        recogniser.setSpectrumMode(level);
        FakePresetOwner::setRecognitionWindowLevel(level);
    }

    void setSensitivity(float value) override
    {
        recogniser.setSensitivity(value);
        FakePresetOwner::setSensitivity(value);
    }

    void setNoteSensitivity(int note, float value) override
    {
        recogniser.setNoteSensitivity(note, value);
        FakePresetOwner::setNoteSensitivity(note, value);
    }

private:
    GuitarRecognitionProcessor4& recogniser;
};

// Selects a preset on the running recogniser, then plays one pluck to it.
struct PluckStep
{
    const char* preset;
    int note;
    double level;
    std::vector<int> expectedOns;
};

class PresetAppliedToRecogniser : public ::testing::Test
{
protected:
    PresetAppliedToRecogniser()
    {
        owner.manager = &manager;
        manager.loadPresets();
    }

    ~PresetAppliedToRecogniser() override { owner.manager = nullptr; }

    // Stores a copy of the default guitar preset under name, changed by edit, without a file.
    void storeVariant(const juce::String& name, const std::function<void(RecognitionPreset&)>& edit)
    {
        RecognitionPreset preset;
        ASSERT_TRUE(manager.findPreset(RecognitionPresetManager::defaultPresetName, preset));
        preset.builtIn = false;
        preset.name = name;
        edit(preset);
        ASSERT_TRUE(manager.storePreset(preset, false));
    }

    // Note-ons the running recogniser gives for one pluck, damped before the end of the audio.
    std::vector<int> recognisedOns(double note, double level)
    {
        std::vector<float> audio((size_t)(44100 * 1.0), 0.0f);
        addPluck(audio, 44100.0, 0.1, note, level, 0.7);
        std::vector<int> ons;
        for (const Event& e : run(recogniser, audio))
            if (e.message.isNoteOn())
                ons.push_back(e.message.getNoteNumber());
        return ons;
    }

    // The steps run in order on one recogniser, so every selection has to replace what the one before set.
    void runSteps(const std::vector<PluckStep>& steps)
    {
        for (const PluckStep& step : steps)
        {
            ASSERT_TRUE(manager.selectPreset(step.preset)) << step.preset;
            EXPECT_EQ(recognisedOns(step.note, step.level), step.expectedOns)
                << "note " << step.note << " at level " << step.level << " under \"" << step.preset << "\"";
        }
    }

    GuitarRecognitionProcessor4 recogniser{10, 44100};
    RecogniserPresetOwner owner{recogniser};
    RecognitionPresetManager manager{owner};
};

TEST_F(PresetAppliedToRecogniser, SensitivityDecidesWhetherAQuietPluckIsRecognised)
{
    storeVariant("Sensitive", [](RecognitionPreset& p) { p.sensitivity = 1.0f; });
    storeVariant("Insensitive", [](RecognitionPreset& p) { p.sensitivity = 0.1f; });

    const double quiet = 0.002, loud = 0.1;
    runSteps({
        {"Sensitive", 55, quiet, {55}},
        {"Insensitive", 55, quiet, {}},
        {"Insensitive", 55, loud, {55}}, // less sensitive, not deaf
        {"Electric Guitar, Default", 55, quiet, {}},
        {"Sensitive", 55, quiet, {55}},
    });
    EXPECT_FLOAT_EQ(recogniser.getSensitivity(), 1.0f);
}

TEST_F(PresetAppliedToRecogniser, NoteSensitivityCurveSilencesOnlyItsNote)
{
    storeVariant("Without 55", [](RecognitionPreset& p) { p.noteSensitivity[55] = 0.0f; });
    storeVariant("Strong 55", [](RecognitionPreset& p) { p.noteSensitivity[55] = 2.0f; });

    const double quiet = 0.002, loud = 0.1;
    runSteps({
        {"Without 55", 55, loud, {}},
        {"Without 55", 50, loud, {50}},
        {"Electric Guitar, Default", 55, loud, {55}}, // the default curve reaches note 55 again
        {"Electric Guitar, Default", 55, quiet, {}},
        {"Strong 55", 55, quiet, {55}},
        {"Strong 55", 50, quiet, {}},
    });
    EXPECT_FLOAT_EQ(recogniser.getNoteSensitivity(55), 2.0f);
}

TEST_F(PresetAppliedToRecogniser, LowestNoteMovesTheRecognisedRange)
{
    storeVariant("Tuned up", [](RecognitionPreset& p) { p.lowestNote = 45; });

    runSteps({
        {"Electric Guitar, Default", 43, 0.05, {43}},
        {"Tuned up", 43, 0.05, {}}, // below the lowest open string
        {"Tuned up", 50, 0.05, {50}},
        {"Electric Guitar, Default", 43, 0.05, {43}},
    });
}

TEST_F(PresetAppliedToRecogniser, PitchPredictionSetsTheSpectrumModeAndNotesStillCome)
{
    const struct
    {
        int pitchPrediction;
        int spectrumMode;
    } cases[] = {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {9, 0}, {-2, 4}};

    for (const auto& c : cases)
    {
        const juce::String name = "Prediction " + juce::String(c.pitchPrediction);
        storeVariant(name, [&](RecognitionPreset& p) { p.pitchPrediction = c.pitchPrediction; });
        ASSERT_TRUE(manager.selectPreset(name));
        EXPECT_EQ(recogniser.getSpectrumMode(), c.spectrumMode) << name;
        EXPECT_EQ(recognisedOns(52, 0.05), std::vector<int>{52}) << name;
    }
}
} // namespace
