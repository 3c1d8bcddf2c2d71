/*
 * Polls every 100 ms for the tooltip of the component under the mouse through a Source, which
 * defaults to the framework's desktop, process and modifier state. It rebuilds its wrapped text
 * only when the text changes. The layout is recomputed for the current width on every resize and
 * drawn inset by 2 pixels.
 */
#include "ui/toolkit/TooltipComponent.h"

#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLabel.h"

namespace
{
class FrameworkSource : public TooltipComponent::Source
{
public:
    juce::Component* componentUnderMouse() override
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    }
    bool isForeground(juce::Component&) override { return juce::Process::isForegroundProcess(); }
    bool isAnyMouseButtonDown() override
    {
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }
};
} // namespace

TooltipComponent::TooltipComponent(std::unique_ptr<Source> s)
    : source(s != nullptr ? std::move(s) : std::make_unique<FrameworkSource>()), tipFont(sergoeFont(15.0f))
{
    startTimer(100);
}

TooltipComponent::~TooltipComponent()
{
    stopTimer();
}

juce::String TooltipComponent::findTip()
{
    auto* component = source->componentUnderMouse();
    // There is no tip while the process is in the background, while a mouse button is held, or
    // when the component takes no tooltips or is blocked by a modal one.
    if (component == nullptr || !source->isForeground(*component) || source->isAnyMouseButtonDown())
        return {};
    auto* client = dynamic_cast<juce::TooltipClient*>(component);
    if (client == nullptr || component->isCurrentlyBlockedByAnotherModalComponent())
        return {};
    if (auto* label = dynamic_cast<TNLabel*>(component))
        return label->getShownHint();
    return client->getTooltip();
}

void TooltipComponent::timerCallback()
{
    const auto tip = findTip();
    // Unchanged text keeps the current layout and avoids a repaint.
    if (tip == tipText)
        return;
    tipText = tip;
    attributedTip.clear();
    attributedTip.setJustification(juce::Justification::topLeft);
    attributedTip.append(tipText, tipFont, juce::Colour(0xffffffff));
    resized();
}

void TooltipComponent::resized()
{
    layout.createLayout(attributedTip, (float)getWidth());
    repaint();
}

void TooltipComponent::paint(juce::Graphics& g)
{
    layout.draw(g, {2.0f, 2.0f, layout.getWidth() - 4.0f, layout.getHeight() - 4.0f});
}
