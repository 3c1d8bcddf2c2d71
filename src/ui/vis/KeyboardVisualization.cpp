#include "ui/vis/KeyboardVisualization.h"

#include "ui/vis/ProgramResources.h"

KeyboardVisualization::KeyboardVisualization(TonverraInterface& controller)
    : TNComponent(resourcesOf(controller)), keyboard(controller)
{
    addAndMakeVisible(keyboard);
}

void KeyboardVisualization::resized()
{
    keyboard.setBounds(0, 0, getWidth(), getHeight());
}
