/*
 * Hosts the on-screen keyboard, using the controller's resource archive, and stretches it over the
 * whole panel on each resize.
 */
#include "ui/vis/KeyboardVisualization.h"

#include "ui/main/PanelServices.h"

KeyboardVisualization::KeyboardVisualization(TonverraInterface& controller)
    : TNComponent(PanelServices::archiveOf(&controller)), keyboard(controller)
{
    addAndMakeVisible(keyboard);
}

void KeyboardVisualization::resized()
{
    keyboard.setBounds(0, 0, getWidth(), getHeight());
}
