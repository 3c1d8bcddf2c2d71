// tn-recognise run as a process on generated guitar audio, with a temporary HOME: the MIDI file it writes
// plays its notes on a General MIDI synthesiser (fluidsynth), and it recognises with the program's
// recognition set-ups.

#include "recognition/GuitarAudioFixture.h"
#include "support/TestPaths.h"
#include "recognition/KnownTake.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
constexpr double rate = 44100.0;
const juce::File soundFont("/usr/share/sounds/sf2/FluidR3_GM.sf2");

struct Note
{
    double start, end;
    int note;
};

// Six plucked notes, each damped before the next.
const std::vector<Note> phrase{{0.3, 1.1, 45}, {1.4, 2.2, 52}, {2.5, 3.3, 57},
                               {3.6, 4.4, 50}, {4.7, 5.5, 55}, {5.8, 6.6, 48}};

class RecogniseTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tn-recognise-test-", "", false);
        home = folder.getChildFile("home");
        ASSERT_TRUE(home.createDirectory());

        std::vector<float> audio((size_t)(7.0 * rate), 0.0f);
        unsigned seed = 1;
        for (const Note& n : phrase)
            guitar_audio::addKarplusStrong(audio, rate, n.start, n.note, 0.3, n.end, seed++);
        juce::AudioBuffer<float> buffer(1, (int)audio.size());
        buffer.copyFrom(0, 0, audio.data(), (int)audio.size());
        writeWav(input(), buffer);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File input() const { return folder.getChildFile("guitar.wav"); }
    juce::File midi() const { return folder.getChildFile("guitar.mid"); }
    juce::File listing() const { return folder.getChildFile("guitar.txt"); }

    static void writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }

    // Runs a program to its end with HOME pointing at the test's home; answers its exit code, or -1 when
    // it could not start or had not ended after timeoutMs (it is then stopped).
    int run(juce::StringArray arguments, juce::String* output = nullptr, int timeoutMs = 60000)
    {
        arguments.insert(0, "HOME=" + home.getFullPathName());
        arguments.insert(0, "env");
        juce::ChildProcess child;
        if (!child.start(arguments))
            return -1;
        if (output != nullptr)
            *output = child.readAllProcessOutput();
        if (!child.waitForProcessToFinish(timeoutMs))
        {
            child.kill();
            return -1;
        }
        return (int)child.getExitCode();
    }

    int recognise(const juce::StringArray& options = {}, juce::String* output = nullptr)
    {
        juce::StringArray arguments{TN_RECOGNISE_EXECUTABLE, input().getFullPathName(),
                                    midi().getFullPathName(), listing().getFullPathName()};
        arguments.addArray(options);
        return run(arguments, output);
    }

    // The known take, repeated to the length.
    static void writeTake(const juce::File& file, double seconds)
    {
        const auto take = known_take::render(rate);
        juce::AudioBuffer<float> buffer(1, (int)(seconds * rate));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(0, i, take[(size_t)i % take.size()]);
        writeWav(file, buffer);
    }

    static juce::MidiMessageSequence readTrack(const juce::File& file)
    {
        juce::FileInputStream in(file);
        juce::MidiFile midiFile;
        EXPECT_TRUE(midiFile.readFrom(in));
        midiFile.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence all;
        for (int t = 0; t < midiFile.getNumTracks(); ++t)
            all.addSequence(*midiFile.getTrack(t), 0.0);
        all.sort();
        return all;
    }

    juce::File folder, home;
};

double rmsOf(const juce::AudioBuffer<float>& audio, double from, double to)
{
    const int a = juce::jlimit(0, audio.getNumSamples(), (int)(from * rate));
    const int b = juce::jlimit(0, audio.getNumSamples(), (int)(to * rate));
    return b > a ? audio.getRMSLevel(0, a, b - a) : 0.0;
}

TEST_F(RecogniseTool, TheWrittenFileSoundsEveryNoteOnAGeneralMidiSynthesiser)
{
    if (!juce::File("/usr/bin/fluidsynth").existsAsFile() || !soundFont.existsAsFile())
        GTEST_SKIP() << "needs fluidsynth and fluid-soundfont-gm (tools/setup.sh installs them)";

    ASSERT_EQ(recognise(), 0);
    const auto track = readTrack(midi());
    std::vector<double> onsets;
    for (const auto* event : track)
    {
        const auto& m = event->message;
        if (m.isNoteOn())
            onsets.push_back(m.getTimeStamp());
        // Nothing in the file may silence or reset a synthesiser.
        if (m.isController())
        {
            EXPECT_TRUE(m.getControllerNumber() < 120) << m.getDescription();
        }
    }
    ASSERT_GE(onsets.size(), phrase.size() - 1) << "the recogniser found too few of the notes";
    // The listing still tells the recogniser's loudness and brightness.
    EXPECT_TRUE(listing().loadFileAsString().contains("Controller 120"));

    const auto rendered = folder.getChildFile("rendered.wav");
    ASSERT_EQ(run({"fluidsynth", "-q", "-ni", "-g", "1", "-r", "44100", "-F", rendered.getFullPathName(),
                   soundFont.getFullPathName(), midi().getFullPathName()}),
              0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(rendered), true));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    // Every note sounds for the first tenth of a second after its start.
    for (double onset : onsets)
        EXPECT_GT(rmsOf(audio, onset + 0.02, onset + 0.12), 0.003) << "note at " << onset << " s";
}

TEST_F(RecogniseTool, RecognisesWithTheNamedSetUpAndWritesNothingIntoTheUsersFolder)
{
    juce::String said;
    ASSERT_EQ(recognise({}, &said), 0);
    EXPECT_TRUE(said.contains("\"Electric Guitar, Default\"")) << said;
    const auto byDefault = listing().loadFileAsString();
    ASSERT_EQ(recognise({"--preset", "Electric Guitar, Default"}), 0);
    EXPECT_EQ(listing().loadFileAsString(), byDefault);

    EXPECT_FALSE(home.getChildFile(".config").exists());

    // A set-up of the user's: sensitivity and every per-note value at 0.
    juce::StringArray tokens{"6", "3", "3", "0"};
    for (int note = 0; note < 128; ++note)
        tokens.add("0");
    for (int note = 0; note < 128; ++note)
        tokens.add("1");
    tokens.addArray({"10", "40"});
    const auto presets = home.getChildFile(".config/Quorvane/TNRecognitionPresets");
    ASSERT_TRUE(presets.createDirectory());
    ASSERT_TRUE(presets.getChildFile("My Guitar.tnsetup").replaceWithText(tokens.joinIntoString(";")));
    const auto before = presets.findChildFiles(juce::File::findFiles, true).size();
    ASSERT_EQ(recognise({"--preset", "My Guitar"}, &said), 0);
    EXPECT_TRUE(said.contains("\"My Guitar\"")) << said;
    EXPECT_NE(listing().loadFileAsString(), byDefault);
    EXPECT_EQ(presets.findChildFiles(juce::File::findFiles, true).size(), before);

    EXPECT_EQ(recognise({"--preset", "No Such Set-up"}, &said), 2);
    EXPECT_TRUE(said.contains("Electric Guitar, Bright Sound")) << said;
}
// The notes of the MIDI file tn-recognise wrote, with their times.
std::vector<known_take::TimedNote> notesOf(const juce::MidiMessageSequence& track)
{
    std::vector<known_take::TimedNote> notes;
    for (const auto* event : track)
        if (event->message.isNoteOnOrOff())
            notes.push_back(
                {event->message.getTimeStamp(), event->message.getNoteNumber(), event->message.isNoteOn()});
    return notes;
}

TEST_F(RecogniseTool, SameNotesInTheSameOrderAtEveryBlockSize)
{
    const auto takeFile = folder.getChildFile("take.wav");
    writeTake(takeFile, known_take::seconds);
    const auto recogniseTake = [&](int block)
    {
        return run({TN_RECOGNISE_EXECUTABLE, takeFile.getFullPathName(), midi().getFullPathName(),
                    listing().getFullPathName(), "--block", juce::String(block)});
    };

    ASSERT_EQ(recogniseTake(256), 0);
    const auto reference = notesOf(readTrack(midi()));
    EXPECT_GE(known_take::accuracyOf(reference).recall, 0.7);
    for (int block : {64, 512, 1024, 2048, 4096, 1000000})
    {
        SCOPED_TRACE(block);
        ASSERT_EQ(recogniseTake(block), 0);
        const auto found = notesOf(readTrack(midi()));
        // Each note at the sample that completed its frame, whatever the block.
        EXPECT_EQ(known_take::differenceOf(reference, found, 0.0005), "");
        EXPECT_GE(known_take::accuracyOf(found).recall, known_take::accuracyOf(reference).recall);
        EXPECT_GE(known_take::accuracyOf(found).precision, known_take::accuracyOf(reference).precision);
    }
}
// A take that stops during a strum: the file ends every note it starts, at the end of the audio at the
// latest, so a synthesiser or a DAW sees each note end.
TEST_F(RecogniseTool, NotesSoundingWhenTheTakeStopsEndWithIt)
{
    const auto take = folder.getChildFile("stopped.wav");
    writeTake(take, 3.5);
    ASSERT_EQ(run({TN_RECOGNISE_EXECUTABLE, take.getFullPathName(), midi().getFullPathName(),
                   listing().getFullPathName()}),
              0);
    std::map<std::pair<int, int>, int> sounding;
    int started = 0;
    for (const auto* event : readTrack(midi()))
    {
        const auto& m = event->message;
        EXPECT_LE(m.getTimeStamp(), 3.5);
        if (m.isNoteOnOrOff())
            sounding[{m.getChannel(), m.getNoteNumber()}] += m.isNoteOn() ? 1 : -1;
        started += m.isNoteOn();
    }
    EXPECT_GE(started, 4) << "the take has notes up to its strum";
    for (const auto& [key, count] : sounding)
        EXPECT_EQ(count, 0) << "note " << key.second << " on channel " << key.first;
    EXPECT_TRUE(listing()
                    .loadFileAsString()
                    .trimEnd()
                    .fromLastOccurrenceOf("\n", false, false)
                    .startsWith("3500.00\tNote off"));
}

// A take that stops while a note is bent: the file centres the bend at the end of the audio, as it ends
// the note, so that whatever plays the file next is not left bent.
TEST_F(RecogniseTool, ABendHeldWhenTheTakeStopsIsCentredWithIt)
{
    std::vector<float> audio((size_t)(1.5 * rate), 0.0f);
    guitar_audio::addPluck(audio, rate, 0.1, 57, 0.1, -1.0, 1.0, 0.4); // up a semitone, held to the end
    juce::AudioBuffer<float> buffer(1, (int)audio.size());
    buffer.copyFrom(0, 0, audio.data(), (int)audio.size());
    const auto take = folder.getChildFile("bent.wav");
    writeWav(take, buffer);
    ASSERT_EQ(run({TN_RECOGNISE_EXECUTABLE, take.getFullPathName(), midi().getFullPathName(),
                   listing().getFullPathName()}),
              0);

    std::map<int, std::vector<int>> wheels;
    for (const auto* event : readTrack(midi()))
        if (event->message.isPitchWheel())
            wheels[event->message.getChannel()].push_back(event->message.getPitchWheelValue());
    ASSERT_FALSE(wheels.empty()) << "the take is heard bent";
    for (const auto& [channel, values] : wheels)
    {
        SCOPED_TRACE(channel);
        EXPECT_GT(*std::max_element(values.begin(), values.end()), 8192 + 500);
        EXPECT_EQ(values.back(), 8192);
    }
    EXPECT_TRUE(listing()
                    .loadFileAsString()
                    .trimEnd()
                    .fromLastOccurrenceOf("\n", false, false)
                    .startsWith("1500.00\tPitch wheel 8192"));
}

// A five-minute song: the tool runs in time proportional to the audio, so it ends well within this
// generous bound, under a sanitizer too (a listing built by copying itself took most of an hour).
TEST_F(RecogniseTool, AFiveMinuteSongIsRecognisedAndListedWithoutHanging)
{
    const auto song = folder.getChildFile("song.wav");
    writeTake(song, 300.0);
    ASSERT_EQ(run({TN_RECOGNISE_EXECUTABLE, song.getFullPathName(), midi().getFullPathName(),
                   listing().getFullPathName()},
                  nullptr, 400000),
              0);
    const auto lines = juce::StringArray::fromLines(listing().loadFileAsString().trimEnd());
    EXPECT_GT(lines.size(), 50000);
    EXPECT_GT(lines[lines.size() - 1].upToFirstOccurrenceOf("\t", false, false).getDoubleValue(), 290000.0)
        << "the listing reaches the song's end";
}
} // namespace
