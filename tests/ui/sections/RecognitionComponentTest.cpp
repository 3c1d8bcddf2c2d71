// What the recognition section and the pitch sensitivity editor change in a set-up reaches its file while
// the program runs: within a moment, and at once when another set-up is chosen. A crash, or a host that
// takes the process down, then loses nothing the user saw on screen.

#include "ui/sections/RecognitionComponent.h"
#include "recognition/RecognitionPresetManager.h"
#include "ui/main/MainUiFixture.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/vis/AdvancedRecognitionComponent.h"

#include <cmath>
#include <functional>

class RecognitionComponentTest : public MainUiTest
{
protected:
    // The set-up as its file holds it now.
    RecognitionPreset inFile(const juce::String& name)
    {
        const auto file = fixture->home.quorvane().getChildFile("TNRecognitionPresets/" + name + ".tnsetup");
        return RecognitionPreset::fromString(false, &controller(), name, file.loadFileAsString());
    }

    // The arrow buttons around the section's sensitivity slider.
    static TNSlider& arrowsOf(SensitivitySlider& slider)
    {
        auto* arrows = dynamic_cast<TNSlider*>(slider.getChildComponent(0));
        EXPECT_NE(arrows, nullptr);
        return *arrows;
    }
};

TEST_F(RecognitionComponentTest, EveryChangeReachesTheSetupFileWithoutAnExit)
{
    for (auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        SCOPED_TRACE(shell == TonverraInterface::Shell::plugin ? "plug-in" : "program");
        auto& c = start(shell);
        RecognitionComponent section(nullptr, &c);
        section.setSize(315, 300);
        section.buttonClicked(section.newButton.get());
        const juce::String name = "My Setup 1";
        ASSERT_EQ(c.getRecognitionPresetManager()->getCurrentName(), name);

        struct Case
        {
            const char* control;
            std::function<void()> change;
            std::function<bool(const RecognitionPreset&)> holds;
        };
        const std::vector<Case> cases{
            {"Sensitivity > twice",
             [&]
             {
                 auto& arrows = arrowsOf(*section.sensitivitySlider);
                 arrows.buttonClicked(arrows.rightButton.get());
                 arrows.buttonClicked(arrows.rightButton.get());
             },
             [](const RecognitionPreset& p)
             {
                 return std::abs(p.sensitivity - 0.27f) < 1e-4f;
             }},
            {"Pitch Prediction",
             [&] { section.predictionSlider->slider.setValue(1.0, juce::sendNotificationSync); },
             [](const RecognitionPreset& p)
             {
                 return p.pitchPrediction == 1;
             }},
            {"Tuning", [&] { section.tuningList->setSelectedId(38, true); },
             [](const RecognitionPreset& p)
             {
                 return p.lowestNote == 38;
             }},
            {"Pitch Sensitivity editor, Save",
             [&]
             {
                 AdvancedRecognitionComponent editor(nullptr, &c,
                                                     c.getRecognitionPresetManager()->getCurrentPreset());
                 editor.getPitchSlider(0).getSlider().setValue(12.0, juce::sendNotificationSync);
                 editor.buttonClicked(&editor.getCloseButton());
             },
             [](const RecognitionPreset& p)
             {
                 return std::abs(p.noteSensitivity[38] - 0.12f) < 1e-4f;
             }},
        };
        for (const auto& tc : cases)
        {
            SCOPED_TRACE(tc.control);
            tc.change();
            // Generous: the writes of a stream of changes wait a quarter of a second at most.
            EXPECT_TRUE(pumpUntil([&] { return tc.holds(inFile(name)); }, 3000));
        }

        // Changes still waiting to be written are written before another set-up is chosen.
        section.sensitivitySlider->getSlider().setValue(50.0, juce::sendNotificationSync);
        section.sensitivitySlider->getSlider().setValue(61.0, juce::sendNotificationSync);
        section.presetList->setSelectedItemIndex(0, true);
        ASSERT_NE(c.getRecognitionPresetManager()->getCurrentName(), name);
        EXPECT_NEAR(inFile(name).sensitivity, 0.61f, 1e-4f);
    }
}
