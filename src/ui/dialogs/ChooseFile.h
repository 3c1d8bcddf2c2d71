#pragma once

#include "platform/FileDialog.h"

// The desktop's file chooser for a page of the program: FileDialog's, with what it tells (a choice that
// cannot be taken whole, a chooser that broke or has not opened in time) in an "Error" box over the owner's
// window.
//
// Threading: message thread only.
bool chooseFile(juce::Component& owner, FileDialog::Choose what, const juce::String& title,
                const juce::File& start, const juce::String& filters, FileDialog::Answer answer);
