#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <sys/types.h>

// A folder opened once: its files are found, made, replaced and removed relative to it, and never through
// a link, so that what a name leads to cannot change between the folder's check and a file's use.
//
// Threading: any thread except the audio thread (file I/O); one thread uses an object at a time.
class OpenFolder
{
public:
    OpenFolder() = default;
    /** Takes over the descriptor of an open folder (-1: none). */
    explicit OpenFolder(int folderDescriptor) : descriptor(folderDescriptor) {}
    /** The folder at the path, links on the way followed (the user folder, wherever the user put it); not
        open where there is no folder. */
    static OpenFolder at(const juce::File& folder);

    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    ~OpenFolder();

    bool isOpen() const { return descriptor >= 0; }
    int get() const { return descriptor; }

    /** The file of that name opened with the flags, O_NOFOLLOW and O_CLOEXEC: -1, with errno, when it
        cannot be, or when the name is a link. */
    int open(const juce::String& name, int flags, mode_t mode = 0644) const;
    /** The text of the plain file of that name; none where there is none, or something else. */
    std::optional<juce::String> read(const juce::String& name) const;
    /** Replaces the file of that name with the text in one step: written under another name (made new,
        named as FileReplacement names its temporaries, and held by its writer until renamed), flushed, then
        renamed over it. False, with the file untouched and errno saying why, when it cannot be. */
    bool replace(const juce::String& name, const juce::String& text) const;
    /** Writes the file of that name in place, with no temporary and no rename, for what must land where a
        rename may take longer than there is time for (a quit cut short on a slow disk): a process that ends
        as it writes may leave it half written. False, with errno, when it cannot be. */
    bool writeInPlace(const juce::String& name, const juce::String& text) const;
    /** Why no file can be written in it now, in the user's words (writeFailureReason), or "" when one can:
        a page is written into a held temporary there, which is then removed. A folder that is not open takes
        none. */
    juce::String whyTakesNoFiles() const;
    /** Removes the entry of that name (a link itself, never what it leads to); false when it cannot. */
    bool remove(const juce::String& name) const;
    /** Removes the folder of that name where it is empty. */
    void removeEmptyFolder(const juce::String& name) const;
    bool hasFile(const juce::String& name) const;
    bool hasFolder(const juce::String& name) const;
    /** The names of its entries. */
    juce::StringArray names() const;

    /** Called with the temporary's name between its writing and its rename, where another run's start may
        come: a test puts one there. Empty outside tests; set while no file is being replaced. */
    static std::function<void(const juce::String& temporary)> beforeRename;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE(OpenFolder)
};
