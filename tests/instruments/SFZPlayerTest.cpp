/*
 * Covers the SFZ instrument from text to sound. SFZTextReader parses opcodes into SFZZone regions
 * of an SFZSound, and the sound loads the sample files its regions name. SFZPlayer then chooses
 * regions and starts SFZVoice instances for incoming MIDI, while SFZAmpEnvelope shapes each
 * voice's level. Instrument packs inst.sfz and its samples into an in-memory zip, then parses
 * regions before loading samples, so tests see both the parse results and the loaded audio. Player
 * renders whole blocks with at most one MIDI event at sample 0, and ramp samples encode their read
 * position in their value so the output shows where playback is.
 */
#include "instruments/sfz/SFZPlayer.h"
#include "instruments/sfz/SFZSound.h"
#include "instruments/sfz/SFZTextReader.h"
#include "instruments/sfz/SFZVoice.h"

#include "SamplerFixtures.h"
#include "core/ZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace sampler_fixtures;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
constexpr double rate = 44100.0;
// Gain of each channel for a centred pan at unity, as the pan cases show: full left gives 1 and 0,
// and centre gives 0.7071 on both sides.
const float panCentre = std::sqrt(0.5f);

// A mono ramp: sample i holds (i + 1) / 4096, so the output tells where playback is.
juce::AudioBuffer<float> ramp(int length)
{
    juce::AudioBuffer<float> audio(1, length);
    // The ramp starts at 1/4096 rather than 0, so even position 0 is non-zero and a zero output
    // sample can only mean silence.
    for (int i = 0; i < length; ++i)
        audio.setSample(0, i, (float)(i + 1) / 4096.0f);
    return audio;
}

// A 32-bit float WAV file, with a loop in its sampler chunk when loopEnd > 0.
juce::MemoryBlock wav(const juce::AudioBuffer<float>& audio, double sampleRate = rate, int loopStart = 0,
                      int loopEnd = 0)
{
    juce::StringPairArray metadata;
    // These metadata keys make the WAV writer add a sampler chunk holding one loop from loopStart
    // to loopEnd.
    if (loopEnd > 0)
    {
        metadata.set("NumSampleLoops", "1");
        metadata.set("Loop0Start", juce::String(loopStart));
        metadata.set("Loop0End", juce::String(loopEnd));
    }
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(new juce::MemoryOutputStream(block, false), sampleRate,
                                               (unsigned)audio.getNumChannels(), 32, metadata, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    // The writer is destroyed before the block is returned, because the WAV header is only
    // completed when the writer closes.
    writer.reset();
    return block;
}

// An SFZ file "inst.sfz" with sample files beside it in a zip archive, read and loaded.
struct Instrument
{
    explicit Instrument(const juce::String& sfz, std::map<juce::String, juce::MemoryBlock> files = {})
    {
        // The files map is a copy, so adding the SFZ text here leaves the caller's map unchanged.
        files["inst.sfz"] = text(sfz);
        data = makeZip(files);
        // The stream reads data in place without copying, and the ZipFile does not own the stream.
        // The members are therefore declared in the order data, stream, root, sound, and are
        // destroyed in reverse, each after whatever reads from it.
        stream = std::make_unique<juce::MemoryInputStream>(data, false);
        root.reset(ZipArchive::createFromZipFile(new juce::ZipFile(stream.get(), false)));
        sound = new SFZSound(root->findChild("inst.sfz"));
        // Regions are read before samples load, because loading goes by the sample each region
        // names.
        sound->loadRegions();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        sound->loadSamples(formats);
    }

    const SFZZone& region(int i = 0) const { return sound->getRegion(i); }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> all;
        // Errors and unsupported opcodes become std::string so that gmock matchers can compare
        // them with string literals.
        for (const auto& e : sound->getErrors())
            all.push_back(e.toStdString());
        return all;
    }
    std::vector<std::string> unsupported() const
    {
        std::vector<std::string> all;
        for (const auto& e : sound->getUnsupportedOpcodes())
            all.push_back(e.toStdString());
        return all;
    }

    juce::MemoryBlock data;
    std::unique_ptr<juce::MemoryInputStream> stream;
    std::unique_ptr<ZipArchive> root;
    SFZSound::Ptr sound;
};

// A ramp sample "r.wav" of 1000 samples at 44.1 kHz; volume=1 makes a full-velocity note unity gain.
Instrument withRamp(const juce::String& sfz, int length = 1000)
{
    return Instrument(sfz, {{"r.wav", wav(ramp(length))}});
}

struct Player
{
    explicit Player(Instrument& instrument, int voices = 4)
    {
        for (int i = 0; i < voices; ++i)
            synth.addVoice(new SFZVoice());
        // The sound is the same reference-counted object the Instrument holds, and the synth runs
        // at the fixed 44.1 kHz used for the test samples.
        synth.addSound(instrument.sound.get());
        synth.setCurrentPlaybackSampleRate(rate);
    }

    juce::AudioBuffer<float> render(int samples, const juce::MidiMessage* message = nullptr)
    {
        juce::MidiBuffer midi;
        if (message != nullptr)
            midi.addEvent(*message, 0);
        juce::AudioBuffer<float> out(2, samples);
        // juce::AudioBuffer leaves new storage uninitialised, and clearing it makes silent samples
        // read as exact zeros.
        out.clear();
        synth.renderNextBlock(out, midi, 0, samples);
        return out;
    }
    juce::AudioBuffer<float> play(const juce::MidiMessage& message, int samples = 1)
    {
        return render(samples, &message);
    }

    SFZVoice& voice(int i) { return *static_cast<SFZVoice*>(synth.getVoice(i)); }
    int active()
    {
        int n = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.getVoice(i)->isVoiceActive() ? 1 : 0;
        return n;
    }
    // The voice playing the note, or null.
    SFZVoice* playing(int note)
    {
        // Returns the lowest-numbered voice that reports the note, so when two voices share a
        // note, the one found depends on voice order.
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (synth.getVoice(i)->getCurrentlyPlayingNote() == note)
                return &voice(i);
        return nullptr;
    }

    SFZPlayer synth;
};

juce::MidiMessage on(int note, int velocity = 127)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
}

juce::MidiMessage off(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}

// Where the ramp was read, from a left-channel output sample of a centred unity-gain voice.
double positionOf(float output)
{
    // Inverse of ramp after the centred pan gain: position 500 outputs 501 / 4096 * 0.7071, about
    // 0.0865, which maps back to 500.
    return output / panCentre * 4096.0 - 1.0;
}
} // namespace

TEST(SFZTextReader, OpcodeRules)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        std::function<void(const Instrument&)> check;
    };
    // Each case parses its own text beside the same two sample files. The first case shows the
    // prefixes reg, lo, hi, pitch and t selecting region, lokey, hikey, pitch_keycenter and
    // trigger, with c4 read as key 60.
    const Case cases[] = {
        {"tags and opcodes count by any beginning of their names", "<reg> lo=c4 hi=e4 pitch=d4 t=release",
         [](const Instrument& i)
         {
             ASSERT_EQ(i.sound->getNumRegions(), 1);
             EXPECT_EQ(i.region().lowKey, 60);
             EXPECT_EQ(i.region().highKey, 64);
             EXPECT_EQ(i.region().pitchKeyCenter, 62);
             EXPECT_EQ(i.region().trigger, SFZZone::release);
         }},
        {"note names: sharps, flats, either case, negative octaves",
         "<region> key=bb3 <region> key=Cb4 <region> key=a#3 <region> key=c-1 <region> key=G9 <region> "
         "key=61",
         [](const Instrument& i)
         {
             // With c4 as 60, bb3 and a#3 are 58, Cb4 is 59, c-1 is 0 and G9 is 127, while a plain
             // number is taken as it stands. key sets the low key, high key and pitch centre
             // together.
             const int expected[] = {58, 59, 58, 0, 127, 61};
             ASSERT_EQ(i.sound->getNumRegions(), 6);
             for (int r = 0; r < 6; ++r)
             {
                 EXPECT_EQ(i.region(r).lowKey, expected[r]) << r;
                 EXPECT_EQ(i.region(r).highKey, expected[r]) << r;
                 EXPECT_EQ(i.region(r).pitchKeyCenter, expected[r]) << r;
             }
         }},
        {"triggers",
         "<region> trigger=release <region> trigger=first <region> trigger=legato "
         "<region> trigger=attack <region> trigger=sometimes",
         [](const Instrument& i)
         {
             // An unrecognised trigger value such as sometimes falls back to attack.
             const int expected[] = {SFZZone::release, SFZZone::first, SFZZone::legato, SFZZone::attack,
                                     SFZZone::attack};
             for (int r = 0; r < 5; ++r)
                 EXPECT_EQ(i.region(r).trigger, expected[r]) << r;
         }},
        {"regions start from their group; a new group starts from the defaults",
         "<group> lovel=64 tune=5 group=2\n<region> hivel=100\n<region>\n<group> off_by=2\n<region>\n",
         [](const Instrument& i)
         {
             ASSERT_EQ(i.sound->getNumRegions(), 3);
             EXPECT_EQ(i.region(0).lowVelocity, 64);
             EXPECT_EQ(i.region(0).highVelocity, 100);
             // Region 1 inherits lovel from the group but not region 0's hivel, so its high
             // velocity is back at 127. The second group starts again from the defaults, which
             // clears tune and group.
             EXPECT_EQ(i.region(1).lowVelocity, 64);
             EXPECT_EQ(i.region(1).highVelocity, 127);
             EXPECT_EQ(i.region(1).tune, 5);
             EXPECT_EQ(i.region(1).group, 2);
             EXPECT_EQ(i.region(2).tune, 0);
             EXPECT_EQ(i.region(2).group, 0);
             EXPECT_EQ(i.region(2).offBy, 2);
         }},
        {"exclusive groups and fades", "<region> group=3 off_by=4 offset=10 end=99 loop_start=20 loop_end=30",
         [](const Instrument& i)
         {
             EXPECT_EQ(i.region().group, 3);
             EXPECT_EQ(i.region().offBy, 4);
             EXPECT_TRUE(i.region().offModeFast);
             EXPECT_EQ(i.region().offset, 10);
             EXPECT_EQ(i.region().end, 99);
             EXPECT_EQ(i.region().loopStart, 20);
             EXPECT_EQ(i.region().loopEnd, 30);
         }},
        {"loop modes; loop_sustain is not understood",
         "<region> loop_mode=one_shot <region> loop_mode=no_loop <region> loop_mode=loop_continuous "
         "<region> loop_mode=loop_sustain",
         [](const Instrument& i)
         {
             EXPECT_EQ(i.region(0).loopMode, SFZZone::oneShot);
             EXPECT_EQ(i.region(1).loopMode, SFZZone::noLoop);
             EXPECT_EQ(i.region(2).loopMode, SFZZone::loopContinuous);
             // The unrecognised loop_sustain value leaves the region's loop mode at sampleLoop.
             EXPECT_EQ(i.region(3).loopMode, SFZZone::sampleLoop);
             EXPECT_THAT(i.unsupported(), ElementsAre("loop_mode=loop_sustain"));
         }},
        {"envelope segments and their velocity tracking",
         "<region> ampeg_delay=0.1 ampeg_start=20 ampeg_attack=0.2 ampeg_hold=0.3 ampeg_decay=0.4 "
         "ampeg_sustain=50 ampeg_release=0.5 ampeg_vel2delay=1 ampeg_vel2attack=2 ampeg_vel2hold=3 "
         "ampeg_vel2decay=4 ampeg_vel2sustain=-5 ampeg_vel2release=6",
         [](const Instrument& i)
         {
             const auto& e = i.region().ampeg;
             const auto& v = i.region().ampegVelTrack;
             EXPECT_THAT(
                 std::vector<float>({e.delay, e.start, e.attack, e.hold, e.decay, e.sustain, e.release}),
                 ElementsAre(0.1f, 20.0f, 0.2f, 0.3f, 0.4f, 50.0f, 0.5f));
             // Velocity-tracking amounts are stored as given, negatives included; there is no
             // tracking entry for the start level.
             EXPECT_THAT(std::vector<float>({v.delay, v.attack, v.hold, v.decay, v.sustain, v.release}),
                         ElementsAre(1.0f, 2.0f, 3.0f, 4.0f, -5.0f, 6.0f));
         }},
        {"levels, pitch and bends",
         "<region>\ttranspose=-12 tune=-30 pitch_keytrack=50 bend_up=1200 "
         "bend_down=-100 volume=-6.5 pan=-25 amp_veltrack=0",
         [](const Instrument& i)
         {
             const auto& r = i.region();
             EXPECT_EQ(r.transpose, -12);
             EXPECT_EQ(r.tune, -30);
             EXPECT_EQ(r.pitchKeyTrack, 50);
             EXPECT_EQ(r.bendUp, 1200);
             EXPECT_EQ(r.bendDown, -100);
             EXPECT_FLOAT_EQ(r.volume, -6.5f);
             EXPECT_FLOAT_EQ(r.pan, -25.0f);
             EXPECT_FLOAT_EQ(r.ampVelTrack, 0.0f);
         }},
        {"comments, blank lines and CR LF",
         "// a comment <region>\r\n\r\n<region> / lokey=5\r\n  hikey=9 // x=1",
         [](const Instrument& i)
         {
             ASSERT_EQ(i.sound->getNumRegions(), 1);
             // lowKey stays 0, so lokey=5 after the lone slash is not applied, and none of the
             // comment text produces an error. The region named on the comment line is never
             // created.
             EXPECT_EQ(i.region().lowKey, 0);
             EXPECT_EQ(i.region().highKey, 9);
             EXPECT_TRUE(i.errors().empty());
         }},
        {"the control scope sets the folder of later samples and understands nothing else",
         "<control> default_path=sub\\ lokey=3\n<region> sample=deep\\r.wav",
         [](const Instrument& i)
         {
             ASSERT_NE(i.region().sample, nullptr);
             EXPECT_EQ(i.region().sample->node->getName(), "r.wav");
             EXPECT_EQ(i.region().sample->length, 1000);
             EXPECT_THAT(i.unsupported(), ElementsAre("lokey (in <control>)"));
         }},
        {"sample paths may hold blanks up to a later opcode; regions share a file",
         "<region> sample=my ramp.wav lokey=3\n<region> sample=my ramp.wav\t hikey=4\n<region> "
         "sample=none.wav",
         [](const Instrument& i)
         {
             ASSERT_EQ(i.sound->getNumRegions(), 3);
             ASSERT_NE(i.region(0).sample, nullptr);
             EXPECT_EQ(i.region(0).lowKey, 3);
             // Both regions point at one loaded sample object, and the path ran up to the next
             // opcode with its blank kept.
             EXPECT_EQ(i.region(1).sample, i.region(0).sample);
             EXPECT_EQ(i.region(1).highKey, 4);
             // A sample file that does not exist leaves the region's sample null without any
             // error, unlike an unreadable file, which the malformed-file cases report.
             EXPECT_EQ(i.region(2).sample, nullptr);
             EXPECT_TRUE(i.errors().empty());
         }},
        {"unknown opcodes are listed once", "<region> cutoff=100 <region> cutoff=200 fil_type=lpf_2p",
         [](const Instrument& i)
         {
             // cutoff appears twice yet is listed once, in the order the opcodes were first met.
             EXPECT_THAT(i.unsupported(), ElementsAre("cutoff", "fil_type"));
         }},
    };

    // Encoded once and copied into each case's archive under both names.
    const auto rampWav = wav(ramp(1000));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instrument instrument(c.sfz, {{"sub/deep/r.wav", rampWav}, {"my ramp.wav", rampWav}});
        c.check(instrument);
    }
}

TEST(SFZTextReader, MalformedFilesReportTheirLines)
{
    struct Case
    {
        const char* sfz;
        std::vector<std::string> errors;
    };
    // Line numbers count from 1 and follow both LF and CR LF. Reading continues after an error, so
    // the last case collects three. Sample and file read failures carry no line number.
    const Case cases[] = {
        {"lokey=3", {"Setting a parameter outside a region or group (line 1)."}},
        {"\n\nsample=r.wav", {"Adding sample outside a group or region (line 3)."}},
        {"<region\nlokey=3",
         {"Unterminated tag (line 1).", "Setting a parameter outside a region or group (line 2)."}},
        {"<region>", {"Unterminated tag (line 1)."}}, // a ">" that ends the text
        {"<region>\n<regions>\n", {"Illegal tag (line 2)."}},
        {"<region> lokey\n", {"Malformed parameter (line 1)."}},
        {"<region>\r\nlokey =3\r\n", {"Malformed parameter (line 2)."}},
        {"<region> sample= \n", {"Empty sample path (line 1)."}},
        {"<group> default_path=x/\n", {"\"default_path\" outside of <control> tag (line 1)."}},
        {"<region> sample=bad.wav\n", {"Couldn't load sample \"bad.wav\""}},
        {"", {"Couldn't read \"inst.sfz\""}},
        {"a\n<x>\n<region> lokey=1 hivel\n",
         {"Malformed parameter (line 1).", "Illegal tag (line 2).", "Malformed parameter (line 3)."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sfz);
        Instrument instrument(c.sfz, {{"bad.wav", text("RIFF, but no wave")}});
        EXPECT_THAT(instrument.errors(), ElementsAreArray(c.errors));
    }
}

TEST(SFZTextReader, BinaryNoiseEndsAndRecordsWhatItCan)
{
    const char alphabet[] = "<>=/ \t\r\nregion sample lokey 0a#b\x80\xff";
    juce::Random random(42);
    for (int round = 0; round < 200; ++round)
    {
        std::string bytes((size_t)random.nextInt(400), '\0');
        for (auto& b : bytes)
            b = alphabet[random.nextInt((int)sizeof(alphabet) - 1)];
        SFZSound sound(nullptr);
        // The reader works on the raw bytes with no file behind the sound, and every error it
        // records must carry a line number. Finishing all 200 seeded rounds is itself part of the
        // check.
        SFZTextReader(sound).read(bytes.data(), bytes.size());
        for (const auto& e : sound.getErrors())
            ASSERT_TRUE(e.contains("(line ")) << e;
    }
}

TEST(SFZPlayer, PitchRatioFollowsKeyTuneAndWheel)
{
    struct Case
    {
        const char* opcodes;
        int note, wheel;
        double semitones; // above the sample's own pitch
    };
    // The expected ratio is 0.5 * 2^(semitones / 12). A key 12 above the centre doubles it to 1.0,
    // pitch_keytrack=50 halves the key distance to 6 semitones, and tune=100 cents is 1 semitone.
    // The wheel's extremes reach the default 2 semitones, or bend_up and bend_down given in cents.
    const Case cases[] = {
        {"pitch_keycenter=60", 60, 8192, 0.0},
        {"pitch_keycenter=60", 72, 8192, 12.0},
        {"key=c4 tune=100", 60, 8192, 1.0},
        {"pitch_keycenter=60 transpose=-12", 60, 8192, -12.0},
        {"pitch_keycenter=60 pitch_keytrack=0", 48, 8192, 0.0},
        {"pitch_keycenter=60 pitch_keytrack=50", 72, 8192, 6.0},
        {"pitch_keycenter=60", 60, 16383, 2.0},
        {"pitch_keycenter=60", 60, 0, -2.0},
        {"pitch_keycenter=60 bend_up=1200 bend_down=-50", 60, 16383, 12.0},
        {"pitch_keycenter=60 bend_up=1200 bend_down=-50", 60, 0, -0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.opcodes) + " note " + juce::String(c.note) + " wheel " +
                     juce::String(c.wheel));
        // A 22.05 kHz sample on a 44.1 kHz voice plays at half speed when unshifted.
        Instrument instrument(juce::String("<region> sample=h.wav ") + c.opcodes,
                              {{"h.wav", wav(ramp(1000), 22050.0)}});
        Player player(instrument);
        // The wheel is sent in its own block before the note, so the bend is already set when the
        // note starts.
        player.play(juce::MidiMessage::pitchWheel(1, c.wheel));
        player.play(on(c.note));
        ASSERT_NE(player.playing(c.note), nullptr);
        EXPECT_NEAR(player.playing(c.note)->getPitchRatio(), 0.5 * std::pow(2.0, c.semitones / 12.0), 1e-9);
    }
}

TEST(SFZPlayer, KeyCentreAtFullVelocityPlaysTheSampleAsRecorded)
{
    auto instrument = withRamp("<region> sample=r.wav volume=1");
    Player player(instrument);
    const auto out = player.play(on(60), 1000);
    for (const int i : {0, 1, 500, 999})
    {
        // Each output sample maps back to its own index, so playback starts at sample 0 and
        // advances one sample per output at the key centre.
        EXPECT_NEAR(positionOf(out.getSample(0, i)), i, 1e-3) << i;
        EXPECT_FLOAT_EQ(out.getSample(1, i), out.getSample(0, i));
    }
    player.render(1);
    EXPECT_EQ(player.active(), 0) << "the note ends with its sample";
}

TEST(SFZPlayer, VelocityVolumeAndPanSetTheGains)
{
    struct Case
    {
        const char* opcodes;
        int velocity;
        float left, right;
    };
    const float half = std::pow(10.0f, -6.0206f / 20.0f);
    // half is 10^(-6.0206/20) = 0.5, reached with volume=-5.0206 because volume=1 is unity gain.
    // Velocity 64 gives (64/127)^2 = 0.254 unless amp_veltrack=0 removes the velocity term.
    // volume=-200 leaves no audible output.
    const Case cases[] = {
        {"volume=1", 127, panCentre, panCentre},
        {"volume=1 pan=-100", 127, 1.0f, 0.0f},
        {"volume=1 pan=100", 127, 0.0f, 1.0f},
        {"volume=-5.0206", 127, half * panCentre, half * panCentre},
        {"volume=1", 64, 0.25396f * panCentre, 0.25396f * panCentre}, // (64 / 127)^2
        {"volume=1 amp_veltrack=0", 64, panCentre, panCentre},
        {"volume=-200", 127, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        auto instrument = Instrument(juce::String("<region> sample=one.wav ") + c.opcodes,
                                     {{"one.wav", wav(constant(1, 100, 1.0f, 1.0f))}});
        Player player(instrument);
        const auto out = player.play(on(60, c.velocity), 10);
        // Sample 5 sits inside the constant 1.0 input, so each channel reads the combined gain
        // directly.
        EXPECT_NEAR(out.getSample(0, 5), c.left, 1e-4);
        EXPECT_NEAR(out.getSample(1, 5), c.right, 1e-4);
    }
}

TEST(SFZPlayer, OffsetsEndsAndLoopsStayInsideTheSample)
{
    struct Case
    {
        const char* opcodes;
        std::vector<int> positions; // read at output samples 0, 1, 2, ...
        int samplesUntilEnd;        // -1: still playing after 5000 samples
    };
    // Positions come from the ramp's values, and samplesUntilEnd counts outputs up to the first
    // exact zero. offset=100 leaves 900 samples, and end=49 plays 50. offset=-50 starts at 0,
    // offset=5000 plays nothing, and end=5000 stops at the sample's 1000. A loop that reaches past
    // the sample or starts before it is not used, and no_loop ignores loop points.
    const Case cases[] = {
        {"offset=100", {100, 101}, 900},
        {"offset=-50", {0, 1}, 1000},
        {"offset=5000", {}, 0},
        {"end=49", {0, 1}, 50},
        {"end=5000", {0, 1}, 1000},
        {"loop_mode=loop_continuous loop_start=10 loop_end=12", {0, 1}, -1},
        {"loop_mode=loop_continuous loop_start=990 loop_end=1200", {0}, 1000}, // loop past the end: no loop
        {"loop_mode=loop_continuous loop_start=-5 loop_end=12", {0}, 1000},
        {"loop_mode=no_loop loop_start=10 loop_end=12", {0}, 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        auto instrument = withRamp(juce::String("<region> sample=r.wav volume=1 ") + c.opcodes);
        Player player(instrument);
        const auto out = player.play(on(60), 5000);
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_NEAR(positionOf(out.getSample(0, (int)i)), c.positions[i], 1e-3) << i;
        int end = 0;
        while (end < 5000 && out.getSample(0, end) != 0.0f)
            ++end;
        // -1 stands for a voice still sounding, whose output never reaches zero within the 5000
        // samples.
        EXPECT_EQ(c.samplesUntilEnd < 0 ? 5000 : c.samplesUntilEnd, end);
        EXPECT_EQ(player.active(), c.samplesUntilEnd < 0 ? 1 : 0);
    }

    // A looping voice cycles through loop start to loop end, both included.
    auto looped =
        withRamp("<region> sample=r.wav volume=1 loop_mode=loop_continuous loop_start=10 loop_end=12");
    Player player(looped);
    const auto out = player.play(on(60), 20);
    std::vector<int> positions;
    for (int i = 8; i < 20; ++i)
        positions.push_back(juce::roundToInt(positionOf(out.getSample(0, i))));
    // The loop from 10 to 12 is three samples long: output 12 reads 12, and output 13 jumps back
    // to 10.
    EXPECT_THAT(positions, ElementsAre(8, 9, 10, 11, 12, 10, 11, 12, 10, 11, 12, 10));
    // Wraps happen at outputs 13, 16 and 19 within the 20 rendered, giving three.
    EXPECT_EQ(player.voice(0).getLoopCount(), 3);
}

TEST(SFZPlayer, SampleLoopFromTheFileAndOneShots)
{
    // Mode 0 takes the file's own loop.
    Instrument own("<region> sample=l.wav", {{"l.wav", wav(ramp(1000), rate, 100, 199)}});
    Player ownPlayer(own);
    ownPlayer.play(on(60), 3000);
    EXPECT_EQ(ownPlayer.active(), 1);
    // With the file's loop at 100 to 199, about 28 wraps fit in 3000 samples, and the voice keeps
    // sounding.
    EXPECT_GT(ownPlayer.voice(0).getLoopCount(), 20);

    // A one-shot ignores its note-off and plays to the end of its sample.
    auto shot = withRamp("<region> sample=r.wav loop_mode=one_shot");
    Player shotPlayer(shot);
    shotPlayer.play(on(60), 100);
    shotPlayer.play(off(60), 100);
    EXPECT_EQ(shotPlayer.voice(0).getEnvelope().getSegment(), SFZAmpEnvelope::sustainSegment);
    // 100 + 100 + 801 is 1001 samples, one past the 1000-sample ramp, so the one-shot has ended by
    // itself.
    shotPlayer.render(801);
    EXPECT_EQ(shotPlayer.active(), 0);
}

TEST(SFZPlayer, StrikingASoundingNoteAgainFadesTheOldVoice)
{
    for (const bool oneShot : {false, true})
    {
        SCOPED_TRACE(oneShot);
        auto instrument =
            Instrument(juce::String("<region> sample=long.wav ") + (oneShot ? "loop_mode=one_shot" : ""),
                       {{"long.wav", wav(constant(1, 44100, 0.5f, 0.5f))}});
        Player player(instrument);
        player.play(on(60), 100);
        SFZVoice* first = player.playing(60);
        // Striking note 60 again starts a second voice. The first voice goes into release unless
        // it is a one-shot, which keeps sustaining.
        player.play(on(60), 1);
        EXPECT_EQ(player.active(), 2);
        EXPECT_EQ(first->getEnvelope().getSegment(),
                  oneShot ? SFZAmpEnvelope::sustainSegment : SFZAmpEnvelope::releaseSegment);
        // The 1-sample retrigger block plus these 440 samples make 441, which is 10 ms at 44.1 kHz
        // and matches the 10 ms that SegmentsInOrder gives a release of no length. By then the
        // released voice is gone, while both one-shots still play their 44100-sample file.
        player.render(440); // 10 ms at 44.1 kHz
        EXPECT_EQ(player.active(), oneShot ? 2 : 1);
    }
}

TEST(SFZPlayer, ExclusiveGroupSwitchesOffItsVoices)
{
    // A 40000-sample ramp keeps every voice sounding through the test, so only the exclusive group
    // can stop one. Key 62 has off_by=1 and is stopped by the group=1 region on key 60, while key
    // 64's off_by=2 matches no group.
    auto instrument = withRamp("<region> sample=r.wav key=60 group=1\n"
                               "<region> sample=r.wav key=62 off_by=1\n"
                               "<region> sample=r.wav key=64 off_by=2",
                               40000);
    Player player(instrument);
    player.play(on(62), 10);
    player.play(on(64), 10);
    SFZVoice* hat = player.playing(62);
    player.play(on(60), 1);
    EXPECT_EQ(hat->getEnvelope().getSegment(), SFZAmpEnvelope::releaseSegment);
    // These 440 samples, after the 1-sample block, complete the 10 ms release of the stopped
    // voice.
    player.render(440);
    EXPECT_EQ(player.playing(62), nullptr);
    EXPECT_NE(player.playing(64), nullptr);
    EXPECT_NE(player.playing(60), nullptr);
}

TEST(SFZPlayer, FirstLegatoAndReleaseTriggers)
{
    auto instrument = withRamp("<region> sample=r.wav lokey=60 hikey=62 trigger=first\n"
                               "<region> sample=r.wav lokey=60 hikey=62 trigger=legato\n"
                               "<region> sample=r.wav lokey=60 hikey=62 lovel=100 trigger=release volume=-3",
                               40000);
    const SFZZone* first = &instrument.region(0);
    const SFZZone* legato = &instrument.region(1);
    const SFZZone* release = &instrument.region(2);
    Player player(instrument);

    // Note 60, struck with nothing held, takes the first region. Note 61, struck while 60 is held,
    // takes the legato region, and the player remembers each note-on velocity.
    player.play(on(60, 110), 10);
    ASSERT_EQ(player.active(), 1);
    EXPECT_EQ(player.playing(60)->getRegion(), first);

    player.play(on(61, 90), 10);
    ASSERT_NE(player.playing(61), nullptr);
    EXPECT_EQ(player.playing(61)->getRegion(), legato);
    EXPECT_EQ(player.synth.getNoteVelocity(61), 90);
    EXPECT_EQ(player.active(), 2);

    // Note 61 was struck below the release region's velocities; note 60 inside them.
    player.play(off(61), 10);
    // Velocity 90 is below the release region's lovel=100, so releasing 61 starts no release voice
    // and only fades the legato one.
    EXPECT_EQ(player.active(), 2) << "only the released legato voice is fading";
    // A full second outlasts the 40000-sample ramp, so the held note 60 has ended by itself before
    // its note-off arrives.
    player.render(44100);
    player.play(off(60), 1);
    SFZVoice* released = player.playing(60);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->getRegion(), release);
    // The release voice was chosen by the note-on velocity of 110, which lies inside lovel=100.
    EXPECT_EQ(player.synth.getNoteVelocity(60), 110);
}

TEST(SFZAmpEnvelope, SegmentsInOrder)
{
    struct Case
    {
        const char* name;
        SFZEnvelopeParameters settings, tracking;
        float velocity;
        std::vector<std::pair<int, float>> levels; // (sample, level)
        int releaseAt;                             // sample at which the note is released
        int doneAt;
    };
    // Zero tracking, so in the cases that use it, velocity changes nothing.
    const SFZEnvelopeParameters none{0, 0, 0, 0, 0, 0, 0};
    // At 1000 Hz one second is 1000 samples.
    const Case cases[] = {
        {"all six stages",
         {0.005f, 20.0f, 0.010f, 0.005f, 0.010f, 50.0f, 0.020f},
         none,
         0.0f,
         {{0, 0.0f},
          {4, 0.0f},
          {5, 0.2f},
          {10, 0.6f},
          {15, 1.0f},
          {19, 1.0f},
          {20, 1.0f},
          {25, 0.75f},
          {30, 0.5f},
          {500, 0.5f},
          {510, 0.25f}},
         500,
         520},
        {"stages of no length are skipped; a release of no length takes 10 ms",
         {},
         none,
         0.0f,
         {{0, 1.0f}, {100, 1.0f}, {105, 0.5f}},
         100,
         110},
        {"no sustain goes straight to the release",
         {0, 0, 0, 0, 0.010f, 0.0f, 0.0f},
         none,
         0.0f,
         {{0, 1.0f}, {5, 0.5f}, {10, 0.0f}},
         -1,
         20},
        {"velocity lengthens the attack and limits the sustain",
         {0, 0, 0.010f, 0, 0, 50.0f, 0.002f},
         {0, 0, 0.010f, 0, 0, 200.0f, 0},
         1.0f,
         {{0, 0.0f}, {10, 0.5f}, {20, 1.0f}, {100, 1.0f}, {101, 0.5f}},
         100,
         102},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SFZAmpEnvelope envelope;
        // At 1000 Hz, the first case holds 0 for the 5 delay samples, jumps to the 20% start level
        // of 0.2 at sample 5, and rises linearly over the 10-sample attack to 1.0 at 15, passing
        // 0.6 at 10. It then holds for 5 samples, decays over 10 samples to 50% by 30, and after
        // the release at 500 falls over 20 samples, reading 0.25 at 510. In the last case,
        // velocity 1 adds 0.010 s to the attack, taking 20 samples to full, and the 50 + 200
        // sustain is capped at full level.
        envelope.setSampleRate(1000.0);
        envelope.start(c.settings, c.tracking, c.velocity);
        size_t next = 0;
        for (int sample = 0; sample < c.doneAt; ++sample)
        {
            // release() is called before that sample's level is read, and the level is unchanged
            // until the next advance, so sample 500 still reads 0.5.
            if (sample == c.releaseAt)
                envelope.release();
            if (next < c.levels.size() && c.levels[next].first == sample)
            {
                EXPECT_NEAR(envelope.getLevel(), c.levels[next].second, 1e-5) << sample;
                ++next;
            }
            ASSERT_FALSE(envelope.isDone()) << sample;
            envelope.advance();
        }
        // Every listed level must have been checked, and the envelope must finish exactly at
        // doneAt with a level of exactly 0.
        EXPECT_EQ(next, c.levels.size());
        EXPECT_TRUE(envelope.isDone());
        EXPECT_EQ(envelope.getLevel(), 0.0f);
    }
}
