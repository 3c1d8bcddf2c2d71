#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The script editors' code editor. The framework's editor lays out new text on a later message and then
// repaints only the lines left of its vertical scroll bar's column, whether the bar shows or not. So text
// is never drawn into that column here: a long line ends where the scroll bar would begin, and no part of
// it stays there when a shorter script comes in. And when the scroll bar hides meanwhile (a shorter
// script came in), a window that paints in between would keep the bar in the column: this editor
// repaints itself after that layout whenever the scroll bar shows or hides.
//
// Threading: message thread only.
class ScriptCodeEditor : public juce::CodeEditorComponent, private juce::ComponentListener
{
public:
    ScriptCodeEditor(juce::CodeDocument& document, juce::CodeTokeniser* tokeniser);
    ~ScriptCodeEditor() override;

    void paint(juce::Graphics& g) override;

private:
    void componentVisibilityChanged(juce::Component& scrollBar) override;

    juce::ScrollBar* verticalScrollBar = nullptr;
};
