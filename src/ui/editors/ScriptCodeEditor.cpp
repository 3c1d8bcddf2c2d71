/*
 * Finds the framework editor's vertical scroll bar among its children and keeps painted text out
 * of that bar's column. It also listens to the bar, so that each show or hide of the bar posts a
 * full repaint.
 */
#include "ui/editors/ScriptCodeEditor.h"

ScriptCodeEditor::ScriptCodeEditor(juce::CodeDocument& document, juce::CodeTokeniser* tokeniser)
    : juce::CodeEditorComponent(document, tokeniser)
{
    // The bar is found by type; if no child is a vertical scroll bar, nothing is listened to and
    // no repaint follows a visibility change.
    for (auto* child : getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*>(child); bar != nullptr && bar->isVertical())
            verticalScrollBar = bar;
    if (verticalScrollBar != nullptr)
        verticalScrollBar->addComponentListener(this);
}

ScriptCodeEditor::~ScriptCodeEditor()
{
    if (verticalScrollBar != nullptr)
        verticalScrollBar->removeComponentListener(this);
}

void ScriptCodeEditor::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::CodeEditorComponent::backgroundColourId));
    const juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(0, 0, getWidth() - getScrollbarThickness(), getHeight());
    juce::CodeEditorComponent::paint(g);
}

void ScriptCodeEditor::componentVisibilityChanged(juce::Component&)
{
    // Posted, so that it comes after the layout of the new text, which is already waiting.
    juce::MessageManager::callAsync(
        [self = juce::Component::SafePointer<ScriptCodeEditor>(this)]
        {
            if (self != nullptr)
                self->repaint();
        });
}
