#pragma once

#include <juce_core/juce_core.h>

// What the end of a run could not save, kept for the next start to tell once. It goes into the file
// "unsavedatquit" of the user folder or, where that cannot be written (a full disk, a read-only folder), into
// the user folder's fallback folder in the user's runtime folder (see FallbackFolder), so that only a start
// with the same user folder tells it. Only a fallback folder of the user's own is read, written or removed
// from.
//
// Threading: any thread but the audio thread; the owner keeps the calls apart.
class UnsavedAtEndNote
{
public:
    explicit UnsavedAtEndNote(const juce::File& userFolder);
    /** The same with the user folder's fallback folder (FallbackFolder::of) worked out already. */
    UnsavedAtEndNote(const juce::File& userFolder, const juce::File& fallbackFolder);

    /** Replaces the note with the texts, one a line: in the user folder, else in the runtime folder. The
        file written, or a nonexistent one when neither place took it; whyNot then holds why the user folder
        did not, and whyNotInRuntimeFolder (when given) why the fallback folder did not (in the user's
        words). */
    juce::File write(const juce::StringArray& texts, juce::String& whyNot,
                     juce::String* whyNotInRuntimeFolder = nullptr) const;
    enum class Place
    {
        userFolder,
        runtimeFolder
    };
    /** For a quit cut short: writes the note in the one place, adding nothing to a note there. In the
        runtime folder, whose disk takes it at once, in place, with no rename that a slow disk could hold up;
        in the user folder, whose disk may be slow or not answer (this then waits as long as it does not),
        through a temporary renamed into place, so that a process that ends meanwhile leaves no empty or
        half-written note there. False, with why not in the user's words, when it cannot. */
    bool writeAtCut(const juce::StringArray& texts, Place place, juce::String& whyNot) const;
    /** Removes the note that write answered, in its place (the fallback folder only where it is the user's
        own); false where it cannot be. */
    bool remove(const juce::File& written) const;
    /** The texts of every note found, and the notes go: a note that cannot be removed (its folder cannot be
        written now) stays for a start that can, and is not told now, so that it is told once. */
    juce::StringArray take() const;

    juce::File inUserFolder() const;
    /** The note in the user folder's fallback folder. */
    juce::File inRuntimeFolder() const;

private:
    const juce::File userFolder, fallbackFolder;
};
