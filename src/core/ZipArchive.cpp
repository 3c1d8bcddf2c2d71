#include "core/ZipArchive.h"

#include "core/Utf8.h"

#include <cstring>

namespace
{
// The framework takes an entry's name for UTF-8 unchecked, and its text operations read past the end of a
// broken or overlong sequence. A name that is no UTF-8 (older zip tools write their code page) is read as
// Latin-1.
juce::String entryName(const juce::String& stored)
{
    const char* bytes = stored.toRawUTF8();
    const size_t length = std::strlen(bytes);
    if (isWellFormedUtf8(bytes, length))
        return stored;
    juce::String name;
    name.preallocateBytes(2 * length);
    for (size_t i = 0; i < length; ++i)
        name += juce::String::charToString((juce::juce_wchar)(unsigned char)bytes[i]);
    return name;
}

// An entry stream that keeps the zip file it reads through alive.
class SharedZipEntryStream : public juce::InputStream
{
public:
    SharedZipEntryStream(std::shared_ptr<juce::ZipFile> zip, juce::InputStream* entryStream)
        : zipFile(std::move(zip)), stream(entryStream)
    {
    }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }
    bool isExhausted() override { return stream->isExhausted(); }
    int read(void* destBuffer, int maxBytesToRead) override
    {
        return stream->read(destBuffer, maxBytesToRead);
    }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return stream->setPosition(newPosition); }

private:
    std::shared_ptr<juce::ZipFile> zipFile; // declared first: destroyed after the stream that reads it
    std::unique_ptr<juce::InputStream> stream;
};
} // namespace

ZipArchive::ZipArchive(const juce::String& nodeName, Archive* parentNode, std::shared_ptr<juce::ZipFile> zip,
                       int index)
    : Archive(nodeName, parentNode), zipFile(std::move(zip)), entryIndex(index)
{
}

ZipArchive* ZipArchive::createFromZipFile(juce::ZipFile* zip)
{
    auto* root = new ZipArchive("root", nullptr, std::shared_ptr<juce::ZipFile>(zip), -2);

    if (zip != nullptr)
        for (int i = 0; i < zip->getNumEntries(); ++i)
            if (const auto* entry = zip->getEntry(i))
                root->addPath(entryName(entry->filename), i);

    return root;
}

Archive* ZipArchive::createChild(const juce::String& childName, int index)
{
    return new ZipArchive(childName, this, zipFile, index);
}

juce::InputStream* ZipArchive::createEntryStream()
{
    if (zipFile == nullptr || entryIndex < 0)
        return nullptr;

    auto* entryStream = zipFile->createStreamForEntry(entryIndex);
    if (entryStream == nullptr)
        return nullptr;
    return new SharedZipEntryStream(zipFile, entryStream);
}
