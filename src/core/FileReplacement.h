#pragma once

#include "core/OpenFolder.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a file so that a reader never sees it half-written: what write() makes goes into a hidden
    temporary file beside the target (".<name>.tonverra-write-<16 hex digits>.tmp", held by its writer
    until it is gone), which
    is flushed to the disk and then renamed over the target in one step. The old file stays whole until
    the new one is complete, also across a power cut. False, with the target untouched and the temporary
    file removed, when write() answers false or writing, flushing or the rename fails; whyNot, when given,
    then receives the reason in the user's words (writeFailureReason: "no space left on the disk").
    Threading: any thread except the audio thread (file I/O). */
bool replaceFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                           juce::String* whyNot = nullptr);

/** The same for a whole XML document (UTF-8, the framework's default layout). */
bool replaceFileWithXml(const juce::File& target, const juce::XmlElement& document,
                        juce::String* whyNot = nullptr);

/** Writes a new file the same way, only where none of that name exists: a file that appears meanwhile is
    kept and the new one is not written (false, whyNot "File exists"). */
bool createFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                          juce::String* whyNot = nullptr);

/** Why no file can be written in the folder now, in the user's words (writeFailureReason), or "" when one
    can: makes the folder when it is missing, then writes a page into a temporary file there (named and held
    as above, so that a start clears it should the program end meanwhile) and removes it. A full disk and a
    read-only folder are found; a disk with room for a page but not for a whole save is not. */
juce::String whyFolderTakesNoFiles(const juce::File& folder);

/** Removes the temporary files of replacements in the folder that were never finished (the program was
    ended between writing and renaming): only names of the form above, which carry a mark only this
    program writes, that no writer holds now. A file of any other name is left, whatever it looks like. */
void removeStaleTemporaryFiles(const juce::File& folder);
/** The same in an opened folder (the fallback folder, whose files are reached only through it). */
void removeStaleTemporaryFiles(const OpenFolder& folder);

/** Moves a file that could not be read out of the way of the next write, as "<name>.unreadable" or,
    when that is taken, the first free one of "<stem>-2<extension>.unreadable", "-3" and on (a second
    "Default.tnproject" becomes "Default-2.tnproject.unreadable"), so that the user can still recover
    it. Its new place, or a nonexistent file when the move failed. */
juce::File keepUnreadableFileAside(const juce::File& file);
