#pragma once

#include "platform/FileDialog.h"

// The desktop's file chooser for a page of the program: FileDialog's, with what it tells in a box over the
// owner's window: "Error" for a choice that cannot be taken whole or a chooser that broke, "File Chooser"
// for one that runs on (it has not opened in time) or was closed as the owner went, which is told over the
// window that held the owner. The box that says the one open already shows no window goes the moment the
// chooser shows one or ends.
//
// Threading: message thread only.
bool chooseFile(juce::Component& owner, FileDialog::Choose what, const juce::String& title,
                const juce::File& start, const juce::String& filters, FileDialog::Answer answer);
