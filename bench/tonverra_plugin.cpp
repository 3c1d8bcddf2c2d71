// Cost of the plug-in per 256-sample host block, loaded through the program's own VST host, against
// the recogniser alone on the same audio (one note plucked every 400 ms, 44.1 kHz, the first second
// left out as warm-up). Counter: cpu_pct, processing time over audio time, in points of one core.
// The plug-in runs with its default instrument (the Test Piano) and with no instrument, which leaves
// what the shell, the audio system and the player add to the recogniser.

#include "BenchPaths.h"
#include "BenchHome.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "recognition/GuitarAudioFixture.h"
#include "recognition/GuitarRecognitionProcessor4.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
constexpr int rate = 44100;
constexpr int blockSize = 256;

std::vector<float> plucks()
{
    std::vector<float> audio((size_t)rate * 6, 0.0f);
    for (double t = 0.05; t + 0.4 < 6.0; t += 0.4)
        guitar_audio::addPluck(audio, rate, t, 57, 0.1, t + 0.37);
    return audio;
}

using Clock = std::chrono::steady_clock;

void recogniserAlone(benchmark::State& state)
{
    const auto audio = plucks();
    double busy = 0.0, heard = 0.0;
    for (auto _ : state)
    {
        juce::ReferenceCountedObjectPtr<GuitarRecognitionProcessor4> r(
            new GuitarRecognitionProcessor4(10, rate));
        NoteState frame;
        juce::MidiBuffer midi;
        TabChord chord;
        for (size_t pos = 0; pos + blockSize <= audio.size(); pos += blockSize)
        {
            midi.clear();
            const auto begin = Clock::now();
            r->processBlock(audio.data() + pos, blockSize, midi, frame);
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            while (r->popLatestChord(chord))
            {
            }
            while (r->popNoteEvents(chord))
                chord.notes.clear();
            if (pos >= (size_t)rate)
            {
                busy += seconds;
                heard += (double)blockSize / rate;
            }
        }
    }
    state.counters["cpu_pct"] = busy / heard * 100.0;
}
BENCHMARK(recogniserAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

// A plug-in instance made and deleted on a thread of its own, the host's user-interface thread; the
// benchmark's thread is the host's processing thread.
class HostedPlugin
{
public:
    explicit HostedPlugin(bool withInstrument)
    {
        ui = std::thread(
            [this, withInstrument]
            {
                VSTPluginFormat format;
                juce::OwnedArray<juce::PluginDescription> found;
                format.findAllTypesForFile(found, TN_PLUGIN_LIBRARY);
                juce::String error;
                if (!found.isEmpty())
                    instance = format.createInstanceFromDescription(*found[0], rate, blockSize, error);
                if (instance != nullptr && !withInstrument)
                {
                    juce::XmlElement state("Tonverra");
                    auto* value = state.createNewChildElement("VALUE");
                    value->setAttribute("name", "instrumentplugin64");
                    value->setAttribute("val", "");
                    juce::MemoryBlock chunk;
                    juce::AudioProcessor::copyXmlToBinary(state, chunk);
                    instance->setStateInformation(chunk.getData(), (int)chunk.getSize());
                }
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    ready = true;
                    changed.notify_all();
                    changed.wait(lock, [this] { return finished; });
                }
                instance.reset();
            });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return ready; });
    }

    ~HostedPlugin()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        changed.notify_all();
        ui.join();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;

private:
    std::thread ui;
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false, finished = false;
};

void pluginBlocks(benchmark::State& state)
{
    const BenchHome home;
    const auto audio = plucks();
    double busy = 0.0, heard = 0.0;
    {
        HostedPlugin plugin(state.range(0) != 0);
        if (plugin.instance == nullptr)
        {
            state.SkipWithError("the plug-in did not load");
            return;
        }
        auto& instance = *plugin.instance;
        instance.prepareToPlay(rate, blockSize);
        std::this_thread::sleep_for(std::chrono::seconds(3)); // the Test Piano loads its samples
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(8192);
        for (auto _ : state)
            for (size_t pos = 0; pos + blockSize <= audio.size(); pos += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom(ch, 0, audio.data() + pos, blockSize);
                midi.clear();
                const auto begin = Clock::now();
                instance.processBlock(buffer, midi);
                const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
                if (pos >= (size_t)rate)
                {
                    busy += seconds;
                    heard += (double)blockSize / rate;
                }
            }
        instance.releaseResources();
    }
    state.counters["cpu_pct"] = busy / heard * 100.0;
}
BENCHMARK(pluginBlocks)->ArgName("instrument")->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

// A state of n values restored and taken again, as a host loads and saves a project, from a thread of the
// host's other than its user-interface thread. Counters: restore_us and save_us, microseconds per value;
// they stay flat as n grows when both take time in proportion to the state's size.
void stateRoundTrip(benchmark::State& state)
{
    const BenchHome home;
    const int values = (int)state.range(0);
    std::string text = "<Tonverra>";
    for (int i = 0; i < values; ++i)
        text += "<VALUE name=\"k" + std::to_string(i) + "\" val=\"v\"/>";
    text += "</Tonverra>";
    juce::MemoryOutputStream chunk;
    chunk.writeInt(0x21324356);
    chunk.writeInt((int)text.size());
    chunk.write(text.c_str(), text.size() + 1);

    double restoring = 0.0, saving = 0.0;
    {
        HostedPlugin plugin(true);
        if (plugin.instance == nullptr)
        {
            state.SkipWithError("the plug-in did not load");
            return;
        }
        for (auto _ : state)
        {
            const auto begin = Clock::now();
            plugin.instance->setStateInformation(chunk.getData(), (int)chunk.getDataSize());
            const auto restored = Clock::now();
            juce::MemoryBlock saved;
            plugin.instance->getStateInformation(saved);
            restoring += std::chrono::duration<double>(restored - begin).count();
            saving += std::chrono::duration<double>(Clock::now() - restored).count();
        }
    }
    const double perValue = 1.0e6 / ((double)state.iterations() * values);
    state.counters["restore_us"] = restoring * perValue;
    state.counters["save_us"] = saving * perValue;
}
BENCHMARK(stateRoundTrip)
    ->ArgName("values")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
} // namespace

#endif
