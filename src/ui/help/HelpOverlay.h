#pragma once

#include "ui/help/HelpPageTable.h"
#include "ui/help/HelpTargets.h"

#include <memory>
#include <vector>

class ResourceArchive;
class TNComponent;

// The paged interactive help: a 65-pixel bar across the top of a window's content with the title, a page
// counter, a button per introduction page, Previous, Next and Close; the content darkened except for the
// controls the page talks about, with a text box and an arrow beside them; introduction pages as a
// picture panel in the middle. One overlay per window (see HelpScope).
//
// Threading: message thread only.

// The text box beside the highlighted controls.
class HelpTextComponent : public juce::Component
{
public:
    /** Lays the box out for a page at the given width; it keeps its position. */
    void setText(const juce::String& title, const juce::String& text, int width);
    void paint(juce::Graphics& g) override;

    static constexpr int margin = 8;

private:
    juce::TextLayout layout;
};

// The picture panel of an introduction page.
class CustomHelpComponent : public juce::Component
{
public:
    CustomHelpComponent(ResourceArchive* resources, const juce::String& caption,
                        const juce::String& pictureName, const juce::String& title, const juce::String& text);
    void paint(juce::Graphics& g) override;

    juce::Drawable* getPicture() const { return picture.get(); }
    juce::HyperlinkButton* getLink() const { return link.get(); }

    /** Makes the panel no taller than maximumHeight where it can: the picture shrinks first, and the text
        widens up to maximumWidth when the picture would shrink below minimumPictureScale. */
    void fitWithin(int maximumWidth, int maximumHeight);

    static constexpr int margin = 8;
    static constexpr int panelWidth = 700;
    static constexpr float minimumPictureScale = 0.6f;

private:
    void buildLayout(const juce::String& title, const juce::String& text);
    void layOut(int width, float pictureScale);

    std::unique_ptr<juce::Drawable> picture;
    juce::AttributedString attributed;
    juce::TextLayout layout;
    juce::String caption;
    std::unique_ptr<juce::HyperlinkButton> link;
};

class HelpComponent : public juce::Component, public juce::Button::Listener, public juce::KeyListener
{
public:
    HelpComponent(ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                  std::vector<int> pages);
    ~HelpComponent() override;

    void showCurrentPage();

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    const std::vector<int>& getPages() const { return pages; }
    int getCurrentIndex() const { return currentIndex; }
    int getLastSide() const { return lastSide; }
    /** The page on screen, its placeholders replaced. */
    const HelpPage& getShownPage() const { return shown; }
    juce::Component* getContent() const { return content; }
    juce::Label* getTitleLabel() const { return titleLabel.get(); }
    juce::DrawableButton* getCloseButton() const { return closeButton.get(); }
    juce::DrawableButton* getPreviousButton() const { return previousButton.get(); }
    juce::DrawableButton* getNextButton() const { return nextButton.get(); }
    const juce::OwnedArray<juce::TextButton>& getQuickButtons() const { return quickButtons; }
    HelpTextComponent* getTextBox() const { return textBox.get(); }
    juce::Drawable* getArrow() const { return arrow.get(); }
    CustomHelpComponent* getPicturePanel() const { return picturePanel.get(); }

    static constexpr int barHeight = 65;
    // The room a picture panel leaves around itself below the bar.
    static constexpr int pictureGap = 4;
    static const juce::Colour darkening;

    enum Side
    {
        above,
        below,
        leftOf,
        rightOf
    };

private:
    bool placeText(const juce::String& title, const juce::String& text, juce::Rectangle<int> area, int side);
    std::unique_ptr<juce::DrawableButton> makeImageButton(const juce::String& normalImage,
                                                          const juce::String& overImage,
                                                          const juce::String& tooltip);
    juce::TextButton* makeQuickButton(const juce::String& label);
    void makeBarButtons();

    ResourceArchive* resources;
    juce::Component* content;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::DrawableButton> closeButton, previousButton, nextButton;
    juce::OwnedArray<juce::TextButton> quickButtons;
    std::unique_ptr<HelpTextComponent> textBox;
    std::unique_ptr<CustomHelpComponent> picturePanel;
    std::unique_ptr<juce::Drawable> arrow;
    const juce::String title;
    const std::vector<int> pages;
    int currentIndex = 0;
    int lastSide = 0;
    HelpPage shown;
    bool shownOnce = false;
};

/** Opens a new overlay over the window that holds owner, replacing that window's overlay (deleted after
    the new one is made); nothing happens with an empty list. */
void openHelpOverlay(ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                     std::vector<int> pages);

/** The overlay open over the window that holds the component, or null. */
HelpComponent* currentHelpOverlay(juce::Component* anyInWindow);

/** Closes the overlay of the window that holds the component, if any. */
void closeHelpOverlay(juce::Component* anyInWindow);

/** The ids from first up to, not including, helpPageListEnd. */
std::vector<int> helpPageList(std::initializer_list<int> ids);

/** Opens the owner's help with pages first, more... ended by helpPageListEnd; the first id is always
    taken. */
template <typename... Ids>
void showHelp(TNComponent* owner, const juce::String& title, int first, Ids... more);

/** Appends first, more... (up to helpPageListEnd) to pages, which may hold pages already, and opens the
    help with the whole list. */
template <typename... Ids>
void showHelpWithPages(TNComponent* owner, const juce::String& title, std::vector<int>& pages, int first,
                       Ids... more);

void showHelpPages(TNComponent* owner, const juce::String& title, std::vector<int> pages);

template <typename... Ids>
void showHelp(TNComponent* owner, const juce::String& title, int first, Ids... more)
{
    auto list = helpPageList({static_cast<int>(more)...});
    list.insert(list.begin(), first);
    showHelpPages(owner, title, std::move(list));
}

template <typename... Ids>
void showHelpWithPages(TNComponent* owner, const juce::String& title, std::vector<int>& pages, int first,
                       Ids... more)
{
    pages.push_back(first);
    for (int id : helpPageList({static_cast<int>(more)...}))
        pages.push_back(id);
    showHelpPages(owner, title, pages);
}
