#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TNComponent;
class TonverraInterface;

// The standalone's audio device panels belong to its shell, which the shared interface library does not
// link. The shell registers here how to make them; without a registration the pages leave the device
// section out (the plug-in never registers).
//
// Threading: message thread only.
class EssentialDeviceSelector : public juce::Component
{
public:
    // Places the selector's rows in a section of this width from y = top with rows of rowHeight, 5 apart;
    // answers the y below the last row.
    virtual int layoutInSection(int width, int top, int rowHeight, int iconSize, juce::Colour labelColour,
                                juce::Colour listTextColour) = 0;
    virtual void showHelp(TNComponent& owner) = 0;
    virtual void collectHelpPages(std::vector<int>& pages) = 0;
};

struct DeviceSections
{
    // The essential page's selector over the controller's device manager.
    std::function<std::unique_ptr<EssentialDeviceSelector>(TonverraInterface*)> makeEssentialSelector;
    // The advanced page's audio device section (a setting section, stacked like the others).
    std::function<std::unique_ptr<juce::Component>(TonverraInterface*)> makeAdvancedSection;
    // The help pages the advanced section adds to the page's help.
    std::function<void(juce::Component&, std::vector<int>&)> collectAdvancedHelpPages;

    static DeviceSections& get();
};
