#pragma once

#include "ui/toolkit/TNComponent.h"
#include "ui/vis/TNMidiKeyboardComponent.h"

// The panel that holds the on-screen keyboard in the script editors; the keyboard fills it.
//
// Threading: message thread only.
class KeyboardVisualization : public TNComponent
{
public:
    explicit KeyboardVisualization(TonverraInterface& controller);

    void resized() override;

    TNMidiKeyboardComponent keyboard;
};
