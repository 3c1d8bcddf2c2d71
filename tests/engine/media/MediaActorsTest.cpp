/*
 * Tests how the media actors (a bare Media, AudioMedia, MidiMedia and VideoMedia) drive the media
 * clock, their players and an attached processor. They are checked against fakes that record every
 * call. The clock fake logs blended pulls and hard jumps apart, so a test can tell how a medium
 * steers time. The transport and video fakes write known sample values, so the output shows what
 * was read, scaled and mixed. Most tests build a medium, run one or two blocks through
 * processBlock, then check what the fakes recorded.
 */
#include "audio/AudioSystem.h"
#include "engine/media/AudioMedia.h"
#include "engine/media/MidiMedia.h"
#include "engine/media/VideoMedia.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Sample rate of the fake audio system and of every processed block, so milliseconds and samples
// convert at 44.1 samples per ms.
constexpr int rate = 44100;

// Only setPositionMs moves the reported position; setPosition is just logged, so a test can read
// the pulled seconds and weight without the clock changing.
struct FakeClock : MediaClock
{
    // position is what getPositionMs reports, running is the real-time milliseconds used while a
    // medium drifts, and clockRate scales that drift.
    double position = 0.0, running = 0.0, clockRate = 1.0;
    std::vector<std::pair<double, int>> pulls; // setPosition (seconds, weight)
    std::vector<double> jumps;                 // setPositionMs

    double getPositionMs() override { return position; }
    double getRunningTimeMs() override { return running; }
    double getRate() override { return clockRate; }
    void setPosition(double seconds, int weight) override { pulls.push_back({seconds, weight}); }
    void setPositionMs(double ms) override
    {
        jumps.push_back(ms);
        position = ms;
    }
};

// The ready flag picks between the engine path and the companion or file-player fallback in the
// audio and MIDI media.
struct FakeEngine : MediaEngine
{
    bool ready = true;
    bool isReady() override { return ready; }
};

// Records every message passed to sendMidiNow, so the tests can count forwarded outgoing MIDI and
// check its order.
struct FakeAudioSystem : AudioSystem
{
    std::vector<juce::MidiMessage> sent;

    InternalAudioSystem* getInternalAudioSystem() override { return nullptr; }
    float getCpuLoad() override { return 0.0f; }
    int getSampleRate(bool) override { return rate; }
    int getBlockSize(bool) override { return 256; }
    void addClient(Processor2*) override {}
    void removeClient(Processor2*) override {}
    void sendMidiNow(const juce::MidiMessage& m) override { sent.push_back(m); }
    void setMidiOutput(MidiOutputDevice::Ptr) override {}
};

struct RenderCall
{
    int position;
    bool playing;
    float level;
};

// Records stops, seeks, tempo, gain and render calls. getAudioSystem decides whether outgoing MIDI
// has somewhere to go: a null audioSystem means the messages are dropped.
struct FakeMidiPlayer : MediaMidiPlayer
{
    AudioSystem* audioSystem = nullptr;
    int stops = 0;
    std::vector<int> seeks;
    double tempo = 1.0;
    float gain = 1.0f;
    std::vector<RenderCall> renders;
    int preparedRate = 0;

    void prepareToPlay(int sampleRate, int) override { preparedRate = sampleRate; }
    void releaseResources() override { preparedRate = 0; }
    void stopPlayers() override { ++stops; }
    void seekMs(int ms) override { seeks.push_back(ms); }
    void setTempo(double ratio) override { tempo = ratio; }
    void setGain(float g) override { gain = g; }
    void render(juce::AudioBuffer<float>& buffer, int positionMs, bool playing, float level) override
    {
        renders.push_back({positionMs, playing, level});
        // A render marks sample 0, so a render is visible in the block as well as in renders.
        buffer.setSample(0, 0, 0.25f);
    }
    AudioSystem* getAudioSystem() override { return audioSystem; }
};

struct FakeSynchroniser : MediaSynchroniser
{
    int stops = 0;
    std::vector<int> seeks;
    MediaClock* seekClock = nullptr;
    double tempo = 1.0;

    void stopPlayers() override { ++stops; }
    // Keeps the clock it was given, so a test can check that the medium passes its own clock.
    void seekMs(int ms, MediaClock& c) override
    {
        seeks.push_back(ms);
        seekClock = &c;
    }
    void setTempo(double ratio) override { tempo = ratio; }
};

struct FakeSynthesiser : MediaSynthesiser
{
    double ratio = 0.0;
    int preparedRate = 0;
    int renders = 0;

    void setPlaybackRatio(double r) override { ratio = r; }
    void prepareToPlay(int sampleRate, int) override
    {
        // Fails the test if prepareToPlay comes before setPlaybackRatio, which pins down the order
        // MidiMedia must use.
        EXPECT_NE(ratio, 0.0) << "the ratio comes first";
        preparedRate = sampleRate;
    }
    void releaseResources() override { preparedRate = 0; }
    void render(juce::AudioBuffer<float>& buffer) override
    {
        ++renders;
        buffer.setSample(0, 0, 0.75f);
    }
};

// A recording whose sample i is i / 100000 on both channels.
struct FakeTransport : MediaTransport
{
    // 441000 samples at the default rate is exactly 10 seconds.
    juce::int64 position = 0, length = 441000;
    double sampleRate = rate;
    int prepares = 0;

    void prepareToPlay(int, double) override { ++prepares; }
    void releaseResources() override {}
    // Each channel gets (position + i) / 100000 and the read position then moves on, so an output
    // value shows which recording sample it came from.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample(ch, info.startSample + i, (float)(position + i) / 100000.0f);
        position += info.numSamples;
    }
    void setNextReadPosition(juce::int64 p) override { position = p; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return length; }
    bool isLooping() const override { return false; }
    double getSampleRate() override { return sampleRate; }
};

struct FakeAttached : AttachedProcessor
{
    std::vector<int> pieces;
    std::vector<float> firstSamples;
    int eventsToGive = 0;
    std::vector<std::tuple<int, int, void*>> queries;

    // Logs each fed piece's length and first sample, which shows the chunk sizes and whether the
    // gain was applied before feeding.
    void feed(const float* samples, int n) override
    {
        pieces.push_back(n);
        firstSamples.push_back(samples[0]);
    }
    int query(int what, int value, void* data) override
    {
        queries.push_back({what, value, data});
        // The answer what + value lets a test check that queryActor returns the processor's answer
        // unchanged.
        return what + value;
    }
    bool queryFlag(int what, int, void* data) override
    {
        // Only the collect-events query is answered. Each true call adds one note whose fret
        // counts down, so eventsToGive = 3 gives frets 3, 2, 1, and the false return that follows
        // ends the collection.
        if (what != Media::collectEventsQuery || eventsToGive == 0)
            return false;
        auto* list = static_cast<juce::OwnedArray<TabNote>*>(data);
        auto* note = new TabNote();
        note->fret = (uint8_t)eventsToGive--;
        list->add(note);
        return true;
    }
};

struct FakeVideoSource : VideoSource
{
    // A large available count means a read is capped only by the requested length, until a test
    // lowers it.
    int available = 1 << 20;
    double seconds = 3.5;
    int frameBytes = 0;

    int readAudio(juce::AudioBuffer<float>& destination, int numSamples) override
    {
        // Writes 0.5 on the left and -0.5 on the right for n frames and returns n, so the return
        // value counts frames actually delivered.
        const int n = std::min(numSamples, available);
        for (int i = 0; i < n; ++i)
        {
            destination.setSample(0, i, 0.5f);
            destination.setSample(1, i, -0.5f);
        }
        available -= n;
        return n;
    }
    double getPositionSeconds() override { return seconds; }
    int readFrame(void*, int) override { return frameBytes; }
};

// The smallest concrete medium.
struct TestMedia : Media
{
    using Media::Media;
    int getLengthMs() override { return 0; }
};

juce::MidiMessage noteOn(int note)
{
    // Channel 1 with velocity 100; the tests only read the note number back.
    return juce::MidiMessage::noteOn(1, note, (juce::uint8)100);
}

// Runs the whole buffer at the test rate with an empty MIDI buffer and a null last argument, and
// returns what processBuffer answers.
bool processBlock(Media& media, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    return media.processBuffer(buffer, 0, buffer.getNumChannels(), rate, midi, nullptr);
}
} // namespace

TEST(MediaActors, PositionRoundsAndDriftsWhilePlaybackIsStopped)
{
    FakeClock clock;
    TestMedia media(&clock);

    clock.position = 1000.4;
    // Positions round to the nearest millisecond, so 1000.4 gives 1000 and 1000.5 gives 1001.
    EXPECT_EQ(media.getPositionMs(), 1000);
    clock.position = 1000.5;
    EXPECT_EQ(media.getPositionMs(), 1001);

    // Stop: the clock pauses at 1000 while real time runs on.
    clock.position = 1000.0;
    clock.running = 5000.0;
    media.playbackWillStop();
    EXPECT_TRUE(media.isDrifting());
    EXPECT_EQ(media.getPositionMs(), 1000);
    clock.running = 5500.0;
    EXPECT_EQ(media.getPositionMs(), 1500);
    clock.clockRate = 2.0;
    clock.running = 6000.0;
    // Drift builds up across reads: 1000 held plus 500 ms at rate 1 plus 500 ms at rate 2 gives
    // 2500, not 1000 + 1000 × 2.
    EXPECT_EQ(media.getPositionMs(), 2500) << "the last 500 ms count twice";

    media.playbackWillStart();
    EXPECT_FALSE(media.isDrifting());
    // Restarting drops the drift, and the position is again the clock's held 1000.
    EXPECT_EQ(media.getPositionMs(), 1000);

    // A second stop starts a fresh drift.
    clock.clockRate = 1.0;
    // The new drift counts from running = 6000, so 100 ms later the position is 1100.
    media.playbackWillStop();
    clock.running = 6100.0;
    EXPECT_EQ(media.getPositionMs(), 1100);

    // With no clock the position is 0 and a seek still reports success.
    TestMedia unclocked(nullptr);
    EXPECT_EQ(unclocked.getPositionMs(), 0);
    EXPECT_TRUE(unclocked.seekMs(10));
}

TEST(MediaActors, ProcessingCapabilities)
{
    FakeClock clock;
    AudioMedia audio(nullptr, &clock, nullptr);
    MidiMedia midi(nullptr, &clock, nullptr, nullptr, nullptr);
    VideoMedia video(&clock, nullptr, 4, 4);
    // All three produce audio and none accepts audio input; only the video medium does not want
    // the processing buffer.
    for (Media* m : std::initializer_list<Media*>{&audio, &midi, &video})
    {
        EXPECT_TRUE(m->producesAudioOutput());
        EXPECT_FALSE(m->acceptsAudioInput());
    }
    EXPECT_TRUE(audio.wantsBuffer());
    EXPECT_TRUE(midi.wantsBuffer());
    EXPECT_FALSE(video.wantsBuffer());
}

TEST(MediaActors, AudioMediaLength)
{
    struct Case
    {
        juce::int64 length;
        double sampleRate;
        int expected;
    };
    // 44123 samples at 44100 Hz is 1000.52 ms, which rounds to 1001; a zero sample rate gives
    // length 0 instead of dividing by zero.
    for (Case c : {Case{441000, 44100.0, 10000}, Case{44123, 44100.0, 1001}, Case{48000, 48000.0, 1000},
                   Case{1000, 0.0, 0}})
    {
        FakeClock clock;
        // Handed to the medium with new and never deleted by the test.
        auto* transport = new FakeTransport();
        transport->length = c.length;
        transport->sampleRate = c.sampleRate;
        AudioMedia media(nullptr, &clock, transport);
        EXPECT_EQ(media.getLengthMs(), c.expected) << c.length;
    }

    FakeClock clock;
    AudioMedia noTransport(nullptr, &clock, nullptr);
    EXPECT_EQ(noTransport.getLengthMs(), 0);
}

TEST(MediaActors, AudioMediaSeeksClockTransportAndCompanion)
{
    FakeClock clock;
    auto* transport = new FakeTransport();
    auto companion = std::make_unique<FakeMidiPlayer>();
    FakeMidiPlayer& player = *companion;
    AudioMedia media(nullptr, &clock, transport, std::move(companion));

    // A seek jumps the clock, moves the transport to 1500 × 44.1 = 66150 samples and seeks the
    // companion to the same milliseconds.
    EXPECT_TRUE(media.seekMs(1500));
    EXPECT_EQ(clock.jumps, std::vector<double>{1500.0});
    EXPECT_EQ(transport->position, 66150);
    EXPECT_EQ(transport->prepares, 1) << "prepared for the seek";
    EXPECT_EQ(player.seeks, std::vector<int>{1500});

    media.seekMs(1);
    // 1 ms is 44.1 samples, cut down to 44.
    EXPECT_EQ(transport->position, 44) << "whole samples";
    EXPECT_EQ(transport->prepares, 1);

    // stop(false) only stops the companion; stop(true) then seeks to the clock's rounded position.
    media.stop(false);
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(player.seeks.size(), 2u);
    clock.position = 2345.6;
    // The clock's 2345.6 rounds to 2346 ms; 2346 × 44.1 = 103458.6 samples, cut down to 103458 for
    // the transport.
    media.stop(true);
    EXPECT_EQ(player.stops, 2);
    EXPECT_EQ(player.seeks.back(), 2346);
    EXPECT_EQ(transport->position, 103458);

    transport->sampleRate = 0.0;
    transport->position = 7;
    // With a zero transport rate the clock still jumps, but the transport read position is left
    // where it was.
    EXPECT_TRUE(media.seekMs(3000));
    EXPECT_EQ(transport->position, 7) << "no rate, no move";
    EXPECT_EQ(clock.jumps.back(), 3000.0);
}

TEST(MediaActors, AudioMediaBlockPlaysTheRecordingAndSteersTheClock)
{
    FakeClock clock;
    FakeEngine engine;
    auto* transport = new FakeTransport();
    AudioMedia media(&engine, &clock, transport);
    FakeAttached::Ptr probe = new FakeAttached();
    auto* attached = static_cast<FakeAttached*>(probe.get());
    media.attachProcessor(probe);
    media.setGain(0.5f);
    media.prepareToPlay(rate, 1200);

    juce::AudioBuffer<float> buffer(2, 1200);
    // The 9 is overwritten by the recording, so the block's output replaces what the buffer held
    // rather than adding to it.
    buffer.setSample(1, 7, 9.0f);
    EXPECT_TRUE(processBlock(media, buffer));

    for (int i : {0, 7, 1199})
    {
        // Sample i of the recording is i / 100000; the gain of 0.5 halves it.
        EXPECT_FLOAT_EQ(buffer.getSample(0, i), 0.5f * i / 100000.0f) << i;
        EXPECT_FLOAT_EQ(buffer.getSample(1, i), 0.5f * i / 100000.0f) << i;
    }
    // The attached processor is fed in pieces of at most 512 frames: 1200 = 512 + 512 + 176.
    EXPECT_EQ(attached->pieces, (std::vector<int>{512, 512, 176}));
    EXPECT_FLOAT_EQ(attached->firstSamples[1], 512.0f / 100000.0f) << "fed before the gain";
    ASSERT_EQ(clock.pulls.size(), 1u);
    // After the block the clock is pulled toward the transport's position in seconds, 1200 /
    // 44100, with weight 10.
    EXPECT_DOUBLE_EQ(clock.pulls[0].first, 1200.0 / rate);
    EXPECT_EQ(clock.pulls[0].second, 10);

    // Drifting: nothing is read from the recording, the block stays silent.
    clock.running = 100.0;
    // While drifting, the transport stays at 1200 and the block is silent, yet the clock is still
    // pulled once more.
    media.playbackWillStop();
    EXPECT_TRUE(processBlock(media, buffer));
    EXPECT_EQ(buffer.getMagnitude(0, 1200), 0.0f);
    EXPECT_EQ(transport->position, 1200);
    EXPECT_EQ(clock.pulls.size(), 2u);
}

TEST(MediaActors, AudioMediaWithoutAReadyEngineLetsTheCompanionRender)
{
    FakeClock clock;
    FakeEngine engine;
    // With the engine not ready, the companion renders the block from the clock position instead,
    // and the clock is never pulled.
    engine.ready = false;
    auto companion = std::make_unique<FakeMidiPlayer>();
    FakeMidiPlayer& player = *companion;
    AudioMedia media(&engine, &clock, new FakeTransport(), std::move(companion));
    media.prepareToPlay(rate, 256);
    EXPECT_EQ(player.preparedRate, rate);

    clock.position = 321.0;
    juce::AudioBuffer<float> buffer(2, 256);
    processBlock(media, buffer);
    clock.running = 10.0;
    media.playbackWillStop();
    processBlock(media, buffer);

    ASSERT_EQ(player.renders.size(), 2u);
    // The render position is the clock's 321 ms. Before the stop it is marked playing; after the
    // stop it is not, and the level stays 1.0.
    EXPECT_EQ(player.renders[0].position, 321);
    EXPECT_TRUE(player.renders[0].playing);
    EXPECT_FALSE(player.renders[1].playing);
    EXPECT_EQ(player.renders[1].level, 1.0f);
    EXPECT_TRUE(clock.pulls.empty());

    // A zero-length block still succeeds but renders nothing.
    juce::AudioBuffer<float> empty(2, 0);
    EXPECT_TRUE(processBlock(media, empty));
    EXPECT_EQ(player.renders.size(), 2u) << "an empty block does nothing";
}

TEST(MediaActors, OutgoingMidiIsForwardedOrDropped)
{
    struct Case
    {
        const char* what;
        bool companion;
        bool audioSystem;
    };
    // Forwarding needs both a companion and an audio system on it; without either, queued messages
    // are dropped.
    for (Case c : {Case{"forwarded", true, true}, Case{"companion without audio system", true, false},
                   Case{"no companion", false, false}})
    {
        for (bool midiMedium : {false, true})
        {
            FakeClock clock;
            FakeAudioSystem audioSystem;
            std::unique_ptr<FakeMidiPlayer> player;
            if (c.companion)
            {
                player = std::make_unique<FakeMidiPlayer>();
                player->audioSystem = c.audioSystem ? &audioSystem : nullptr;
            }

            Media::Ptr media;
            if (midiMedium)
                media = new MidiMedia(nullptr, &clock, nullptr, std::move(player), nullptr);
            else
                media = new AudioMedia(nullptr, &clock, nullptr, std::move(player));

            for (int note : {60, 62, 64})
                media->queueOutgoingMidi(noteOn(note));

            juce::AudioBuffer<float> buffer(2, 64);
            processBlock(*media, buffer);
            // The second block must send nothing more, so the counts below prove the first block
            // emptied the queue.
            processBlock(*media, buffer); // the queue was emptied by the first block

            if (c.audioSystem)
            {
                // Messages are sent in queue order: notes 60, 62, 64.
                ASSERT_EQ(audioSystem.sent.size(), 3u) << c.what;
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_EQ(audioSystem.sent[i].getNoteNumber(), 60 + 2 * (int)i) << c.what;
            }
            else
            {
                EXPECT_TRUE(audioSystem.sent.empty()) << c.what;
            }
        }
    }
}

TEST(MediaActors, OutgoingQueueKeepsTheNewest99)
{
    FakeClock clock;
    FakeAudioSystem audioSystem;
    auto player = std::make_unique<FakeMidiPlayer>();
    player->audioSystem = &audioSystem;
    AudioMedia media(nullptr, &clock, nullptr, std::move(player));
    // 120 controller values 0 to 119 are queued; only 99 survive.
    for (int i = 0; i < 120; ++i)
        media.queueOutgoingMidi(juce::MidiMessage::controllerEvent(1, 7, i));

    juce::AudioBuffer<float> buffer(2, 16);
    processBlock(media, buffer);
    ASSERT_EQ(audioSystem.sent.size(), 99u);
    // The oldest 120 - 99 = 21 are dropped, so the first one sent carries value 21.
    EXPECT_EQ(audioSystem.sent.front().getControllerValue(), 21);
    EXPECT_EQ(audioSystem.sent.back().getControllerValue(), 119);
}

TEST(MediaActors, QueriesAndEventsGoToTheAttachedProcessor)
{
    FakeClock clock;
    AudioMedia media(nullptr, &clock, nullptr);
    // With no processor attached, a query answers 0, a flag query answers false and event
    // collection is empty.
    EXPECT_EQ(media.queryActor(1, 2, nullptr), 0);
    EXPECT_FALSE(media.queryActorFlag(0, 0, nullptr));
    EXPECT_EQ(media.collectEvents().size(), 0);

    FakeAttached::Ptr probe = new FakeAttached();
    auto* attached = static_cast<FakeAttached*>(probe.get());
    attached->eventsToGive = 3;
    media.attachProcessor(probe);
    // The probe and the medium each hold one reference.
    EXPECT_EQ(probe->getReferenceCount(), 2) << "kept";

    int data = 0;
    // The fake answers 4 + 5, and the data pointer reaches the processor unchanged.
    EXPECT_EQ(media.queryActor(4, 5, &data), 9);
    ASSERT_EQ(attached->queries.size(), 1u);
    EXPECT_EQ(std::get<2>(attached->queries[0]), &data);

    // Three true flag answers add three notes, in the order the fake made them.
    const auto& events = media.collectEvents();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0]->fret, 3);
    EXPECT_EQ(events[2]->fret, 1);
    EXPECT_EQ(media.collectEvents().size(), 0) << "each collection starts empty";

    // Attaching null drops the medium's reference.
    media.attachProcessor(nullptr);
    EXPECT_EQ(probe->getReferenceCount(), 1) << "released when replaced";

    // The other media keep no processor and answer no query.
    TestMedia plain(&clock);
    plain.attachProcessor(probe);
    // The plain medium takes no reference to the probe.
    EXPECT_EQ(probe->getReferenceCount(), 1);
    EXPECT_EQ(plain.collectEvents().size(), 0);
}

TEST(MediaActors, TempoAndGainReachThePlayers)
{
    FakeClock clock;
    auto companion = std::make_unique<FakeMidiPlayer>();
    FakeMidiPlayer& player = *companion;
    AudioMedia audio(nullptr, &clock, new FakeTransport(), std::move(companion));
    // Tempo reaches the companion and the tempo-change source; gain reaches the companion and is
    // reported back by getGain.
    audio.setTempo(1.5);
    audio.setGain(0.25f);
    EXPECT_EQ(player.tempo, 1.5);
    EXPECT_EQ(audio.getTempoChangeSource()->getTempo(), 1.5);
    EXPECT_EQ(player.gain, 0.25f);
    EXPECT_EQ(audio.getGain(), 0.25f);

    auto sync = std::make_unique<FakeSynchroniser>();
    auto filePlayer = std::make_unique<FakeMidiPlayer>();
    FakeSynchroniser& s = *sync;
    FakeMidiPlayer& f = *filePlayer;
    MidiMedia midi(nullptr, &clock, std::move(sync), std::move(filePlayer), nullptr);
    // On the MIDI medium, tempo reaches both the synchroniser and the file player, while gain
    // reaches the file player.
    midi.setTempo(0.8);
    midi.setGain(0.6f);
    EXPECT_EQ(s.tempo, 0.8);
    EXPECT_EQ(f.tempo, 0.8);
    EXPECT_EQ(f.gain, 0.6f);
    EXPECT_EQ(midi.getGain(), 0.6f);

    // The seek goes to the synchroniser with the medium's own clock, to the file player, and jumps
    // the clock.
    midi.seekMs(700);
    EXPECT_EQ(s.seeks, std::vector<int>{700});
    EXPECT_EQ(s.seekClock, &clock);
    EXPECT_EQ(f.seeks, std::vector<int>{700});
    EXPECT_EQ(clock.jumps.back(), 700.0);

    // stop(true) stops both players but, unlike on AudioMedia, does not seek the file player.
    midi.stop(true);
    EXPECT_EQ(s.stops, 1);
    EXPECT_EQ(f.stops, 1);
    EXPECT_EQ(f.seeks.size(), 1u) << "only an audio medium seeks when stopped";
}

TEST(MediaActors, MidiMediaRendersWithSynthesiserOrFilePlayer)
{
    struct Case
    {
        const char* what;
        bool ready;
        bool synchroniser;
        bool synthesiserRenders;
    };
    // The synthesiser renders only when the engine is ready and a synchroniser exists; any other
    // case falls back to the file player.
    for (Case c : {Case{"ready and synchronised", true, true, true},
                   Case{"no synchroniser", true, false, false}, Case{"engine not ready", false, true, false}})
    {
        FakeClock clock;
        clock.position = 55.0;
        FakeEngine engine;
        engine.ready = c.ready;
        auto synth = std::make_unique<FakeSynthesiser>();
        auto filePlayer = std::make_unique<FakeMidiPlayer>();
        FakeSynthesiser& sy = *synth;
        FakeMidiPlayer& f = *filePlayer;
        MidiMedia media(&engine, &clock, c.synchroniser ? std::make_unique<FakeSynchroniser>() : nullptr,
                        std::move(filePlayer), std::move(synth));
        media.prepareToPlay(48000, 256);
        // The ratio is 44100 / 48000 = 0.91875, set before the synthesiser is prepared at 48000.
        EXPECT_DOUBLE_EQ(sy.ratio, 44100.0 / 48000.0) << c.what;
        EXPECT_EQ(sy.preparedRate, 48000) << c.what;

        juce::AudioBuffer<float> buffer(2, 256);
        buffer.setSample(1, 3, 5.0f);
        EXPECT_TRUE(processBlock(media, buffer));
        // The block is cleared before rendering, so the 5.0 at channel 1 sample 3 is gone
        // whichever player ran.
        EXPECT_EQ(buffer.getSample(1, 3), 0.0f) << c.what << ": the block starts cleared";

        EXPECT_EQ(sy.renders, c.synthesiserRenders ? 1 : 0) << c.what;
        EXPECT_EQ(f.renders.size(), c.synthesiserRenders ? 0u : 1u) << c.what;
        if (!c.synthesiserRenders)
        {
            // The fallback renders at the clock's 55 ms, marked playing, at level 1.0.
            EXPECT_EQ(f.renders[0].position, 55) << c.what;
            EXPECT_TRUE(f.renders[0].playing) << c.what;
            EXPECT_EQ(f.renders[0].level, 1.0f) << c.what;
        }
    }
}

TEST(MediaActors, MidiMediaChannelProcessorSlots)
{
    FakeClock clock;
    MidiMedia media(nullptr, &clock, nullptr, nullptr, nullptr);
    Processor2::Ptr a = new Processor2(), b = new Processor2();
    media.setChannelProcessor(0, a);
    media.setChannelProcessor(15, b);
    // Only channels 0 to 15 exist; 16 and -1 are ignored.
    media.setChannelProcessor(16, a);
    media.setChannelProcessor(-1, a);
    EXPECT_EQ(media.getChannelProcessor(0), a.get());
    EXPECT_EQ(media.getChannelProcessor(15), b.get());
    EXPECT_EQ(media.getChannelProcessor(16), nullptr);
    // a is held by the test and by slot 0 only.
    EXPECT_EQ(a->getReferenceCount(), 2) << "held once, the ignored channels took no reference";
    media.setChannelProcessor(0, nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1);
}

TEST(MediaActors, VideoMediaMixesItsSoundAndSteersTheClock)
{
    FakeClock clock;
    VideoSource::Ptr source = new FakeVideoSource();
    auto* fake = static_cast<FakeVideoSource*>(source.get());
    // A 4 × 3 frame; the video medium, unlike the others, takes its source directly.
    VideoMedia media(&clock, source, 4, 3);
    EXPECT_TRUE(media.hasVideo());
    media.setGain(0.5f);

    juce::AudioBuffer<float> buffer(3, 100);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    // mixAudio returns the frames read. It adds gain × source into the buffer: 1.0 + 0.5 × 0.5 =
    // 1.25 at sample 0.
    EXPECT_EQ(media.mixAudio(buffer), 100);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 0), 1.25f) << "added to what was there";
    EXPECT_FLOAT_EQ(buffer.getSample(0, 99), 0.25f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 50), -0.25f);
    EXPECT_EQ(buffer.getSample(2, 50), 0.0f) << "only the first two channels";
    ASSERT_EQ(clock.pulls.size(), 1u);
    EXPECT_EQ(clock.pulls[0].first, 3.5);
    // The video clock pull uses the source's position in seconds with weight 20.
    EXPECT_EQ(clock.pulls[0].second, 20);

    fake->available = 30;
    buffer.clear();
    // Only 30 frames are left, so only the first 30 samples change.
    EXPECT_EQ(media.mixAudio(buffer), 30);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 29), 0.25f);
    EXPECT_EQ(buffer.getSample(0, 30), 0.0f);

    EXPECT_EQ(media.mixAudio(buffer), 0) << "nothing left to read";
    // A read that yields no samples does not pull the clock.
    EXPECT_EQ(clock.pulls.size(), 2u) << "no pull without samples";

    juce::AudioBuffer<float> empty(2, 0);
    EXPECT_EQ(media.mixAudio(empty), 0);

    VideoMedia silent(&clock, nullptr, 4, 3);
    EXPECT_FALSE(silent.hasVideo());
    // Without a source there is no video and nothing to mix.
    EXPECT_EQ(silent.mixAudio(buffer), 0);
}

TEST(MediaActors, VideoMediaReadsWholeFramesOnly)
{
    struct Case
    {
        const char* what;
        int width, height, size, arrived;
        bool expected;
    };
    // A 4 × 3 frame needs 48 bytes, 4 per pixel. The read succeeds only if the given size holds 48
    // bytes, exactly 48 arrive, and both dimensions are non-zero.
    const Case cases[] = {
        {"a whole frame", 4, 3, 48, 48, true}, {"room to spare", 4, 3, 64, 48, true},
        {"short read", 4, 3, 48, 40, false},   {"buffer too small", 4, 3, 47, 48, false},
        {"no width", 0, 3, 48, 48, false},     {"no height", 4, 0, 48, 48, false},
    };
    for (const Case& c : cases)
    {
        FakeClock clock;
        VideoSource::Ptr source = new FakeVideoSource();
        static_cast<FakeVideoSource*>(source.get())->frameBytes = c.arrived;
        VideoMedia media(&clock, source, c.width, c.height);
        std::vector<uint8_t> memory(64);
        EXPECT_EQ(media.readFrame(memory.data(), c.size), c.expected) << c.what;
    }

    FakeClock clock;
    VideoMedia noSource(&clock, nullptr, 4, 3);
    std::vector<uint8_t> memory(48);
    EXPECT_FALSE(noSource.readFrame(memory.data(), 48));
}
