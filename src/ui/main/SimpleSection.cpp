/*
 * Builds one titled box of the essential page: a large light title label with a help button beside
 * it, over a dark rounded panel. The constructor creates both children, resized sizes the title to
 * its text and puts the button just right of it, and paint draws the panel from the title's bottom
 * down. Child code places its controls with the Rows geometry from makeRowLayout, which starts
 * below the title, and can then shrink the box with fitHeightToChildren. A help click is passed to
 * the listener with this section.
 */
#include "ui/main/SimpleSection.h"

#include "app/resources/ResourceArchive.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNFonts.h"

#include <cmath>

SimpleSection::SimpleSection(const juce::String& title, ResourceArchive* r, SimpleSectionListener* l)
    : TNComponent(r), listener(l)
{
    titleLabel.reset(addLabel(title));
    titleLabel->setColour(juce::Label::textColourId, juce::Colour(0xffeeeeee));
    titleLabel->setFont(bebasFont(40.0f));
    helpButton = std::make_unique<juce::DrawableButton>("helpbutton", juce::DrawableButton::ImageStretched);
    helpButton->setEdgeIndent(3);
    // With no resource archive the help button gets no images.
    if (resources != nullptr)
    {
        auto normal = resources->loadSVG("questionmarkbutton");
        auto over = resources->loadSVG("questionmarkbuttonover");
        helpButton->setImages(normal.get(), over.get(), normal.get());
    }
    helpButton->setTooltip(title + " help");
    helpButton->addListener(this);
    addAndMakeVisible(helpButton.get());
}

SimpleSection::~SimpleSection() = default;

SimpleSection::Rows SimpleSection::makeRowLayout() const
{
    Rows rows{};
    const int margin = 6;
    rows.top = titleLabel->getBottom() + 10;
    // Layout id 2 is the one resized treats as the plug-in layout, so rows there are 3 px shorter.
    rows.rowHeight = currentLayoutId == 2 ? 23 : 26;
    rows.innerWidth = getWidth() - 2 * margin;
    // For a width of 300: innerWidth 288, labelWidth round(129.6) = 130, valueX 136, valueWidth
    // 152, halfWidth 73 (73 + 6 + 73 = 152), thirdWidth 46.
    rows.labelWidth = juce::roundToInt(0.45 * rows.innerWidth);
    rows.valueX = margin + rows.labelWidth;
    rows.valueWidth = rows.innerWidth - rows.labelWidth - margin;
    rows.halfWidth = (rows.innerWidth - rows.labelWidth - 12) / 2;
    rows.thirdWidth = (rows.innerWidth - rows.labelWidth - 18) / 3;
    return rows;
}

void SimpleSection::fitHeightToChildren()
{
    int bottom = 0;
    for (auto* child : getChildren())
        bottom = juce::jmax(bottom, child->getBottom());
    // The 10 px pads the panel below its lowest child; with no children the height is 10.
    setSize(getWidth(), bottom + 10);
}

void SimpleSection::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff303030));
    // The panel starts at the title's bottom, so the title stands on the page's own background.
    g.fillRoundedRectangle(0.0f, (float)titleLabel->getBottom(), (float)getWidth(),
                           (float)(getHeight() - titleLabel->getBottom()), 5.0f);
}

void SimpleSection::resized()
{
    const bool plugin = currentLayoutId == 2;
    // The title is as wide as its text at the height it is drawn at, so the help button stands beside it.
    titleLabel->setSize(titleLabel->getWidth(), plugin ? 36 : 40);
    const auto border = titleLabel->getBorderSize();
    const int titleWidth = (int)std::ceil(titleLabel->getLookAndFeel()
                                              .getLabelFont(*titleLabel)
                                              .getStringWidthFloat(titleLabel->getText())) +
                           border.getLeftAndRight();
    titleLabel->setBounds(0, 0, titleWidth, plugin ? 36 : 40);
    if (plugin)
        helpButton->setBounds(titleLabel->getRight() + 3, 9, 18, 18);
    else
        helpButton->setBounds(titleLabel->getRight() + 4, 10, 20, 20);
    // Lets the parent place its sections again once this title and button have their final bounds.
    if (relayParent && getParentComponent() != nullptr)
        getParentComponent()->resized();
}

void SimpleSection::buttonClicked(juce::Button*)
{
    // With no listener the click does nothing.
    if (listener != nullptr)
        listener->sectionHelpClicked(this);
}

void NotesBackground::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff303030), 0.0f, juce::Colour(0xff202020),
                                                     (float)getHeight()));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
}
