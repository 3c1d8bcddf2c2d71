// The song-file reader under fuzzing. Built with libFuzzer (see CMakeLists.txt here and
// tools/fuzz-songfile.sh) it is the fuzzer's entry; built by the main build it replays files instead:
//     fuzz-songfile <file or folder>...
// reads every file given, and every file below every folder given, through the same entry.

#include "engine/score/SongFile.h"

#include <cstdio>
#include <cstdlib>

namespace
{
std::vector<uint8_t> bytesOf(const Song& song)
{
    juce::MemoryOutputStream stream;
    SongFileOutput out(stream);
    if (!writeSong(out, song))
    {
        std::fprintf(stderr, "an accepted song could not be written\n");
        std::abort();
    }

    const auto* bytes = static_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(bytes, bytes + stream.getDataSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool headerOnly : {true, false})
    {
        juce::MemoryInputStream stream(data, size, false);
        const auto song = readSongFile(stream, ".ttab", headerOnly);
        if (song == nullptr || headerOnly)
            continue;

        // What the reader accepts, the writer must be able to write in a form the reader accepts again.
        const auto written = bytesOf(*song);
        juce::MemoryInputStream again(written.data(), written.size(), false);
        if (readSongFile(again, ".ttab", false) == nullptr)
        {
            std::fprintf(stderr, "the writer made a file the reader refuses\n");
            std::abort();
        }
    }
    return 0;
}

#ifndef TN_LIBFUZZER
int main(int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i]);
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

    std::printf("%d inputs read\n", replayed);
    return 0;
}
#endif
