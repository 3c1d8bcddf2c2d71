// The song-file reader under fuzzing: every file it accepts must be written back in a form it accepts again.

#include "../FuzzTarget.h"
#include "engine/score/SongFile.h"

namespace
{
std::vector<uint8_t> bytesOf(const Song& song)
{
    juce::MemoryOutputStream stream;
    SongFileOutput out(stream);
    if (!writeSong(out, song))
        fuzzFault("an accepted song could not be written");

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
            fuzzFault("the writer made a file the reader refuses");
    }
    return 0;
}
