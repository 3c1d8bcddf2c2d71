/*
 * Tests the editor mode that shows a processor's parameters. A fixture processor with two
 * parameter groups and five programs drives the checks on layout, the program chooser, the
 * reference held on the processor and the log line written at closing. A subclass that needs an X
 * display hosts real VST instruments and opens and closes each loaded one's editor mode a hundred
 * times on a shown main component. It then checks that X errors, child components, desktop windows
 * and reference counts end where they began, counting X errors through a global handler swapped in
 * for the loop.
 */
#include "hosting/VSTHostProcessor.h"
#include "support/TestPaths.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/LayoutCheck.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/MainComponent.h"
#include "ui/params/VSTEditorViewport.h"
#include "ui/toolkit/TNList.h"
#include "ui/vis/VisFixture.h"

#include <X11/Xlib.h>

namespace
{
// A processor with two parameter groups, five programs and a description.
struct FixtureProcessor : Parameterized
{
    juce::String getName() override { return "Fixture Synth"; }
    juce::String getDescription() override { return description; }
    int getNumPrograms() override { return programs.size(); }
    void getProgramNames(juce::StringArray& names) override { names = programs; }
    int getCurrentProgram() override { return current; }
    // Choosing a program records the index and sets Cutoff to a tenth of it, e.g. program 2 gives
    // 0.2, so each choice leaves a changed value for the parameters to show.
    void setCurrentProgram(int index) override
    {
        current = index;
        chosen.push_back(index);
        values[0] = 0.1 * index;
    }
    bool getParameterIndicesInGroup(int group, std::vector<int>& indices) override
    {
        // Group 0 holds parameters 0 to 2, group 1 holds 3 and 4, and groups above 1 report none.
        if (group > 1)
            return false;
        indices = group == 0 ? std::vector<int>{0, 1, 2} : std::vector<int>{3, 4};
        return true;
    }
    void getParameterNames(juce::StringArray& names) override
    {
        names = {"Cutoff", "Resonance", "Drive", "Attack", "Release"};
    }
    juce::String getParameterName(int index) override
    {
        // An index outside 0 to 4 gives an empty name, as StringArray's operator[] returns an
        // empty string out of range.
        juce::StringArray names;
        getParameterNames(names);
        return names[index];
    }
    // Unchecked indexing: callers must stay within the five values.
    double getParameterValue(int index) override { return values[(size_t)index]; }
    void getParameterRange(int, double& min, double& max, double& step) override
    {
        min = 0.0;
        max = 1.0;
        step = 0.0;
    }
    // Two decimals, so 0.05 reads "0.05".
    juce::String getParameterText(int index) override { return juce::String(values[(size_t)index], 2); }
    void setParameterValue(int index, double value) override { values[(size_t)index] = value; }

    juce::String description = "A test instrument with two sections of parameters.";
    juce::StringArray programs{"Init", "Warm Pad", "Bright Lead", "Pluck", "Bass"};
    // Program 3, "Pluck", which the chooser test expects selected under id 4.
    int current = 3;
    std::vector<int> chosen;
    std::vector<double> values{0.3, 0.5, 0.2, 0.05, 0.6};
};

class ProcessorEditorMode : public VisTest
{
protected:
    std::unique_ptr<AudioProcessorEditorMode2> open(Parameterized::Ptr processor, int w = 900, int h = 600)
    {
        // No main component is given, so the mode is laid out on its own at the requested size.
        auto mode = std::make_unique<AudioProcessorEditorMode2>(nullptr, f.controller.get(), processor);
        mode->setSize(w, h);
        return mode;
    }

    juce::ReferenceCountedObjectPtr<FixtureProcessor> fixture{new FixtureProcessor};
};

TEST_F(ProcessorEditorMode, TitleDescriptionViewportAndCloseFollowTheLayout)
{
    auto mode = open(fixture);
    EXPECT_EQ(mode->getName(), "Fixture Synth");
    EXPECT_EQ(mode->getTitle().getText(), "Fixture Synth");
    // With 10-pixel margins on a 900-wide page, rows are 880 wide.
    EXPECT_EQ(mode->getTitle().getBounds(), juce::Rectangle<int>(10, 10, 880, 50));
    ASSERT_NE(mode->getDescription(), nullptr);
    // The description ends at 76, and the viewport starts 10 below it at 86.
    EXPECT_EQ(mode->getDescription()->getBounds(), juce::Rectangle<int>(10, 60, 880, 16));
    // Close sits 10 pixels above the bottom: 600 - 10 - 24 = 566.
    EXPECT_EQ(mode->getCloseButton().getBounds(), juce::Rectangle<int>(10, 566, 100, 24));
    // The parameters end 10 pixels above "Close"; nothing reaches past the page or under another.
    EXPECT_EQ(mode->getViewport().getBounds(), juce::Rectangle<int>(10, 86, 880, 470));
    EXPECT_EQ(LayoutCheck::describe(LayoutCheck::findings(*mode)), juce::String());
    EXPECT_EQ(mode->getViewport().getViewedComponent(), &mode->getParameterEditor());
    EXPECT_EQ(mode->getCloseButton().getTooltip(), "Back to main screen");
}

TEST_F(ProcessorEditorMode, ProgramChooserShowsTheCurrentProgramAndChoosingOneRefreshesTheParameters)
{
    auto mode = open(fixture);
    auto* list = mode->getProgramList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(mode->getProgramLabel()->getText(), "Program");
    EXPECT_EQ(list->getText(), "Pluck"); // current program 3
    // Ids are one above program indices, so program 3 has id 4.
    EXPECT_EQ(list->comboBox->getSelectedId(), 4);
    const auto& sections = mode->getParameterEditor().getSections();
    ASSERT_GE(sections.size(), 2u);
    // The label sits 10 pixels right of the second section's left edge, on the Close row.
    EXPECT_EQ(mode->getProgramLabel()->getBounds(),
              juce::Rectangle<int>(sections[1]->getX() + 10, 566, 80, 24));

    list->setSelectedItemIndex(0, true);
    // Each choice must reach setCurrentProgram once; chosen holds the indices in order.
    EXPECT_EQ(fixture->chosen, std::vector<int>{0});
    list->setSelectedItemIndex(2, true);
    EXPECT_EQ(fixture->chosen, (std::vector<int>{0, 2}));
    writeSnapshot(snapshot(*mode));
}

TEST_F(ProcessorEditorMode, ProcessorWithoutProgramsOrDescriptionShowsNeither)
{
    fixture->programs.clear();
    fixture->description.clear();
    auto mode = open(fixture);
    EXPECT_EQ(mode->getProgramList(), nullptr);
    EXPECT_EQ(mode->getProgramLabel(), nullptr);
    EXPECT_EQ(mode->getDescription(), nullptr);
    // Without a description the viewport starts 10 below the title at 70 and ends 10 above Close,
    // 486 high.
    EXPECT_EQ(mode->getViewport().getBounds(), juce::Rectangle<int>(10, 70, 880, 566 - 10 - 70));
}

TEST_F(ProcessorEditorMode, HoldsTheProcessorUntilItGoesAndLogsItsClosing)
{
    // The fixture member already holds references, so the mode's hold is measured against this
    // count.
    const int before = fixture->getReferenceCount();
    {
        auto mode = open(fixture);
        EXPECT_GT(fixture->getReferenceCount(), before);
    }
    EXPECT_EQ(fixture->getReferenceCount(), before);
    // The mode has been destroyed at the end of the block above before its log line is looked for.
    EXPECT_TRUE(f.controller->getLogFile().loadFileAsString().contains("Close AudioProcessorEditor Mode"));
}

// Hosted plug-ins: the project's fixture instrument and Debian's Kars synthesiser.
VSTHostProcessor::Ptr hostedPlugin(const juce::String& file)
{
    // Returns null when the file holds no plug-in or instantiation fails, so the caller can skip
    // it; the first type found is created at 44.1 kHz with 512-sample blocks.
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], 44100.0, 512, error);
    return instance != nullptr ? VSTHostProcessor::create(instance.release(), true, true) : nullptr;
}

// Global, since an Xlib error handler is a plain function with no user data.
int xErrors = 0;
int countXError(Display*, XErrorEvent*)
{
    // Counting rather than aborting lets the loop finish and the total be checked once.
    ++xErrors;
    return 0;
}

class ProcessorEditorModeDisplay : public ProcessorEditorMode
{
protected:
    void SetUp() override
    {
        ProcessorEditorMode::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
    }
};

TEST_F(ProcessorEditorModeDisplay, OpensAndClosesAHostedPluginsEditor100Times)
{
    f.controller->getGlobalSettings().setValue("updatecheck", false);
    MainComponent main(f.controller.get(), PageList::standard());
    ShownOnScreen shown(main, 952, 690);
    pumpFor(100);
    // Baselines are taken after the first pumping, so later comparisons catch leaked pages or
    // windows.
    const int pageMode = main.getPageMode();
    const int children = main.getNumChildComponents();
    const int windows = juce::Desktop::getInstance().getNumComponents();
    // The previous handler is kept to be put back at the end.
    const auto previousHandler = XSetErrorHandler(countXError);
    xErrors = 0;

    int shownPlugins = 0;
    for (const auto& file :
         {juce::String(TN_VST_FIXTURE_DIR) + "/fx_synth.so", juce::String("/usr/lib/vst/Kars-vst.so")})
    {
        auto plugin = hostedPlugin(file);
        if (plugin == nullptr)
            continue; // Kars comes with dpf-plugins-vst, which may be missing
        ++shownPlugins;
        // Each round's mode must give its reference back once deleted.
        const int references = plugin->getReferenceCount();
        for (int i = 0; i < 100; ++i)
        {
            auto* mode = new AudioProcessorEditorMode2(&main, f.controller.get(), plugin.get());
            // The SafePointer turns null when the mode is deleted, which the close must bring
            // about within three seconds.
            juce::Component::SafePointer<juce::Component> alive(mode);
            main.showEditorMode(mode);
            ASSERT_EQ(main.getCurrentPage(), mode);
            // Only the first round of each plug-in is pumped and photographed, named after its
            // file.
            if (i == 0)
            {
                pumpFor(50);
                writeSnapshot(snapshot(main), "-" + juce::File(file).getFileNameWithoutExtension());
            }
            mode->getCloseButton().triggerClick();
            ASSERT_TRUE(pumpUntil([&] { return alive == nullptr; }, 3000)) << file << " round " << i;
            ASSERT_EQ(main.getPageMode(), pageMode);
        }
        EXPECT_EQ(plugin->getReferenceCount(), references) << file;
    }
    // At least one of the two plug-ins must have loaded, or the loop tested nothing.
    EXPECT_GE(shownPlugins, 1);
    // Pumping before the handler is restored still counts X errors raised late by the closed
    // editors.
    pumpFor(100);
    XSetErrorHandler(previousHandler);
    EXPECT_EQ(xErrors, 0);
    EXPECT_EQ(main.getNumChildComponents(), children);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windows);
}
} // namespace
