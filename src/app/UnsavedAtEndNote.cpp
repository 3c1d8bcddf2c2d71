/*
 * Keeps text lines in a file named "unsavedatquit", either in the user's folder or in a fallback
 * folder derived from it. write tries an atomic replacement in the user folder first, and then
 * writes into the fallback folder, creating it where missing. writeAtCut writes to the one place
 * it is given, through an opened folder. take reads both places, deletes each file it read, and
 * returns their lines without empty or repeated ones. remove deletes only a file at one of those
 * two paths.
 */
#include "app/UnsavedAtEndNote.h"

#include "core/FallbackFolder.h"
#include "core/FileReplacement.h"
#include "core/WriteFailureReason.h"

#include <cerrno>

UnsavedAtEndNote::UnsavedAtEndNote(const juce::File& folder)
    : UnsavedAtEndNote(folder, FallbackFolder::of(folder))
{
}

UnsavedAtEndNote::UnsavedAtEndNote(const juce::File& folder, const juce::File& fallback)
    : userFolder(folder), fallbackFolder(fallback)
{
}

juce::File UnsavedAtEndNote::inUserFolder() const
{
    return userFolder.getChildFile("unsavedatquit");
}

juce::File UnsavedAtEndNote::inRuntimeFolder() const
{
    return fallbackFolder.getChildFile("unsavedatquit");
}

juce::File UnsavedAtEndNote::write(const juce::StringArray& texts, juce::String& whyNot,
                                   juce::String* whyNotInRuntimeFolder) const
{
    const auto writeTexts = [&texts](juce::OutputStream& out)
    {
        out << texts.joinIntoString("\n") << "\n";
        return true;
    };
    // whyNot keeps the user folder's failure even when the fallback write then succeeds, so a
    // caller can tell why the note landed elsewhere.
    if (replaceFileAtomically(inUserFolder(), writeTexts, &whyNot))
        return inUserFolder();
    const auto fallback = inRuntimeFolder();
    juce::String whyNoFolder;
    const auto folder = FallbackFolder::open(fallback.getParentDirectory(),
                                             FallbackFolder::Opening::makeWhereMissing, &whyNoFolder);
    if (folder.replace(fallback.getFileName(), texts.joinIntoString("\n") + "\n"))
        return fallback;
    // If the folder opened, the failed write is explained by errno; if it did not open, the
    // folder's own reason is given instead.
    if (whyNotInRuntimeFolder != nullptr)
        *whyNotInRuntimeFolder = folder.isOpen() ? writeFailureReason(errno) : whyNoFolder;
    return {};
}

bool UnsavedAtEndNote::writeAtCut(const juce::StringArray& texts, Place place, juce::String& whyNot) const
{
    const auto text = texts.joinIntoString("\n") + "\n";
    const auto name = inUserFolder().getFileName();
    bool written = false;
    juce::String whyNoFolder;
    OpenFolder folder;
    if (place == Place::userFolder)
    {
        folder = OpenFolder::at(userFolder);
        written = folder.isOpen() && folder.replace(name, text);
    }
    else
    {
        folder =
            FallbackFolder::open(fallbackFolder, FallbackFolder::Opening::makeWhereMissing, &whyNoFolder);
        // In the fallback folder the file is written in place rather than replaced.
        written = folder.isOpen() && folder.writeInPlace(name, text);
    }
    if (!written)
        whyNot = folder.isOpen() || whyNoFolder.isEmpty() ? writeFailureReason(errno) : whyNoFolder;
    return written;
}

bool UnsavedAtEndNote::remove(const juce::File& written) const
{
    if (written == inUserFolder())
        return written.deleteFile();
    // Any other file is left alone and reported as not removed.
    if (written != inRuntimeFolder())
        return false;
    return FallbackFolder::open(fallbackFolder, FallbackFolder::Opening::findOnly)
        .remove(written.getFileName());
}

juce::StringArray UnsavedAtEndNote::take() const
{
    juce::StringArray texts;
    const auto note = inUserFolder();
    if (note.existsAsFile())
    {
        const auto content = note.loadFileAsString();
        // The lines are kept only if the file could be deleted; otherwise the note stays where it
        // is for a later take.
        if (note.deleteFile())
            texts.addLines(content);
    }
    // Only from a fallback folder of the user's own.
    const auto fallback = inRuntimeFolder();
    const auto folder =
        FallbackFolder::open(fallback.getParentDirectory(), FallbackFolder::Opening::findOnly);
    if (const auto content = folder.read(fallback.getFileName());
        content && folder.remove(fallback.getFileName()))
        texts.addLines(*content);
    texts.removeEmptyStrings();
    // removeDuplicates(false) compares with case, so two lines that differ only in case both stay.
    texts.removeDuplicates(false);
    return texts;
}
