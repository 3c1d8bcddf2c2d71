#include "HostingTestSupport.h"

#include "hosting/vst2/VSTPluginFormat.h"
#include "platform/XErrorHandler.h"
#include "support/GuiJuceEnvironment.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// As the standalone program does: a plug-in's X error must not end the tests.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment([] { installXErrorHandler(); }));

// Pixman makes its implementation records as it loads and keeps them only in its own statics. The LSP
// plug-ins bring it in with their library and take it away again when that is unloaded, which leaves the
// records behind. Loaded here, before any plug-in, and never unloaded, it keeps them reachable.
[[maybe_unused]] void* const pixman = dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_NODELETE);
} // namespace

// The processor time this process used, in seconds.
double processCpuSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's name, which is in brackets and may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14)
            user = std::stoull(field);
        else if (i == 15)
            system = std::stoull(field);
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double threadCpuSecondsOf(const std::function<void()>& work)
{
    const auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double before = now();
    work();
    return now() - before;
}

double cpuWhilePumping(int milliseconds)
{
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    pumpMessages(milliseconds);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return (processCpuSeconds() - cpuBefore) / wall.count();
}

LoadEveryCore::LoadEveryCore()
{
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        if (const pid_t pid = fork(); pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that is stopped
            for (volatile unsigned long n = 0;; n = n + 1)
            {
            }
        }
        else if (pid > 0)
            children.push_back(pid);
}

LoadEveryCore::~LoadEveryCore()
{
    for (const pid_t pid : children)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::unique_ptr<juce::AudioPluginInstance> createVstInstance(const juce::String& file, int index,
                                                             double sampleRate, int blockSize)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (index >= found.size())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[index], sampleRate, blockSize, error);
}

void keepLoadedLibrariesUntilExit()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(list)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const auto& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD); // one more reference, never given back
}

std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : midi)
        events.emplace_back(metadata.samplePosition, metadata.getMessage());
    return events;
}

float rms(const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel(channel, 0, buffer.getNumSamples());
}
