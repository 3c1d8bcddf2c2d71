// The part every fuzz target shares. Built with libFuzzer (TN_LIBFUZZER) it writes the target's generated
// seeds into $TN_FUZZ_SEED_DIR before the fuzzer reads its corpus; built by the ordinary build it makes the
// target a replay tool instead:
//     fuzz-<name> <file or folder>...      feeds the generated seeds, then every file given and every file
//                                          below every folder given
//     fuzz-<name> --write-seeds <folder>   writes the generated seeds

#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

__attribute__((weak)) std::vector<juce::MemoryBlock> fuzzSeeds()
{
    return {};
}

__attribute__((weak)) void fuzzFinish() {}

void fuzzFault(const char* what)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

const juce::File& fuzzScratchFolder()
{
    struct Folder
    {
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
        const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getChildFile("tonverra-fuzz-" + juce::String((int)getpid()));
    };
    static const Folder folder;
    return folder.file;
}

namespace
{
bool writeSeeds(const juce::File& folder)
{
    if (!folder.createDirectory())
        return false;
    int index = 0;
    for (const auto& seed : fuzzSeeds())
        if (!folder.getChildFile("generated-" + juce::String(index++))
                 .replaceWithData(seed.getData(), seed.getSize()))
            return false;
    return true;
}
} // namespace

#ifdef TN_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("TN_FUZZ_SEED_DIR"); folder != nullptr && *folder != 0)
        if (!writeSeeds(juce::File(folder)))
            fuzzFault("the generated seeds could not be written");
    return 0;
}
#else
int main(int argc, char** argv)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (argc == 3 && juce::String(argv[1]) == "--write-seeds")
    {
        if (writeSeeds(cwd.getChildFile(argv[2])))
            return 0;
        std::fprintf(stderr, "cannot write the seeds to %s\n", argv[2]);
        return 1;
    }

    int replayed = 0;
    for (const auto& seed : fuzzSeeds())
    {
        LLVMFuzzerTestOneInput(static_cast<const uint8_t*>(seed.getData()), seed.getSize());
        ++replayed;
    }
    for (int i = 1; i < argc; ++i)
    {
        const auto path = cwd.getChildFile(argv[i]);
        juce::Array<juce::File> files;
        if (path.isDirectory())
            files = path.findChildFiles(juce::File::findFiles, true);
        else
            files.add(path);

        for (const auto& file : files)
        {
            juce::MemoryBlock data;
            if (!file.loadFileAsData(data))
            {
                std::fprintf(stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            LLVMFuzzerTestOneInput(static_cast<const uint8_t*>(data.getData()), data.getSize());
            ++replayed;
        }
    }

    fuzzFinish();
    std::printf("%d inputs read\n", replayed);
    return 0;
}
#endif
