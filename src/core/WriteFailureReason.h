#pragma once

#include <juce_core/juce_core.h>

/** Why a file could not be written, in the words the user reads: the usual causes of a failed save in
    plain words ("no space left on the disk", "the folder is read-only"), the system's own text for the
    rare rest. Fit to stand in parentheses after the file it is about, now or at a later start.
    Threading: any thread except the audio thread (it makes a string). */
juce::String writeFailureReason(int errorNumber);

/** The advice for a write that failed for that reason (writeFailureReason's words): where the disk or its
    connection failed, not the folder, advice that fits that, with no word of room or of write permission,
    which would not help; else the caller's own advice for the folder. */
juce::String writeFailureAdvice(const juce::String& reason, const juce::String& folderAdvice);
