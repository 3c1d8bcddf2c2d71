#pragma once

#include <juce_core/juce_core.h>

// A new folder under the temporary folder ($TMPDIR, else /tmp) that only this user may enter, made by
// mkdtemp so that no other process is given the same one, and removed with everything in it when the
// object goes. The plug-in check gives one to each file's child, which opens the plug-in with a folder
// of its own as its home: whatever a plug-in writes while it is checked lands there and goes with it.
//
// Threading: one thread uses an object; objects on different threads are independent.
class PrivateFolder
{
public:
    /** Makes the folder, named prefix and six characters; see exists() and getFailure(). */
    explicit PrivateFolder(const juce::String& prefix);
    ~PrivateFolder();

    bool exists() const { return folder != juce::File(); }
    const juce::File& getFile() const { return folder; }
    /** Why the folder could not be made (the system's reason); empty when it was. */
    const juce::String& getFailure() const { return failure; }

private:
    juce::File folder;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE(PrivateFolder)
};
