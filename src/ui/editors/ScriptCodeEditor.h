#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The script editors' code editor. The framework's editor lays out new text on a later message and then
// repaints only the lines left of its vertical scroll bar, so when the scroll bar hides meanwhile (a
// shorter script came in), a window that paints in between keeps the old text in the scroll bar's
// column. This one repaints itself after that layout whenever the scroll bar shows or hides.
//
// Threading: message thread only.
class ScriptCodeEditor : public juce::CodeEditorComponent, private juce::ComponentListener
{
public:
    ScriptCodeEditor(juce::CodeDocument& document, juce::CodeTokeniser* tokeniser);
    ~ScriptCodeEditor() override;

private:
    void componentVisibilityChanged(juce::Component& scrollBar) override;

    juce::ScrollBar* verticalScrollBar = nullptr;
};
