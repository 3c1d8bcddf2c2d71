/*
 * Builds a section or dialog title bar whose background drawable is stretched over the whole bar
 * in paint, with a light grey title label on top. The question-mark help button is made only when
 * a listener is given, and its clicks go to that listener's helpButtonClicked. resized places the
 * title from the left margin and keeps a square as high as the text free at the right, whether or
 * not the button exists.
 */
#include "ui/toolkit/TNHeaderComponent.h"

#include "app/resources/ResourceArchive.h"

TNHeaderComponent::TNHeaderComponent(ResourceArchive* archive, const juce::String& title, TNHeaderListener* l)
    : TNComponent(archive), listener(l)
{
    background = resources->loadSVG("header_background");
    titleLabel.reset(addLabel(title));
    titleLabel->setColour(juce::Label::textColourId, juce::Colour(0xffd3d3d3));

    if (listener != nullptr)
    {
        helpButton =
            std::make_unique<juce::DrawableButton>("helpbutton", juce::DrawableButton::ImageStretched);
        helpButton->addListener(this);
        helpButton->setTooltip(title + " help");
        auto normal = resources->loadSVG("questionmarkbutton");
        auto over = resources->loadSVG("questionmarkbuttonover");
        // The pressed state reuses the normal image, so only hovering changes the look.
        helpButton->setImages(normal.get(), over.get(), normal.get());
        addAndMakeVisible(helpButton.get());
    }
}

TNHeaderComponent::~TNHeaderComponent() = default;

int TNHeaderComponent::getPreferredWidth() const
{
    return juce::roundToInt(titleLabel->getFont().getStringWidthFloat(titleLabel->getText())) + 50;
}

void TNHeaderComponent::paint(juce::Graphics& g)
{
    // loadSVG may give nothing, and then the bar paints nothing.
    if (background != nullptr)
        background->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void TNHeaderComponent::resized()
{
    // For a 40-pixel bar, textHeight is 36 and top is 2, so the title spans width minus 46 and the
    // button sits at width minus 39, y 4, 32 by 32.
    const int textHeight = (int)(0.9 * getHeight());
    const int top = (getHeight() - textHeight) / 2;
    titleLabel->setJustificationType(juce::Justification::centredLeft);
    titleLabel->setBounds(margin, top, getWidth() - 2 * margin - textHeight, textHeight);
    if (helpButton != nullptr)
        helpButton->setBounds(getWidth() - textHeight - 3, top + 2, textHeight - 4, textHeight - 4);
}

void TNHeaderComponent::buttonClicked(juce::Button* button)
{
    if (button == helpButton.get() && listener != nullptr)
        listener->helpButtonClicked();
}
