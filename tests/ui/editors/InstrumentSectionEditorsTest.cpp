/*
 * Checks that the instrument section's Show button opens the script editor page that matches the
 * hosted instrument's name, in any letter case, and opens no Lua editor when the instrument is not
 * showable. Each case installs an instrument in slot 0, clicks Show and reads the main window's
 * page mode back.
 */
#include "ui/main/MainUiFixture.h"

#include "hosting/VSTHost.h"
#include "instruments/Resynth.h"
#include "instruments/Synth.h"
#include "ui/editors/LucoderEditorMode.h"
#include "ui/editors/ResynthEditorMode.h"
#include "ui/sections/OutputSectionComponent.h"

namespace
{
// A built-in instrument of any name, silent.
class NamedInstrument : public Synth
{
public:
    explicit NamedInstrument(const juce::String& name) : Synth(name, "an instrument of the test") {}
    // Clears every block, so the instrument plays silence whatever notes arrive.
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, NoteState*) override
    {
        buffer.clear();
    }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
};

// The instrument section's "Show" opens the script editor mode that belongs to the hosted instrument.
class InstrumentSectionEditorsTest : public MainUiTest
{
protected:
    void SetUp() override
    {
        MainUiTest::SetUp();
        start();
        main = makeMain();
        section = std::make_unique<InstrumentOutputComponent>(main.get(), &controller());
    }
    void TearDown() override
    {
        // The section was made from main's pointer, so it is destroyed before main.
        section.reset();
        main.reset();
        MainUiTest::TearDown();
    }

    TNComponent* show(juce::AudioPluginInstance* instrument, bool showable)
    {
        controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(instrument, true, showable),
                                                      0);
        section->buttonClicked(section->showButton.get());
        // Only an editor page counts; any other page mode gives null.
        return main->getPageMode() == MainComponent::editorMode ? main->getCurrentPage() : nullptr;
    }

    std::unique_ptr<MainComponent> main;
    std::unique_ptr<InstrumentOutputComponent> section;
};

TEST_F(InstrumentSectionEditorsTest, ResynthOpensTheResynthesiserEditor)
{
    const auto script = fixture->home.quorvane().getChildFile("Resynth/Sines.lua");
    script.getParentDirectory().createDirectory();
    script.replaceWithText("-- sines\n");
    auto* mode = dynamic_cast<ResynthEditorMode*>(show(new Resynth(script), true));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(main->getEditorModeTab()->getButtonText(), "Resynth");
    // The Resynth mode starts a build from the hosted script, so the name label is read after the
    // build ends.
    EXPECT_TRUE(pumpUntil([mode] { return !mode->isBuilding(); }, 30000));
    EXPECT_EQ(mode->getNameLabel().getText(), "Sines") << "the script's name, as in the other editors";
}

TEST_F(InstrumentSectionEditorsTest, TheNameDecidesInAnyLetterCase)
{
    const struct
    {
        const char* name;
        bool showable;
        const char* expected; // the editor mode's name, or nothing
    } cases[] = {
        {"LUCODER", true, "Lucoder"},
        {"resynth", true, "Resynth"},
        {"Lucoder", false, nullptr},
    };
    for (const auto& c : cases)
    {
        auto* mode = show(new NamedInstrument(c.name), c.showable);
        if (c.expected == nullptr)
        {
            // A non-showable instrument must lead to no Lua editor mode, whatever page comes back.
            EXPECT_EQ(dynamic_cast<LuaEditorAbstractMode*>(mode), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(mode, nullptr) << c.name;
        EXPECT_EQ(mode->getName(), c.expected) << c.name;
        EXPECT_EQ(main->getEditorModeTab()->getButtonText(), c.expected) << c.name;
        // Returns to the essential page so the next case's Show starts from the same state.
        main->showPageMode(MainComponent::essentialMode);
    }
}
} // namespace
