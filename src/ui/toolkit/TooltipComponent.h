#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The main window's tooltip line: every 100 ms it shows the tooltip of the component under the mouse,
// following the framework's tooltip rules (a cut label's whole text in front), wrapped to its width in
// white sergoe at 15.
//
// Threading: message thread only.
class TooltipComponent : public juce::Component, private juce::Timer
{
public:
    // Where the tooltip comes from; tests inject their own.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual juce::Component* componentUnderMouse() = 0;
        virtual bool isForeground(juce::Component& component) = 0;
        virtual bool isAnyMouseButtonDown() = 0;
    };

    // With no source given, the framework's main mouse source and process state.
    explicit TooltipComponent(std::unique_ptr<Source> source = nullptr);
    ~TooltipComponent() override;

    const juce::String& getTipText() const { return tipText; }

    // The text the framework's rules give for the component under the mouse now.
    juce::String findTip();

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;

    std::unique_ptr<Source> source;
    juce::String tipText;
    juce::Font tipFont;
    juce::AttributedString attributedTip;
    juce::TextLayout layout;
};
