/*
 * Tests ResourceArchive, which reads a zip of drawings, images, fonts and click sounds, either the
 * embedded one or a given block. It loads SVG drawings with their marker colours replaced by the
 * two theme colours it was built with. The helpers walk a loaded drawing's shape tree for its
 * fills, render a drawing onto a backdrop, and count pixels that pass a test. The tests check the
 * archive's exact entry names, recolouring and designed bounds, exact-name lookups, broken
 * entries, images, fonts and clicks. The last test writes a labelled contact sheet image of every
 * drawing in two themes.
 */
#include "app/resources/ResourceArchive.h"
#include "support/FixtureZip.h"
#include "support/GuiTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <set>

namespace
{
// These are the same ARGB values the product tests expect for kinds 10 and 20, the guitar and bass
// editions.
const juce::Colour guitarPrimary(0xff682941), guitarSecondary(0xffa64165);
const juce::Colour bassPrimary(0xff00467a), bassSecondary(0xff0095c4);

// Names are stored without extension. The archive must hold each with ".svg" appended, and the
// tests below load every one through loadSVG.
const std::set<juce::String> drawingNames = {"button_normal",
                                             "button_disabled",
                                             "button_green_normal",
                                             "downarrow_normal",
                                             "downarrow_down",
                                             "slider_thumb_normal",
                                             "slider_thumb_disabled",
                                             "leftarrow_normal",
                                             "leftarrow_down",
                                             "rightarrow_normal",
                                             "rightarrow_down",
                                             "header_background",
                                             "questionmarkbutton",
                                             "questionmarkbuttonover",
                                             "helparrow_up",
                                             "helparrow_down",
                                             "helparrow_left",
                                             "helparrow_right",
                                             "helpclose",
                                             "helpclose_over",
                                             "helpleft",
                                             "helpleft_over",
                                             "helpright",
                                             "helpright_over",
                                             "setup",
                                             "flow_standalone",
                                             "flow_standalone_daw",
                                             "flow_plugin",
                                             "flow_garageband",
                                             "qvlogo",
                                             "qvlogo3",
                                             "logo",
                                             "grumbell_logo2",
                                             "arcolet_logo",
                                             "skelvane_logo",
                                             "grumbell_logo1",
                                             "meter_background",
                                             "scrollbar_thumb",
                                             "questionmarkbuttondown",
                                             "clef",
                                             "bassclef",
                                             "sharp",
                                             "flat",
                                             "natural",
                                             "notehead",
                                             "notehead_half",
                                             "notehead_whole",
                                             "noteflag_8",
                                             "noteflag_16",
                                             "noteflag_32",
                                             "noteflag_64",
                                             "rest_1",
                                             "rest_4",
                                             "rest_8",
                                             "rest_16",
                                             "rest_32",
                                             "rest_64"};
// These are the PNG entries, loaded through loadImage by name without extension.
const std::set<juce::String> imageNames = {"Alert", "Info", "PianoRoll", "Warning", "bg"};

// The fill colours of a drawing's shapes, in drawing order.
std::vector<juce::Colour> fillsOf(juce::Drawable& drawing)
{
    std::vector<juce::Colour> fills;
    // The lambda is held in a std::function so it can call itself. It records a node before
    // visiting its children in order, which yields the shapes in drawing order.
    std::function<void(juce::Component&)> visit = [&](juce::Component& c)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*>(&c))
            fills.push_back(shape->getFill().colour);
        for (auto* child : c.getChildren())
            visit(*child);
    };
    visit(drawing);
    return fills;
}

juce::Image render(juce::Drawable& drawing, int width, int height, juce::Colour backdrop)
{
    // The image starts cleared to transparent and is then filled with the backdrop, so the
    // drawing's transparent parts show the backdrop colour.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    // Centred placement keeps the drawing's proportions and centres it inside the image.
    drawing.drawWithin(g, {0.0f, 0.0f, (float)width, (float)height}, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

int countPixels(const juce::Image& image, const std::function<bool(juce::Colour)>& test)
{
    int n = 0;
    // Every pixel is tested once, so a 200 by 40 image makes 8000 calls.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}
} // namespace

class ResourceArchiveTest : public GuiTest
{
};

TEST_F(ResourceArchiveTest, HoldsExactlyTheNamedEntriesAtTheRoot)
{
    // The false argument means the stream reads the embedded bytes in place instead of keeping its
    // own copy.
    juce::MemoryInputStream stream(ResourceArchive::getEmbeddedData(), ResourceArchive::getEmbeddedSize(),
                                   false);
    juce::ZipFile zip(stream);

    // Besides the drawings and images, the root holds the two fonts and the two click sounds, and
    // nothing more.
    std::set<juce::String> expected = {"bebasneue.font", "sergoe.font", "metronome1.wav", "metronome2.wav"};
    for (auto& name : drawingNames)
        expected.insert(name + ".svg");
    for (auto& name : imageNames)
        expected.insert(name + ".png");

    std::set<juce::String> found;
    // A set collapses duplicate names, so the count check after the set comparison is what catches
    // an entry stored twice.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        found.insert(zip.getEntry(i)->filename);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(zip.getNumEntries(), (int)expected.size()) << "no entry appears twice";
}

TEST_F(ResourceArchiveTest, EveryDrawingLoadsRecolouredAndKeepsItsDesignedFrame)
{
    ResourceArchive guitar(guitarPrimary, guitarSecondary), bass(bassPrimary, bassSecondary);
    for (auto& name : drawingNames)
    {
        SCOPED_TRACE(name);
        // The raw text supplies the width and height attributes that the loaded drawing's bounds
        // are compared with.
        auto text = guitar.openEntry(name + ".svg")->readEntireStreamAsString();
        auto xml = juce::XmlDocument::parse(text);
        ASSERT_NE(xml, nullptr);

        auto drawing = guitar.loadSVG(name);
        ASSERT_NE(drawing, nullptr);
        // Bounds equal to the designed frame, so that drawings line up wherever they are stretched.
        const auto frame = juce::Rectangle<float>(0.0f, 0.0f, (float)xml->getDoubleAttribute("width"),
                                                  (float)xml->getDoubleAttribute("height"));
        const auto bounds = drawing->getDrawableBounds();
        // Both corners must lie within 0.01 units of the frame from the file's attributes.
        EXPECT_TRUE(bounds.getTopLeft().getDistanceFrom(frame.getTopLeft()) < 0.01f &&
                    bounds.getBottomRight().getDistanceFrom(frame.getBottomRight()) < 0.01f)
            << bounds.toString() << " in place of " << frame.toString();

        // No marker colour survives, in either theme.
        for (auto* archive : {&guitar, &bass})
            for (auto colour : fillsOf(*archive->loadSVG(name)))
                EXPECT_TRUE(colour.withAlpha(1.0f) != juce::Colour(0xffffff00) &&
                            colour.withAlpha(1.0f) != juce::Colour(0xffff00ff));
    }
}

TEST_F(ResourceArchiveTest, ThemedDrawingsTakeEachEditionsColours)
{
    // The lit button is a gradient between the two theme colours: sample its middle row in two themes.
    for (auto [primary, secondary] :
         {std::pair{guitarPrimary, guitarSecondary}, std::pair{bassPrimary, bassSecondary}})
    {
        ResourceArchive archive(primary, secondary);
        // Rendering 60 by 30 onto white and sampling 30,15 reads the middle of the button. It must
        // be within closeColours' tolerance of 24 of the halfway mix of the two theme colours.
        auto image = render(*archive.loadSVG("button_normal"), 60, 30, juce::Colours::white);
        const auto middle = image.getPixelAt(30, 15);
        EXPECT_TRUE(closeColours(middle, primary.interpolatedWith(secondary, 0.5f), 24))
            << middle.toDisplayString(true).toStdString();
    }
}

TEST_F(ResourceArchiveTest, MarkersAreReplacedInEitherLetterCaseYellowFirst)
{
    // There are three 10-unit squares: upper-case yellow, lower-case yellow and mixed-case
    // magenta. This shows that letter case in the hex text does not stop the replacement.
    FixtureZip zip(
        {{"marks.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"10\">"
                       "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#FFFF00\"/>"
                       "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ffff00\"/>"
                       "<rect x=\"20\" y=\"0\" width=\"10\" height=\"10\" fill=\"#Ff00fF\"/></svg>"}});
    struct Case
    {
        juce::uint32 primary, secondary;
        std::vector<juce::uint32> fills;
    };
    const Case cases[] = {
        {0xff682941, 0xffa64165, {0xff682941, 0xff682941, 0xffa64165}},
        // The alpha channel of a theme colour never reaches a drawing.
        {0x40682941, 0x00a64165, {0xff682941, 0xff682941, 0xffa64165}},
        // A primary colour that is itself the magenta marker is replaced again by the secondary one.
        {0xffff00ff, 0xff123456, {0xff123456, 0xff123456, 0xff123456}},
    };
    // In the first case, both yellow squares become 0xff682941 and the magenta one becomes
    // 0xffa64165, read back as three fills in drawing order.
    for (auto& c : cases)
    {
        // This constructor reads the given zip block instead of the embedded archive.
        ResourceArchive archive(zip.data.getData(), zip.data.getSize(), juce::Colour(c.primary),
                                juce::Colour(c.secondary));
        auto drawing = archive.loadSVG("marks");
        ASSERT_NE(drawing, nullptr);
        auto fills = fillsOf(*drawing);
        ASSERT_EQ(fills.size(), c.fills.size());
        for (size_t i = 0; i < fills.size(); ++i)
            EXPECT_EQ(fills[i].getARGB(), c.fills[i]) << "shape " << i;
    }
}

TEST_F(ResourceArchiveTest, ColourTextsAreLowerCaseHexWithoutAlpha)
{
    // The alpha byte is dropped even when it is zero, as 0x00010203 gives "#010203", and hex
    // digits come out lower case.
    EXPECT_EQ(ResourceArchive::colourToHexString(juce::Colour(0xffff0080)), "#ff0080");
    EXPECT_EQ(ResourceArchive::colourToHexString(juce::Colour(0x00010203)), "#010203");
    EXPECT_EQ(ResourceArchive::colourToHexString(juce::Colour(0xff682941)), "#682941");
}

TEST_F(ResourceArchiveTest, LookupsNeedTheExactName)
{
    ResourceArchive archive(guitarPrimary, guitarSecondary);
    EXPECT_NE(archive.loadSVG("logo"), nullptr);
    EXPECT_EQ(archive.loadSVG("logo.svg"), nullptr) << "the extension is appended";
    EXPECT_EQ(archive.loadSVG("Logo"), nullptr);
    EXPECT_EQ(archive.loadSVG("missing"), nullptr);

    EXPECT_TRUE(archive.loadImage("Warning").isValid());
    EXPECT_FALSE(archive.loadImage("Warning.png").isValid());
    EXPECT_FALSE(archive.loadImage("warning").isValid());

    // Raw entries need the full file name with its extension and exact letter case; no extension
    // is appended here.
    EXPECT_NE(archive.openEntry("metronome1.wav"), nullptr);
    EXPECT_EQ(archive.openEntry("metronome1"), nullptr);
    EXPECT_EQ(archive.openEntry("Metronome1.wav"), nullptr);
    EXPECT_EQ(archive.openEntry("METRONOME1.WAV"), nullptr);
}

TEST_F(ResourceArchiveTest, BrokenEntriesGiveNothing)
{
    FixtureZip zip({{"broken.svg", "not a drawing"}, {"broken.png", "not an image"}});
    ResourceArchive archive(zip.data.getData(), zip.data.getSize(), guitarPrimary, guitarSecondary);
    // Unparsable contents give null and an invalid image rather than a partial result.
    EXPECT_EQ(archive.loadSVG("broken"), nullptr);
    EXPECT_FALSE(archive.loadImage("broken").isValid());
}

TEST_F(ResourceArchiveTest, EveryImageDecodes)
{
    ResourceArchive archive(guitarPrimary, guitarSecondary);
    for (auto& name : imageNames)
    {
        auto image = archive.loadImage(name);
        EXPECT_TRUE(image.isValid()) << name;
        // Besides decoding, each image must be at least 20 pixels wide.
        EXPECT_GE(image.getWidth(), 20) << name;
    }
}

TEST_F(ResourceArchiveTest, BothFontsLoadAndRenderText)
{
    ResourceArchive archive(guitarPrimary, guitarSecondary);
    for (auto* entry : {"bebasneue.font", "sergoe.font"})
    {
        SCOPED_TRACE(entry);
        auto stream = archive.openEntry(entry);
        ASSERT_NE(stream, nullptr);
        // The typeface is built from the font entry's serialised data read through the stream.
        juce::Typeface::Ptr face = new juce::CustomTypeface(*stream);
        juce::Font font(face);
        font.setHeight(24.0f);
        // At height 24, the twelve characters of the test text must span more than 60 units, which
        // requires real advance widths.
        EXPECT_GT(font.getStringWidthFloat("Tonverra 123"), 60.0f);

        juce::Image image(juce::Image::RGB, 200, 40, true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colours::white);
            g.setColour(juce::Colours::black);
            g.setFont(font);
            // The text mixes ASCII with non-ASCII characters given as UTF-8 escapes, so the font
            // must draw beyond plain letters.
            g.drawText(juce::String::fromUTF8("Tonverra \xc3\x84\xc3\xa9 \xe2\x80\x93 123"), 4, 4, 192, 32,
                       juce::Justification::centredLeft, false);
        }
        // More than 150 dark pixels out of the 8000 shows that text was actually drawn, not just
        // measured.
        EXPECT_GT(countPixels(image, [](juce::Colour c) { return c.getBrightness() < 0.5f; }), 150);
        // Each of 'A', 0xe9 and 0x2013 must map to exactly one glyph. offsets[1] is the end of
        // that first glyph, so it must exceed 0.1.
        for (juce::juce_wchar c : {(juce::juce_wchar)'A', (juce::juce_wchar)0xe9, (juce::juce_wchar)0x2013})
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            face->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
            ASSERT_EQ(glyphs.size(), 1);
            EXPECT_GT(offsets[1], 0.1f) << "character " << (int)c;
        }
    }
}

TEST_F(ResourceArchiveTest, BothClicksDecodeAsShortStereoSounds)
{
    ResourceArchive archive(guitarPrimary, guitarSecondary);
    juce::WavAudioFormat wav;
    float peaks[2] = {};
    // Gives the entry names metronome1.wav and metronome2.wav from i + 1.
    for (int i = 0; i < 2; ++i)
    {
        auto stream = archive.openEntry("metronome" + juce::String(i + 1) + ".wav");
        ASSERT_NE(stream, nullptr);
        // On success the reader owns the released stream, and the true argument deletes it if
        // opening fails. Either way the unique_ptr must let go of it first.
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->sampleRate, 44100.0);
        EXPECT_GT(reader->lengthInSamples, 1000);
        // The click must be shorter than a quarter second, which is 44100 / 4 = 11025 samples at
        // 44100 Hz.
        EXPECT_LT(reader->lengthInSamples, 44100 / 4);

        juce::AudioBuffer<float> sound(2, (int)reader->lengthInSamples);
        reader->read(&sound, 0, sound.getNumSamples(), 0, true, true);
        peaks[i] = sound.getMagnitude(0, sound.getNumSamples());
        // Only the last 32 samples are measured, and they must stay below 0.01.
        EXPECT_LT(sound.getMagnitude(sound.getNumSamples() - 32, 32), 0.01f) << "ends in silence";
    }
    // peaks[0] comes from metronome1.wav, which must be louder than metronome2.wav. The quieter
    // click must still peak above 0.3.
    EXPECT_GT(peaks[0], peaks[1]) << "the accent is the louder click";
    EXPECT_GT(peaks[1], 0.3f);
}

// Every drawing in the guitar and the bass edition's colours, each on the light section grey and on a dark
// backdrop, labelled: build/artefacts/resources-contact-sheet.png.
TEST_F(ResourceArchiveTest, WritesAContactSheet)
{
    const int columns = 6, cellWidth = 220, cellHeight = 104, pad = 6, labelHeight = 16, titleHeight = 34;
    // Rows round up. With 57 names, (57 + 5) / 6 = 10 rows, so each block is 34 + 10 * 104 = 1074
    // pixels tall and the sheet is 1320 by 2148.
    const int rows = ((int)drawingNames.size() + columns - 1) / columns;
    const int blockHeight = titleHeight + rows * cellHeight;
    juce::Image sheet(juce::Image::RGB, columns * cellWidth, 2 * blockHeight, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xffeeeeee));

    ResourceArchive guitar(guitarPrimary, guitarSecondary), bass(bassPrimary, bassSecondary);
    // The sergoe font from the guitar archive labels both blocks. Only the drawings differ between
    // themes.
    juce::Typeface::Ptr face = new juce::CustomTypeface(*guitar.openEntry("sergoe.font"));
    int block = 0;
    for (auto [archive, title] :
         {std::pair{&guitar, "Guitar edition colours"}, std::pair{&bass, "Bass edition colours"}})
    {
        // block++ makes the guitar block start at 0 and the bass block at 1074.
        const int top = block++ * blockHeight;
        g.setColour(juce::Colour(0xff333333));
        g.setFont(juce::Font(face).withHeight(22.0f));
        g.drawText(title, 10, top + 4, 600, titleHeight - 8, juce::Justification::centredLeft);
        int index = 0;
        for (auto& name : drawingNames)
        {
            // Cells fill row by row, so index 7 lands in column 1 of row 1. Each cell shrinks by 3
            // pixels on every side for spacing.
            const auto cell = juce::Rectangle<int>((index % columns) * cellWidth,
                                                   top + titleHeight + (index / columns) * cellHeight,
                                                   cellWidth, cellHeight)
                                  .reduced(pad / 2);
            ++index;
            auto area = cell.withTrimmedBottom(labelHeight);
            // The left half gets the light grey and the right half what remains, the dark
            // backdrop, with the label strip already trimmed off the bottom.
            auto light = area.removeFromLeft(area.getWidth() / 2), dark = area;
            g.setColour(juce::Colour(0xffc8c8c8));
            g.fillRect(light);
            g.setColour(juce::Colour(0xff333333));
            g.fillRect(dark);
            auto drawing = archive->loadSVG(name);
            for (auto r : {light, dark})
                drawing->drawWithin(g, r.reduced(pad).toFloat(), juce::RectanglePlacement::centred, 1.0f);
            g.setColour(juce::Colour(0xff333333));
            g.setFont(juce::Font(face).withHeight(13.0f));
            // The label uses the bottom 16 pixels of the cell, below both backdrops.
            g.drawText(name, cell.withTop(cell.getBottom() - labelHeight), juce::Justification::centred);
        }
    }
    auto file = artefactsFolder().getChildFile("resources-contact-sheet.png");
    // The file is deleted first because FileOutputStream writes after any existing contents
    // instead of replacing them.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(sheet, out));
}
