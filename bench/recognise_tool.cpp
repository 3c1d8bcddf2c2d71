// Time of tn-recognise, run as its own process with a temporary HOME, on 5 to 80 s of guitar (the known
// take of the tests, repeated). Counters: cpu_s, the tool's user and system time; cpu_s_per_audio_s, the
// same per second of audio, which stays flat while the tool's time grows in proportion to the audio.

#include "BenchPaths.h"
#include "recognition/KnownTake.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

void writeTake(const juce::File& file, double seconds)
{
    const auto take = known_take::render(rate);
    juce::AudioBuffer<float> audio(1, (int)(seconds * rate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, take[(size_t)i % take.size()]);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Runs the tool to its end; its user and system time in seconds, or -1 when it failed.
double toolSeconds(const juce::File& folder)
{
    const std::string home = "HOME=" + folder.getFullPathName().toStdString();
    const std::string in = folder.getChildFile("take.wav").getFullPathName().toStdString();
    const std::string mid = folder.getChildFile("take.mid").getFullPathName().toStdString();
    const std::string txt = folder.getChildFile("take.txt").getFullPathName().toStdString();
    const pid_t child = fork();
    if (child == 0)
    {
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        char* const argv[] = {(char*)TN_RECOGNISE_EXECUTABLE, (char*)in.c_str(), (char*)mid.c_str(),
                              (char*)txt.c_str(), nullptr};
        char* const envp[] = {(char*)home.c_str(), nullptr};
        execve(TN_RECOGNISE_EXECUTABLE, argv, envp);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1.0;
    const auto seconds = [](const timeval& t)
    {
        return (double)t.tv_sec + (double)t.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void recogniseTool(benchmark::State& state)
{
    const double audioSeconds = (double)state.range(0);
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("tn-recognise-bench-", "", false);
    folder.createDirectory();
    writeTake(folder.getChildFile("take.wav"), audioSeconds);

    double cpu = 0.0;
    for (auto _ : state)
        cpu = toolSeconds(folder);
    folder.deleteRecursively();
    if (cpu < 0.0)
        state.SkipWithError("tn-recognise failed");
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_s_per_audio_s"] = cpu / audioSeconds;
}
BENCHMARK(recogniseTool)
    ->ArgName("audio_s")
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
} // namespace
