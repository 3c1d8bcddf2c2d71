#pragma once

#include "core/Archive.h"

#include <memory>

// An Archive over the entries of a juce::ZipFile. The tree and every stream it hands out share the zip file,
// so a stream may outlive the tree; the zip file's own source stream must outlive both unless the zip file
// owns it.
class ZipArchive : public Archive
{
public:
    // A new tree over every entry of zip, which the tree takes over. The caller owns the returned root.
    // A zip file without entries (an empty or unreadable archive) gives a lone root.
    static ZipArchive* createFromZipFile(juce::ZipFile* zip);

    ~ZipArchive() override = default;

    // Null for the root and for folder nodes that have no entry of their own.
    juce::InputStream* createEntryStream() override;

    // The entry's index in the zip directory; -1 for a folder without an entry, -2 for the root.
    int getEntryIndex() const { return entryIndex; }

private:
    ZipArchive(const juce::String& nodeName, Archive* parentNode, std::shared_ptr<juce::ZipFile> zip,
               int index);

    Archive* createChild(const juce::String& childName, int index) override;

    std::shared_ptr<juce::ZipFile> zipFile;
    int entryIndex;
};
