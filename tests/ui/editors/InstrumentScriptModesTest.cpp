/*
 * Exercises the Resynth and Lucoder script editor modes against a running controller. Each mode
 * builds its instrument from a Lua script on a worker, so the tests pump messages until building
 * ends and then check what got installed. The Resynth cases check the hosted instrument, the
 * console's error text and the harmonic grid the mode draws from the controller's frame ring. The
 * Lucoder cases need a hosted SamplerSynth, whose sample bank the mode replaces. The last case
 * paints a SpectrumComponent on its own into an image and tests which pixels are lit.
 */
#include "ui/editors/EditorTestSupport.h"

#include "hosting/VSTHost.h"
#include "instruments/PadSampleBank.h"
#include "instruments/Resynth.h"
#include "instruments/SamplerSynth.h"
#include "ui/editors/LucoderEditorMode.h"
#include "ui/editors/ResynthEditorMode.h"
#include "ui/editors/SpectrumComponent.h"

namespace
{
// Calls Harmonic twice, at f and at 2 * f, after seeding Lua's random generator with a fixed value
// so every build runs the same way.
const char* const twoPartialPad = R"(
function OnGenerateSound(f)
  math.randomseed(3)
  Harmonic(f, 1, 5)
  Harmonic(2 * f, 0.25, 5)
end)";

class InstrumentScriptModesTest : public EditorTest
{
protected:
    // Instruments are built on a worker; the mode's timer installs them.
    template <typename Mode> static void waitForBuild(Mode& mode)
    {
        // pumpUntil runs the message loop until the mode reports no build in progress or the 30000
        // limit passes; a timeout only fails this expectation, so the test goes on with whatever
        // is installed.
        EXPECT_TRUE(pumpUntil([&mode] { return !mode.isBuilding(); }, 30000));
    }

    VSTHostProcessor::Ptr hostSampler()
    {
        // Installs a fresh SamplerSynth named Pads in slot 0 of the plugin host, so the Lucoder
        // mode finds a sampler to give its pads to.
        auto processor = SamplerSynth::createHostProcessor(new SamplerSynth("Pads"));
        controller().getPluginHost(true).setProcessor(processor, 0);
        return processor;
    }
    SamplerSynth* hostedSampler()
    {
        // Gives null when the hosted instance is not a SamplerSynth, since the cast is a
        // dynamic_cast.
        return dynamic_cast<SamplerSynth*>(controller().getHostedProcessor(true)->getPluginInstance());
    }
};

TEST_F(InstrumentScriptModesTest, ResynthApplyInstallsANewResynthesiserAsTheInstrument)
{
    write(userFolder("Resynth/Sines.lua"), "function OnStart(info) Print('ready') end");
    ResynthEditorMode mode(nullptr, controller(), controller().getHostedProcessor(true));
    waitForBuild(mode);
    EXPECT_EQ(mode.getName(), "Resynth");
    EXPECT_EQ(mode.getKeyboardPanel(), nullptr);

    auto* first = mode.getInstalledResynth();
    ASSERT_NE(first, nullptr);
    auto hosted = controller().getHostedProcessor(true);
    EXPECT_TRUE(hosted->isBuiltIn());
    EXPECT_TRUE(hosted->isShowable());
    EXPECT_EQ(hosted->getName().toLowerCase(), "resynth");
    // Prepared for the audio system as it is installed: the player's blocks never prepare it.
    EXPECT_EQ(first->getSampleRate(), (double)controller().getEngine()->getSampleRate());
    EXPECT_GT(first->getSampleRate(), 0.0);

    // A broken script still makes an instrument (it plays sines); its error reaches the console.
    mode.getDocument().replaceAllContent("function OnStart(info)\n  Print(\nend\n");
    mode.buttonClicked(&mode.getApplyButton());
    EXPECT_EQ(mode.getInstalledResynth(), first); // until the new one is built
    waitForBuild(mode);
    ASSERT_NE(mode.getInstalledResynth(), nullptr);
    EXPECT_NE(mode.getInstalledResynth(), first);
    // The console is filled from the timer, so the timer is called by hand before its text is
    // read. ':3:' is the line of the closing end, where Lua finds the call to Print still open.
    mode.timerCallback();
    EXPECT_THAT(mode.getConsole().getText().toStdString(), ::testing::HasSubstr(":3:"));
    // The mode shows no parameters of its own, and the name of the script it plays.
    EXPECT_EQ(mode.getInterfaceView(), nullptr);
    EXPECT_EQ(mode.getNameLabel().getText(), mode.getSelectedFile().getFileNameWithoutExtension());
}

TEST_F(InstrumentScriptModesTest, ResynthNewMakesTheStarterInItsOwnFolder)
{
    ResynthEditorMode mode(nullptr, controller(), nullptr);
    EXPECT_EQ(mode.getInstalledResynth(), nullptr); // no script yet: nothing was built
    mode.buttonClicked(&mode.getNewButton());
    waitForBuild(mode);
    // New writes the starter as My Notewright.lua inside the Resynth folder and builds an
    // instrument from it.
    EXPECT_TRUE(userFolder("Resynth/My Notewright.lua").existsAsFile());
    EXPECT_NE(mode.getInstalledResynth(), nullptr);
}

TEST_F(InstrumentScriptModesTest, HarmonicGridDrawsOneColumnPerFrameTwentyHertzPerRow)
{
    ResynthEditorMode mode(nullptr, controller(), nullptr);
    auto frameWith = [](std::initializer_list<std::pair<double, float>> harmonics)
    {
        NoteState frame;
        frame.addNote(1, 60, 100);
        for (auto [frequency, amplitude] : harmonics)
        {
            NoteHarmonic harmonic;
            harmonic.frequency = frequency;
            harmonic.amplitude = amplitude;
            frame.notes.back().harmonics.push_back(harmonic);
        }
        return frame;
    };
    // First frame, column 0: 1000 Hz at amplitude 0.02 is expected at row 50 (1000 / 20) in a
    // dimmer shade, and 7990 Hz at row 399. The -20 Hz partial leaves row 0 black.
    controller().getFrameRing().push(
        frameWith({{1000.0, 0.02f}, {7990.0, 1.0f}, {8000.0, 1.0f}, {-20.0, 1.0f}}));
    // Second frame, column 1: 30 Hz is expected at row 1. Like 7990 Hz at row 399, this fits a row
    // of frequency / 20 rounded down.
    controller().getFrameRing().push(frameWith({{30.0, 0.5f}}));
    mode.timerCallback();

    const auto& image = mode.getGrid().getImage();
    EXPECT_EQ(image.getPixelAt(0, 50), juce::Colour(0xffffa500).withBrightness(0.6f));
    EXPECT_EQ(image.getPixelAt(0, 399), juce::Colour(0xffffa500));
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0xff000000)); // cleared, nothing drawn
    EXPECT_EQ(image.getPixelAt(1, 1), juce::Colour(0xffffa500));
    EXPECT_EQ(image.getPixelAt(2, 1).getAlpha(), 0); // no frame yet

    // The column position wraps after 800 frames and the column is cleared first.
    for (int i = 2; i < HarmonicGrid::columns; ++i)
        controller().getFrameRing().push(frameWith({})), mode.timerCallback();
    // The loop filled columns 2 to columns - 1, so this frame lands in column 0 again. 200 Hz is
    // expected at row 10, and row 50 from the first frame is black again.
    controller().getFrameRing().push(frameWith({{200.0, 1.0f}}));
    mode.timerCallback();
    EXPECT_EQ(image.getPixelAt(0, 50), juce::Colour(0xff000000));
    EXPECT_EQ(image.getPixelAt(0, 10), juce::Colour(0xffffa500));
}

TEST_F(InstrumentScriptModesTest, LucoderApplyGivesTheSamplerOnePadPerNote)
{
    auto sampler = hostSampler();
    write(userFolder("Lucoder/Two Partials.lua"), twoPartialPad);
    LucoderEditorMode mode(nullptr, controller(), controller().getHostedProcessor(true));
    waitForBuild(mode);
    EXPECT_EQ(mode.getName(), "Lucoder");
    ASSERT_NE(mode.getKeyboardPanel(), nullptr);

    // The Lucoder build swaps the sampler's whole sample bank; 48 sounds means one pad per note
    // the bank covers.
    auto* bank = dynamic_cast<PadSampleBank*>(hostedSampler()->getSampleBank());
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->sounds.size(), 48);
    // The spectrum view shows note 87's table, scaled to a largest value of 1.
    ASSERT_NE(mode.getSpectrum(), nullptr);
    const auto& values = mode.getSpectrum()->getValues();
    ASSERT_EQ((int)values.size(), PadSampleBank::tableSize);
    EXPECT_FLOAT_EQ(*std::max_element(values.begin(), values.end()), 1.0f);

    // A script that adds no partial gives silent pads; "New" keeps what plays.
    mode.getDocument().replaceAllContent("function OnGenerateSound(f) end");
    mode.buttonClicked(&mode.getApplyButton());
    waitForBuild(mode);
    auto* silent = dynamic_cast<PadSampleBank*>(hostedSampler()->getSampleBank());
    // A new bank object is installed even though every pad in it is silent.
    ASSERT_NE(silent, bank);
    ASSERT_EQ(silent->sounds.size(), 48);
    for (auto* sound : silent->sounds)
        EXPECT_EQ(sound->getPeak(), 0.0f);
    mode.buttonClicked(&mode.getNewButton());
    // New neither rebuilds nor touches the sampler, and it leaves the mode with no selected file.
    EXPECT_EQ(hostedSampler()->getSampleBank(), silent);
    EXPECT_EQ(mode.getSelectedFile(), juce::File());
}

TEST_F(InstrumentScriptModesTest, LucoderWithoutASamplerInstallsNothing)
{
    write(userFolder("Lucoder/Two Partials.lua"), twoPartialPad);
    controller().getPluginHost(true).close();
    LucoderEditorMode mode(nullptr, controller(), nullptr);
    // With the plugin host closed there is no sampler, so the constructor starts no build and
    // makes no spectrum, yet the script found in the folder is still selected.
    EXPECT_FALSE(mode.isBuilding());
    EXPECT_EQ(mode.getSpectrum(), nullptr);
    EXPECT_EQ(mode.getSelectedFile(), userFolder("Lucoder/Two Partials.lua"));
}

TEST_F(InstrumentScriptModesTest, SpectrumBarsRiseWithTheLogarithmOfTheMagnitude)
{
    // Bins 0..3 of 4 over 100 px: e^-10 and below draw nothing, e^-5 half the height, 1 all of it.
    const float values[] = {1.0f, std::exp(-5.0f), 0.0f, -1.0f};
    // Four bins over 100 px give each bin 25 px: bin 0 starts at x 0, bin 1 at x 25, bin 2 at x 50
    // and bin 3 at x 75.
    SpectrumComponent spectrum(values, 4);
    spectrum.setSize(100, 100);
    const auto image = snapshot(spectrum, 1.0f, juce::Colours::white);
    auto lit = [&image](int x, int y)
    {
        return image.getPixelAt(x, y).getBrightness() > 0.05f;
    };
    EXPECT_TRUE(lit(0, 1));
    EXPECT_FALSE(lit(25, 40));
    EXPECT_TRUE(lit(25, 60));
    // The zero and negative bins (x 50 and x 75) draw nothing even on the bottom row. Black at
    // (60, 50), against a white snapshot background, shows the component fills its own background.
    EXPECT_FALSE(lit(50, 99));
    EXPECT_FALSE(lit(75, 99));
    EXPECT_EQ(image.getPixelAt(60, 50), juce::Colour(0xff000000));
}
} // namespace
