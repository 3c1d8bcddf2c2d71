// Builds the user interface's resource archive from our own sources:
//   - the drawings of assets/resources/svg, where <text> elements become outlines (font-family "bebas"
//     or "sergoe" for our two fonts, "symbols" for a music font; font-size is the font's full height),
//     so that no drawing depends on the fonts installed where it is shown;
//   - the two fonts, converted from free font files into JUCE's serialised custom-typeface format;
//   - the PNG images, drawn here;
//   - the two metronome clicks, synthesised here as 16-bit stereo 44100 Hz WAV files.
// The archive is reproducible: fixed entry times, entries in name order.
//
//   resource-archive <assets/resources folder> <output.zip>
//
// The font files come from Debian's fonts-bebas-neue, fonts-open-sans and fonts-freefont-ttf.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace
{
// The one time stamp that every entry gets, so two builds from the same inputs give identical
// bytes; juce::Time counts months from zero.
const juce::Time entryTime(2024, 0, 1, 0, 0);

// ---------------------------------------------------------------------------------------------------
// Fonts

juce::Typeface::Ptr loadFontFile(const juce::File& file)
{
    // Returns nullptr when the file cannot be read. Otherwise the typeface is built from the
    // file's bytes in memory, not from installed fonts.
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

// Latin-1 and the typographic marks that running text uses.
juce::MemoryBlock makeFont(juce::Typeface& source, const juce::String& name)
{
    juce::CustomTypeface custom;
    // The source's ascent carries over. The font is neither bold nor italic, and a space stands in
    // for any character it lacks.
    custom.setCharacteristics(name, source.getAscent(), false, false, ' ');
    // 95 characters from 32, so codes 32 to 126 (printable ASCII); the next call adds 160 to 255.
    custom.addGlyphsFromOtherTypeface(source, 32, 95);
    custom.addGlyphsFromOtherTypeface(source, 160, 96);
    for (juce::juce_wchar c :
         {0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2026, 0x20ac, 0x2122})
        custom.addGlyphsFromOtherTypeface(source, c, 1);

    // This serialised form is stored in the archive, and main reads it back to outline the
    // drawings' text.
    juce::MemoryOutputStream out;
    custom.writeToStream(out);
    return out.getMemoryBlock();
}

// ---------------------------------------------------------------------------------------------------
// Drawings

juce::String pathToSvg(const juce::Path& path)
{
    auto num = [](float v)
    {
        // Prints two decimals, then drops trailing zeros and a bare point, so 12.50 becomes 12.5
        // and 3.00 becomes 3.
        return juce::String(v, 2).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    };
    juce::String d;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        // Each path element becomes the SVG command with the same meaning, using absolute
        // coordinates and no separator between commands.
        switch (it.elementType)
        {
        case juce::Path::Iterator::startNewSubPath:
            d << "M" << num(it.x1) << " " << num(it.y1);
            break;
        case juce::Path::Iterator::lineTo:
            d << "L" << num(it.x1) << " " << num(it.y1);
            break;
        case juce::Path::Iterator::quadraticTo:
            d << "Q" << num(it.x1) << " " << num(it.y1) << " " << num(it.x2) << " " << num(it.y2);
            break;
        case juce::Path::Iterator::cubicTo:
            d << "C" << num(it.x1) << " " << num(it.y1) << " " << num(it.x2) << " " << num(it.y2) << " "
              << num(it.x3) << " " << num(it.y3);
            break;
        case juce::Path::Iterator::closePath:
            d << "Z";
            break;
        }
    }
    return d;
}

// Replaces every <text> element below element by a <path> of its outline, keeping its other attributes.
void outlineTexts(juce::XmlElement& element, const std::map<juce::String, juce::Typeface::Ptr>& fonts)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        // Taken before any replacement, because replaceChildElement removes and deletes child.
        auto* next = child->getNextElement();
        if (child->hasTagName("text"))
        {
            auto face = fonts.find(child->getStringAttribute("font-family"));
            // A missing or unknown font-family ends the whole program with exit code 1.
            if (face == fonts.end())
            {
                std::fprintf(stderr, "unknown font-family in <text>\n");
                std::exit(1);
            }
            juce::Font font(face->second);
            font.setHeight((float)child->getDoubleAttribute("font-size", 12.0));
            // The kerning factor is a proportion of the height, so letter-spacing is divided by
            // it: 2 at a size of 20 gives 0.1.
            font.setExtraKerningFactor((float)child->getDoubleAttribute("letter-spacing", 0.0) /
                                       font.getHeight());
            const auto text = child->getAllSubText().trim();
            auto x = (float)child->getDoubleAttribute("x");
            const auto y = (float)child->getDoubleAttribute("y");
            const auto anchor = child->getStringAttribute("text-anchor", "start");
            // The start shifts by this width. A 40-wide string at x 100 starts at 80 when anchored
            // middle and at 60 when anchored end.
            const float width = font.getStringWidthFloat(text);
            if (anchor == "middle")
                x -= width * 0.5f;
            else if (anchor == "end")
                x -= width;

            juce::GlyphArrangement glyphs;
            // y is used as the baseline of the line.
            glyphs.addLineOfText(font, text, x, y);
            juce::Path outline;
            glyphs.createPath(outline);
            // data-fit="x y w h": the outline is scaled to fit that box, centred (music glyphs, whose
            // extents vary from font to font).
            auto fit = juce::StringArray::fromTokens(child->getStringAttribute("data-fit"), " ", {});
            // Only exactly four tokens count; any other data-fit leaves the outline where the
            // glyphs put it.
            if (fit.size() == 4)
            {
                const juce::Rectangle<float> box(fit[0].getFloatValue(), fit[1].getFloatValue(),
                                                 fit[2].getFloatValue(), fit[3].getFloatValue());
                // Scales the outline's bounds to fit inside the box while keeping its proportions,
                // then centres it there.
                outline.applyTransform(juce::RectanglePlacement(juce::RectanglePlacement::centred)
                                           .getTransformToFit(outline.getBounds(), box));
            }

            auto* path = new juce::XmlElement("path");
            for (int i = 0; i < child->getNumAttributes(); ++i)
            {
                const auto attribute = child->getAttributeName(i);
                // Attributes that were used to make the outline are dropped; any others, such as
                // fill or transform, move to the path.
                if (!juce::StringArray{"x", "y", "font-family", "font-size", "text-anchor", "letter-spacing",
                                       "data-fit"}
                         .contains(attribute))
                    path->setAttribute(attribute, child->getAttributeValue(i));
            }
            path->setAttribute("d", pathToSvg(outline));
            element.replaceChildElement(child, path);
        }
        else
        {
            // Descends into groups and other containers, so nested text is outlined too.
            outlineTexts(*child, fonts);
        }
        child = next;
    }
}

juce::MemoryBlock makeDrawing(const juce::File& file,
                              const std::map<juce::String, juce::Typeface::Ptr>& fonts)
{
    auto xml = juce::XmlDocument::parse(file);
    // An SVG that does not parse stops the program with exit code 1.
    if (xml == nullptr)
    {
        std::fprintf(stderr, "%s does not parse\n", file.getFullPathName().toRawUTF8());
        std::exit(1);
    }
    outlineTexts(*xml, fonts);
    juce::MemoryOutputStream out;
    // Written headerless on one line to keep each entry compact.
    xml->writeTo(out, juce::XmlElement::TextFormat().withoutHeader().singleLine());
    return out.getMemoryBlock();
}

// ---------------------------------------------------------------------------------------------------
// Images

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// A round badge with a vertical gradient, a soft shadow and a white symbol.
juce::Image drawBadge(int size, juce::Colour top, juce::Colour bottom,
                      const std::function<void(juce::Graphics&, juce::Rectangle<float>)>& symbol)
{
    // Cleared to transparent, so only the disc and its shadow cover pixels.
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const auto s = (float)size;
    // At size 48 the disc sits at 2.88, 1.92 with a diameter of 42.24. Its shadow moves 1.44 down
    // and ends at 45.6, inside the image.
    auto disc = juce::Rectangle<float>(s * 0.06f, s * 0.04f, s * 0.88f, s * 0.88f);
    g.setColour(juce::Colours::black.withAlpha(0.18f));
    g.fillEllipse(disc.translated(0.0f, s * 0.03f));
    // The gradient spans the disc's own top and bottom, not the image's.
    g.setGradientFill(juce::ColourGradient(top, 0.0f, disc.getY(), bottom, 0.0f, disc.getBottom(), false));
    g.fillEllipse(disc);
    g.setColour(juce::Colours::white.withAlpha(0.25f));
    g.drawEllipse(disc.reduced(s * 0.02f), s * 0.02f);
    symbol(g, disc);
    return image;
}

void exclamation(juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour(juce::Colours::white);
    const auto w = r.getWidth();
    juce::Path bar;
    bar.addRoundedRectangle(r.getCentreX() - w * 0.06f, r.getY() + w * 0.2f, w * 0.12f, w * 0.4f, w * 0.05f);
    g.fillPath(bar);
    g.fillEllipse(r.getCentreX() - w * 0.075f, r.getY() + w * 0.66f, w * 0.15f, w * 0.15f);
}

// Built without drawBadge: a rounded triangle drawn in the same shadow-then-gradient order, with a
// dark bar and dot in place of a white symbol.
juce::Image drawWarning(int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const auto s = (float)size;
    juce::Path triangle;
    triangle.addTriangle(s * 0.5f, s * 0.08f, s * 0.96f, s * 0.88f, s * 0.04f, s * 0.88f);
    triangle = triangle.createPathWithRoundedCorners(s * 0.08f);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    // The same triangle moved down by 3% of the size and drawn first, so the fill above hides all
    // but its lower edge.
    g.fillPath(triangle, juce::AffineTransform::translation(0.0f, s * 0.03f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffc93c), 0.0f, s * 0.1f, juce::Colour(0xffef8a00),
                                           0.0f, s * 0.9f, false));
    g.fillPath(triangle);
    g.setColour(juce::Colour(0xff3a2a00));
    juce::Path bar;
    bar.addRoundedRectangle(s * 0.455f, s * 0.33f, s * 0.09f, s * 0.3f, s * 0.04f);
    g.fillPath(bar);
    g.fillEllipse(s * 0.445f, s * 0.68f, s * 0.11f, s * 0.11f);
    return image;
}

juce::Image drawInfo(int size)
{
    // The dot sits above the bar, the reverse of exclamation's layout.
    return drawBadge(size, juce::Colour(0xff4a90d9), juce::Colour(0xff2a64a8),
                     [](juce::Graphics& g, juce::Rectangle<float> r)
                     {
                         const auto w = r.getWidth();
                         g.setColour(juce::Colours::white);
                         g.fillEllipse(r.getCentreX() - w * 0.075f, r.getY() + w * 0.18f, w * 0.15f,
                                       w * 0.15f);
                         juce::Path bar;
                         bar.addRoundedRectangle(r.getCentreX() - w * 0.06f, r.getY() + w * 0.4f, w * 0.12f,
                                                 w * 0.42f, w * 0.05f);
                         g.fillPath(bar);
                     });
}

juce::Image drawAlert(int size)
{
    return drawBadge(size, juce::Colour(0xffe5534b), juce::Colour(0xffb42a25), exclamation);
}

// A small piano-roll: a keyboard strip on the left and note bars on a beat grid.
juce::Image drawPianoRoll(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    // 24 rows with keys in a 28-pixel strip; at a height of 128 each row is about 5.33 pixels.
    const int keys = 24, keyWidth = 28;
    const float rowHeight = (float)height / keys;
    // Marks which steps of an octave are black keys; row k uses step k % 12.
    const bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    g.fillAll(juce::Colour(0xff2b2b2b));
    for (int k = 0; k < keys; ++k)
    {
        // Rows count up from the bottom: at a height of 128, row 0 spans about 122.67 to 128.
        const float y = height - (k + 1) * rowHeight;
        const bool isBlack = black[k % 12];
        g.setColour(isBlack ? juce::Colour(0xff262626) : juce::Colour(0xff303030));
        g.fillRect(juce::Rectangle<float>((float)keyWidth, y, (float)(width - keyWidth), rowHeight));
        g.setColour(isBlack ? juce::Colour(0xff1e1e1e) : juce::Colour(0xffe8e8e8));
        // One pixel short on the right and half a pixel short below, which leaves the gaps between
        // keys.
        g.fillRect(juce::Rectangle<float>(0.0f, y, (float)keyWidth - 1.0f, rowHeight - 0.5f));
    }
    for (int beat = 0; beat <= 16; ++beat)
    {
        // Draws 17 lines, both edges included. At a width of 256 a beat is (256 - 28) / 16 = 14.25
        // pixels, and every fourth line is brighter.
        const float x = keyWidth + beat * (width - keyWidth) / 16.0f;
        g.setColour(juce::Colours::white.withAlpha(beat % 4 == 0 ? 0.16f : 0.06f));
        g.drawVerticalLine((int)x, 0.0f, (float)height);
    }
    // A rising phrase and a held chord, in note rows from the bottom.
    const int notes[][3] = {{0, 0, 2},  {4, 2, 2},  {7, 4, 2},   {12, 6, 3},  {11, 9, 1},
                            {9, 10, 2}, {7, 12, 4}, {16, 12, 4}, {19, 12, 4}, {4, 14, 2}};
    for (auto& n : notes)
    {
        // For {12, 6, 3} at 256 by 128: x is 28 + 6 × 14.25 = 113.5, w is 42.75 and y is 128 − 13
        // × 5.33 ≈ 58.67.
        const float x = keyWidth + n[1] * (width - keyWidth) / 16.0f;
        const float w = n[2] * (width - keyWidth) / 16.0f;
        const float y = height - (n[0] + 1) * rowHeight;
        // Inset by a pixel on every side, so neighbouring notes stay visibly apart.
        auto bar = juce::Rectangle<float>(x + 1.0f, y + 1.0f, w - 2.0f, rowHeight - 2.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd76a93), 0.0f, bar.getY(),
                                               juce::Colour(0xffa64165), 0.0f, bar.getBottom(), false));
        g.fillRoundedRectangle(bar, 2.0f);
        g.setColour(juce::Colour(0xff682941));
        g.drawRoundedRectangle(bar, 2.0f, 1.0f);
    }
    return image;
}

// A neutral backdrop: a soft vertical gradient with a faint diagonal brushing.
juce::Image drawBackground(int size)
{
    // Opaque and not cleared, since the gradient next covers every pixel.
    juce::Image image(juce::Image::RGB, size, size, false);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd6d6d6), 0.0f, 0.0f, juce::Colour(0xffbdbdbd),
                                           0.0f, (float)size, false));
    g.fillAll();
    // A fixed seed gives the same strokes on every run, so the PNG and the archive are
    // reproducible.
    juce::Random random(20240101);
    // Draws three strokes per pixel of side (768 at size 256), each 4 to 16 pixels long with a
    // slope of 0.35.
    for (int i = 0; i < size * 3; ++i)
    {
        const float x = random.nextFloat() * size, y = random.nextFloat() * size;
        const float length = 4.0f + random.nextFloat() * 12.0f;
        g.setColour((random.nextBool() ? juce::Colours::white : juce::Colours::black)
                        .withAlpha(0.025f + random.nextFloat() * 0.03f));
        g.drawLine(x, y, x + length, y + length * 0.35f, 1.0f);
    }
    return image;
}

// ---------------------------------------------------------------------------------------------------
// Metronome clicks

// A woodblock-like click: two damped partials over a very short noise transient.
juce::MemoryBlock makeClick(double pitch, float level)
{
    constexpr double rate = 44100.0;
    // 0.09 s, which is 3969 samples at this rate.
    const int length = (int)(0.09 * rate);
    juce::AudioBuffer<float> buffer(2, length);
    // A fixed seed makes the noise, and so the WAV, the same on every run.
    juce::Random random(7);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // The second partial, at 2.76 times the pitch, decays faster than the fundamental: 90
        // against 55 per second.
        const double body =
            std::sin(2.0 * juce::MathConstants<double>::pi * pitch * t) * std::exp(-t * 55.0) +
            0.45 * std::sin(2.0 * juce::MathConstants<double>::pi * pitch * 2.76 * t) * std::exp(-t * 90.0);
        // Noise of up to half amplitude that dies away within a few milliseconds.
        const double noise = (random.nextDouble() * 2.0 - 1.0) * std::exp(-t * 900.0) * 0.5;
        // A linear rise over 0.0008 s, about 35 samples, so the click does not start with a step.
        const double attack = juce::jmin(1.0, t / 0.0008);
        // Below 1 only in the final 441 samples, falling to 1/441 at the last one.
        const double fade = juce::jmin(1.0, (length - i) / (0.01 * rate));
        const float value = (float)((body + noise) * attack * fade);
        buffer.setSample(0, i, value);
        buffer.setSample(1, i, value);
    }
    // Normalises the peak to level, for example 0.9 for the first click. The floor avoids dividing
    // by zero for a silent buffer.
    buffer.applyGain(level / juce::jmax(1.0e-6f, buffer.getMagnitude(0, 0, length)));

    // Once the writer is created it owns this stream and deletes it when it is destroyed.
    auto* out = new juce::MemoryOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out, rate, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer(buffer, 0, length);
    writer->flush();
    // Copied after flush and before the writer is reset, because the reset also deletes out.
    auto block = out->getMemoryBlock();
    writer.reset();
    return block;
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2; later failures use 1.
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: resource-archive <assets/resources folder> <output.zip>\n");
        return 2;
    }
    // Keeps JUCE's GUI support, which the typeface and graphics calls use, initialised until main
    // returns.
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File source(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    const juce::File bebasFile("/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf");
    const juce::File sergoeFile("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
    const juce::File symbolsFile("/usr/share/fonts/truetype/freefont/FreeSerif.ttf");

    // std::map keeps names sorted, which gives the archive its order. A second write under one
    // name replaces the first.
    std::map<juce::String, juce::MemoryBlock> entries;

    std::map<juce::String, juce::Typeface::Ptr> fonts;
    // Each font is stored under its archive name and registered for drawings under its font-family
    // name.
    for (auto [name, entry, file] :
         {std::tuple{"bebas", "bebasneue.font", bebasFile}, std::tuple{"sergoe", "sergoe.font", sergoeFile}})
    {
        auto face = loadFontFile(file);
        if (face == nullptr)
        {
            std::fprintf(stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        entries[entry] = makeFont(*face, name);
        // Reading back the stored bytes means outlines use only the glyphs the archive holds. The
        // stream refers to the map's block rather than copying it.
        juce::MemoryInputStream serialised(entries[entry], false);
        fonts[name] = new juce::CustomTypeface(serialised);
    }
    // The symbols font is used as loaded and is never added to the archive.
    fonts["symbols"] = loadFontFile(symbolsFile);
    if (fonts["symbols"] == nullptr)
    {
        std::fprintf(stderr, "cannot read %s\n", symbolsFile.getFullPathName().toRawUTF8());
        return 1;
    }

    // Only files directly in the svg folder, not in its subfolders; each one's file name becomes
    // its entry name.
    for (auto& file : source.getChildFile("svg").findChildFiles(juce::File::findFiles, false, "*.svg"))
        entries[file.getFileName()] = makeDrawing(file, fonts);

    entries["Warning.png"] = encodePng(drawWarning(48));
    entries["Alert.png"] = encodePng(drawAlert(48));
    entries["Info.png"] = encodePng(drawInfo(48));
    entries["PianoRoll.png"] = encodePng(drawPianoRoll(256, 128));
    entries["bg.png"] = encodePng(drawBackground(256));

    entries["metronome1.wav"] = makeClick(1760.0, 0.9f);
    entries["metronome2.wav"] = makeClick(1320.0, 0.7f);

    juce::ZipFile::Builder builder;
    for (auto& [name, data] : entries)
    {
        // PNG data is already compressed, so it is stored at level 0; everything else is
        // compressed at level 9.
        const bool compressible = !name.endsWith(".png");
        // The stream keeps its own copy of the bytes, and the builder takes the stream.
        builder.addEntry(new juce::MemoryInputStream(data, true), compressible ? 9 : 0, name, entryTime);
    }
    output.getParentDirectory().createDirectory();
    // Writing goes to a temporary file that replaces the target only after a full write, so a
    // failed run leaves any earlier archive in place.
    juce::TemporaryFile temporary(output);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !builder.writeToStream(out, nullptr))
        {
            std::fprintf(stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    // This failure exits with 1 and prints nothing.
    if (!temporary.overwriteTargetFileWithTemporary())
        return 1;
    std::printf("%s: %d entries, %lld bytes\n", output.getFullPathName().toRawUTF8(), (int)entries.size(),
                (long long)output.getSize());
    return 0;
}
