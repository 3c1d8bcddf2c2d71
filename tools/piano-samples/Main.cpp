// Decodes the embedded piano bank as the program is built, so that the program itself never decodes it:
// from the bank's zip archive it writes the raw decoded samples and a source that places them in the
// program's read-only data with the archive's sample map.
//
//   piano-samples bank.zip samples.raw PianoSamples.cpp
//
// Each Ogg Vorbis sample is decoded by the framework's reader exactly as a bank read at run time decodes
// it; only its left channel is kept, the one the sampler instrument plays to both of its outputs. The
// samples follow each other as native floats; the source names each by its path in the archive (in lower
// case, as the sample map's paths are looked up) with its length and its place in the data.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
struct Decoded
{
    juce::String path;
    int frames = 0;
    juce::int64 offset = 0; // in floats from the data's start
};

int fail(const juce::String& message)
{
    std::fprintf(stderr, "piano-samples: %s\n", message.toRawUTF8());
    return 1;
}

// A checksum of the bytes (64-bit FNV-1a), which tells a compiler cache that they changed.
juce::String checksumOf(const void* data, size_t size)
{
    juce::uint64 hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const juce::uint8*>(data)[i]) * 1099511628211ull;
    return juce::String::toHexString((juce::int64)hash);
}

// The bytes as a C array's initialiser, with a closing zero.
juce::String asInitialiser(const juce::MemoryBlock& bytes)
{
    juce::String text;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        text << (int)(juce::uint8)bytes[i] << (i % 24 == 23 ? ",\n" : ",");
    return text + "0";
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
        return fail("usage: piano-samples bank.zip samples.raw PianoSamples.cpp");
    const juce::File zipFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File rawFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    const juce::File sourceFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));

    juce::ZipFile zip(zipFile);
    juce::MemoryBlock sampleMap;
    juce::Array<Decoded> decoded;
    juce::MemoryOutputStream raw;
    juce::OggVorbisAudioFormat format;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(i));
        if (entry == nullptr || stream == nullptr)
            return fail("cannot read entry " + juce::String(i) + " of " + zipFile.getFullPathName());
        if (entry->filename.endsWithIgnoreCase(".sfz"))
        {
            if (!sampleMap.isEmpty())
                return fail("more than one sample map");
            stream->readIntoMemoryBlock(sampleMap);
            continue;
        }
        if (!entry->filename.endsWithIgnoreCase(".ogg"))
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(stream.release(), true));
        if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0 ||
            reader->lengthInSamples > (1 << 26))
            return fail("cannot decode " + entry->filename);
        const int frames = (int)reader->lengthInSamples;
        juce::AudioBuffer<float> audio((int)reader->numChannels, frames);
        audio.clear();
        reader->read(audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, frames);
        decoded.add(
            {entry->filename.toLowerCase(), frames, (juce::int64)(raw.getDataSize() / sizeof(float))});
        raw.write(audio.getReadPointer(0), (size_t)frames * sizeof(float));
    }
    if (sampleMap.isEmpty() || decoded.isEmpty())
        return fail("no sample map or no samples in " + zipFile.getFullPathName());
    if (!rawFile.replaceWithData(raw.getData(), raw.getDataSize()))
        return fail("cannot write " + rawFile.getFullPathName());

    juce::String table;
    for (const auto& d : decoded)
        table << "    {\"" << d.path << "\", " << d.frames << ", tn_piano_samples_begin + " << d.offset
              << "},\n";
    juce::String source;
    source << "// Made by tools/piano-samples from the piano bank's archive; not to be edited.\n"
           << "#include \"instruments/TestPianoBankData.h\"\n\n"
           << "#include <iterator>\n\n"
           << "asm(\"# piano samples " << checksumOf(raw.getData(), raw.getDataSize()) << "\\n\"\n"
           << "    \".section .rodata\\n\"\n"
           << "    \".balign 64\\n\"\n"
           << "    \"tn_piano_samples_begin:\\n\"\n"
           << "    \".incbin \\\"" << rawFile.getFullPathName() << "\\\"\\n\"\n"
           << "    \"tn_piano_samples_end:\\n\"\n"
           << "    \".previous\\n\");\n\n"
           << "extern \"C\" __attribute__((visibility(\"hidden\"))) const float tn_piano_samples_begin[];\n"
           << "extern \"C\" __attribute__((visibility(\"hidden\"))) const char tn_piano_samples_end[];\n\n"
           << "namespace\n{\n"
           << "const char sampleMap[] = {\n"
           << asInitialiser(sampleMap) << "};\n\n"
           << "const TestPianoBankData::Sample samples[] = {\n"
           << table << "};\n"
           << "} // namespace\n\n"
           << "namespace TestPianoBankData\n{\n"
           << "const char* getSampleMap()\n{\n    return sampleMap;\n}\n\n"
           << "int getNumSamples()\n{\n    return (int)std::size(samples);\n}\n\n"
           << "const Sample& getSample(int index)\n{\n    return samples[index];\n}\n\n"
           << "const void* getDataBegin()\n{\n    return tn_piano_samples_begin;\n}\n\n"
           << "const void* getDataEnd()\n{\n    return tn_piano_samples_end;\n}\n"
           << "} // namespace TestPianoBankData\n";
    if (!sourceFile.replaceWithText(source, false, false, "\n"))
        return fail("cannot write " + sourceFile.getFullPathName());
    return 0;
}
