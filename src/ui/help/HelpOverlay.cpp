/*
 * Shows paged help as an overlay bar across the top of a window's content. For each page,
 * HelpComponent either highlights the page's target controls and places a HelpTextComponent box
 * with an arrow on the first side where it fits, or it dims the whole content. On introduction
 * pages it also shows a CustomHelpComponent with a picture fitted under the bar. openHelpOverlay
 * hands the overlay to the window's HelpScope and then shows its first page, and closing goes
 * through that scope, which deletes the overlay. Keys pressed on the content page through the help
 * or close it.
 */
#include "ui/help/HelpOverlay.h"

#include "app/resources/ResourceArchive.h"
#include "core/ProductInfo.h"
#include "ui/toolkit/LayoutIntent.h"
#include "ui/toolkit/TNComponent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNLookAndFeel.h"
#include "ui/toolkit/WebLinkButton.h"

namespace
{
const juce::Colour bodyColour(0xff555555), boxColour(0xffeeeeee);
const char* const previousHint = "Previous (Left key)";
const char* const nextHint = "Next (Right key)";

// quickLabel names the page's quick button, picture the archived drawable shown with it, and
// caption the heading placed after its text, above the picture; the last page has neither picture
// nor caption.
struct IntroductionPage
{
    const char* quickLabel;
    const char* picture;
    const char* caption;
};

// Pages 0 to 5: the introduction pages, which never have targets.
const IntroductionPage introductionPages[] = {{"Introduction", "setup", "Setup"},
                                              {"Quick Start", "flow_standalone", "Signal Flow"},
                                              {"Connect to DAW", "flow_standalone_daw", "Signal Flow"},
                                              {"Plugin to DAW", "flow_plugin", "Signal Flow"},
                                              {"Other Programs", "flow_garageband", "Signal Flow"},
                                              {"Tracking Issues?", "", ""}};

// Ids 0 to 5 index introductionPages directly, so this check guards each lookup into that table.
bool isIntroductionPage(int id)
{
    return id >= 0 && id <= 5;
}

juce::Font bebas(float height)
{
    return juce::Font("bebas", "Regular", height);
}

juce::Font sergoe(float height)
{
    return juce::Font("sergoe", "Regular", height);
}

// Places a drawable at its own size with its top-left corner at (x, y).
void placeAtOwnSize(juce::Drawable& drawable, int x, int y)
{
    // Stretching to a rectangle of the drawable's own size leaves it unscaled and only moves it.
    const auto bounds = drawable.getDrawableBounds();
    drawable.setTransformToFit({(float)x, (float)y, bounds.getWidth(), bounds.getHeight()},
                               juce::RectanglePlacement::stretchToFit);
}

juce::Point<int> ownSize(const juce::Drawable& drawable)
{
    const auto bounds = drawable.getDrawableBounds();
    return {(int)bounds.getWidth(), (int)bounds.getHeight()};
}

// An id missing from the table resolves from an empty HelpPage instead of failing.
HelpPage shownPage(int id)
{
    const auto& table = helpPages();
    const auto it = table.find(id);
    return resolveHelpPage(it != table.end() ? it->second : HelpPage{});
}

const char* const gettingStartedPath = "/getting-started";
} // namespace

const juce::Colour HelpComponent::darkening(0xbf000000);

// The text is laid out for the width less both margins; the box is then at least the given width
// and at least 100 pixels high.
void HelpTextComponent::setText(const juce::String& title, const juce::String& text, int width)
{
    juce::AttributedString attributed;
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.setJustification(juce::Justification::topLeft);
    // Without a title the body text starts at the top of the box.
    if (title.isNotEmpty())
        attributed.append(title + "\n", bebas(40.0f), accentColour);
    attributed.append(text, sergoe(18.0f), bodyColour);
    layout.createLayout(attributed, (float)(width - 2 * margin));
    setSize(juce::jmax(width, (int)layout.getWidth()), juce::jmax(100, (int)layout.getHeight() + 2 * margin));
    // A page whose box keeps the size and place of the page before (two pages on one control) would
    // otherwise leave that page's text on screen.
    repaint();
}

void HelpTextComponent::paint(juce::Graphics& g)
{
    g.setColour(boxColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    layout.draw(g, getLocalBounds().reduced(margin).toFloat());
}

// Without an archive or a picture name the panel has no picture and holds only text and the link.
CustomHelpComponent::CustomHelpComponent(ResourceArchive* resources, const juce::String& captionText,
                                         const juce::String& pictureName, const juce::String& title,
                                         const juce::String& text)
    : caption(captionText)
{
    if (pictureName.isNotEmpty() && resources != nullptr)
        picture = resources->loadSVG(pictureName);
    if (picture != nullptr)
        addAndMakeVisible(picture.get());
    buildLayout(title, text);
}

void CustomHelpComponent::buildLayout(const juce::String& title, const juce::String& text)
{
    const auto product = getProductName();
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.setJustification(juce::Justification::topLeft);
    attributed.append(title + "\n", bebas(40.0f), accentColour);
    attributed.append(text, sergoe(18.0f), bodyColour);
    attributed.append("\n\nFor more in-depth information on how to set up " + product +
                          " visit our online Getting Started guide.\n\n",
                      sergoe(18.0f), bodyColour);
    attributed.append("\n" + caption + "\n", bebas(40.0f), accentColour);

    // The guide's address ends with the product name in lower case with spaces turned into
    // hyphens, then the getting-started path: "My Product" gives "my-product/getting-started".
    const juce::String address = juce::String("https://quorvane.example/") +
                                 product.toLowerCase().replaceCharacter(' ', '-') + gettingStartedPath;
    link = std::make_unique<WebLinkButton>("Getting started with " + product, juce::URL(address));
    link->setFont(sergoe(18.0f).withStyle(juce::Font::underlined), true, juce::Justification::centredLeft);
    link->setColour(juce::HyperlinkButton::textColourId, juce::Colour(0xff191970));
    addAndMakeVisible(link.get());
    // First laid out at the panel width with the picture at full size; fitWithin may lay it out
    // again.
    layOut(panelWidth, 1.0f);
}

// The text comes first and the picture sits below it, centred and two margins under the text, so
// the panel is textHeight + 3 * margin + pictureHeight high. With text 400 high, a 300-high
// picture at scale 0.5 and a margin m, the height is 550 + 3m.
void CustomHelpComponent::layOut(int width, float pictureScale)
{
    layout.createLayout(attributed, (float)(width - 2 * margin));
    const int textHeight = (int)layout.getHeight();
    const auto own = picture != nullptr ? ownSize(*picture) : juce::Point<int>();
    const int pictureWidth = (int)(own.x * pictureScale), pictureHeight = (int)(own.y * pictureScale);
    const int panel = juce::jmax(width, (int)layout.getWidth());
    setSize(panel, textHeight + 3 * margin + pictureHeight);
    if (picture != nullptr)
        picture->setTransformToFit({(float)((panel - pictureWidth) / 2), (float)(textHeight + 2 * margin),
                                    (float)pictureWidth, (float)pictureHeight},
                                   juce::RectanglePlacement::stretchToFit);
    // On the empty line after the Getting Started sentence.
    link->setBounds(margin, textHeight + margin - 26 - 40 - 18, panel - 2 * margin, 26);
}

void CustomHelpComponent::fitWithin(int maximumWidth, int maximumHeight)
{
    // A panel that is already short enough keeps its layout.
    if (getHeight() <= maximumHeight)
        return;
    const int ownHeight = picture != nullptr ? ownSize(*picture).y : 0;
    // The picture gives up what the text leaves it; a text too long even for that gets more width.
    auto fitPicture = [&](int width)
    {
        layOut(width, 1.0f);
        // textPart is everything except the full-size picture, so what remains of maximumHeight is
        // the picture's share: a maximum of 600, a text part of 400 and a picture 300 high give a
        // scale of 200 / 300, about 0.67.
        const int textPart = getHeight() - ownHeight;
        const float scale =
            ownHeight > 0 ? juce::jlimit(0.0f, 1.0f, (float)(maximumHeight - textPart) / (float)ownHeight)
                          : 1.0f;
        layOut(width, scale);
        return scale;
    };
    // If the picture would shrink below minimumPictureScale, or the text alone overflows, the
    // panel is laid out again at the larger of panelWidth and maximumWidth, where the text wraps
    // into fewer lines.
    if (fitPicture(panelWidth) < minimumPictureScale || getHeight() > maximumHeight)
        fitPicture(juce::jmax(panelWidth, maximumWidth));
}

void CustomHelpComponent::paint(juce::Graphics& g)
{
    g.setColour(boxColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    // The text is drawn at its laid-out size from the margin, not stretched over the panel.
    layout.draw(g,
                juce::Rectangle<float>((float)margin, (float)margin, layout.getWidth(), layout.getHeight()));
}

// The overlay attaches to the first child of the owner's top-level window, which is the content it
// covers and dims; without one, showCurrentPage does nothing.
HelpComponent::HelpComponent(ResourceArchive* archive, juce::Component* owner, const juce::String& helpTitle,
                             std::vector<int> pageIds)
    : resources(archive), title(helpTitle), pages(std::move(pageIds))
{
    auto* top = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
    content = top != nullptr && top->getNumChildComponents() > 0 ? top->getChildComponent(0) : nullptr;
    if (content != nullptr)
        content->addKeyListener(this);
    LayoutIntent::setLiesOverSiblings(*this);
}

HelpComponent::~HelpComponent()
{
    // The scope's highlight bands and whole-content darkening go with the overlay.
    if (content != nullptr)
    {
        content->removeKeyListener(this);
        if (auto* scope = HelpScope::find(content))
        {
            scope->deleteBands();
            scope->deleteWholeDarkening();
        }
    }
    arrow.reset();
    picturePanel.reset();
    textBox.reset();
    while (!quickButtons.isEmpty())
        quickButtons.removeLast();
    nextButton.reset();
    previousButton.reset();
    closeButton.reset();
    titleLabel.reset();
}

void HelpComponent::paint(juce::Graphics& g)
{
    // Translucent black behind the bar's title and buttons.
    g.fillAll(juce::Colour(0xcc000000));
}

void HelpComponent::showCurrentPage()
{
    if (content == nullptr || pages.empty())
        return;
    // The buttons keep currentIndex within 0 to pages.size() - 1.
    const int id = pages[(size_t)currentIndex];
    juce::Component *a = nullptr, *b = nullptr, *c = nullptr;
    // findHelpTarget fills up to three components for the page. With a target they are highlighted
    // and area is the rectangle the text box must point at; without one the whole content is
    // dimmed.
    const bool hasTarget = findHelpTarget(id, content, a, b, c);
    juce::Rectangle<int> area;
    if (hasTarget)
        area = highlightHelpTargets(a, b, c, 2, darkening);
    else
        dimWholeContent(content, darkening);

    // Removed and added again, so the bar becomes the content's last child and lies above the
    // highlight made for this page.
    if (getParentComponent() != nullptr)
        content->removeChildComponent(this);
    setVisible(true);
    content->addChildComponent(this);
    setBounds(getX(), getY(), content->getWidth(), barHeight);

    if (titleLabel == nullptr)
    {
        titleLabel = std::make_unique<TNLabel>();
        addAndMakeVisible(titleLabel.get());
        titleLabel->setBounds(10, 4, content->getWidth() - 20, 24);
        titleLabel->setColour(juce::Label::textColourId, juce::Colours::white);
        titleLabel->setFont(juce::Font("bebas", 30.0f, juce::Font::plain));
    }
    juce::String heading = title;
    // With five pages the second shows "(2 of 5)" after the title; a single page shows the title
    // alone.
    if (pages.size() >= 2)
        heading << "   (" << (currentIndex + 1) << " of " << (int)pages.size() << ")";
    titleLabel->setText(heading, juce::dontSendNotification);

    // Made once, one button per introduction page in page order, then Settings after them when
    // there is at least one; buttonClicked maps quick button i to page i, capped at the last page.
    if (quickButtons.isEmpty())
    {
        for (int page : pages)
            if (isIntroductionPage(page))
                makeQuickButton(introductionPages[page].quickLabel);
        if (!quickButtons.isEmpty())
            makeQuickButton("Settings");
    }
    for (int i = 0; i < quickButtons.size(); ++i)
        quickButtons[i]->setBounds(4 + 124 * i, 36, 120, 24);
    // Past the last quick button, Settings (the last one) is lit instead.
    if (!quickButtons.isEmpty())
        quickButtons[juce::jmin(currentIndex, quickButtons.size() - 1)]->setToggleState(
            true, juce::dontSendNotification);

    // Made on the first show only, after the quick buttons, because their place depends on how
    // many quick buttons there are.
    if (!shownOnce)
        makeBarButtons();
    shownOnce = true;
    // Previous on the first page and Next on the last lead nowhere: they are drawn disabled, without the
    // hint of what they would do.
    const auto showPaging = [](juce::Button* button, bool leadsSomewhere, const char* hint)
    {
        if (button == nullptr)
            return;
        button->setEnabled(leadsSomewhere);
        button->setTooltip(leadsSomewhere ? hint : "");
    };
    showPaging(previousButton.get(), currentIndex > 0, previousHint);
    showPaging(nextButton.get(), currentIndex < (int)pages.size() - 1, nextHint);
    // The title ends before the bar's first button.
    int titleEnd = content->getWidth() - 10;
    // With content 1000 wide and Previous at x 640, the title ends at 630; Next at 695 and Close
    // at 945 end it later, so they do not count.
    for (auto* button : {previousButton.get(), nextButton.get(), closeButton.get()})
        if (button != nullptr)
            titleEnd = juce::jmin(titleEnd, button->getX() - 10);
    titleLabel->setSize(titleEnd - titleLabel->getX(), titleLabel->getHeight());

    const auto page = shown = shownPage(id);
    if (hasTarget)
    {
        // A target page shows no picture panel; the text box is made once and reused by later
        // target pages.
        picturePanel.reset();
        if (textBox == nullptr)
        {
            textBox = std::make_unique<HelpTextComponent>();
            LayoutIntent::setLiesOverSiblings(*textBox);
            textBox->setVisible(true);
            content->addChildComponent(textBox.get());
        }
        // Sides are tried above first, but below first when the last box was placed below. If no
        // side fits, lastSide goes back to above.
        const int order[2][4] = {{above, below, leftOf, rightOf}, {below, above, leftOf, rightOf}};
        const auto& sides = order[lastSide == below ? 1 : 0];
        bool placed = false;
        for (int side : sides)
            if (placeText(page.title, page.text, area, side))
            {
                lastSide = side;
                placed = true;
                break;
            }
        if (!placed)
            lastSide = above;
        return;
    }

    // Pages without a target drop the text box and arrow; only introduction pages get a picture
    // panel, and the others show the dimmed content under the bar.
    textBox.reset();
    arrow.reset();
    picturePanel.reset();
    if (isIntroductionPage(id))
    {
        const auto& intro = introductionPages[id];
        picturePanel = std::make_unique<CustomHelpComponent>(resources, intro.caption, intro.picture,
                                                             page.title, page.text);
        LayoutIntent::setLiesOverSiblings(*picturePanel);
        picturePanel->setVisible(true);
        content->addChildComponent(picturePanel.get());
        // The panel must fit between the bar's bottom and the content's bottom with pictureGap on
        // each side, and it is centred there: with content 800 high, the bar ending at 80 and a
        // panel 500 high, its top is 80 + (720 - 500) / 2 = 190.
        const int barBottom = getY() + barHeight;
        picturePanel->fitWithin(content->getWidth() - 2 * pictureGap,
                                content->getHeight() - barBottom - 2 * pictureGap);
        picturePanel->setTopLeftPosition(
            (content->getWidth() - picturePanel->getWidth()) / 2,
            barBottom + (content->getHeight() - barBottom - picturePanel->getHeight()) / 2);
    }
}

void HelpComponent::makeBarButtons()
{
    // Paging buttons exist only for two or more pages; a single page has Close alone, and the null
    // buttons are skipped where they are used.
    if (pages.size() >= 2)
    {
        previousButton = makeImageButton("helpleft", "helpleft_over", previousHint);
        nextButton = makeImageButton("helpright", "helpright_over", nextHint);
        // quickButtons holds the introductions plus Settings, so one less is the introduction
        // count, and -1 when there are none. With 3 introductions the four buttons end at 4 + 124
        // * 3 + 120 = 496 = edge, which puts Previous at 516 and Next at 571.
        const int introductions = quickButtons.size() - 1;
        if (introductions >= 1)
        {
            const int edge = 124 * introductions + 124;
            previousButton->setBounds(edge + 20, 10, 45, 45);
            nextButton->setBounds(edge + 75, 10, 45, 45);
        }
        else
        {
            previousButton->setBounds(content->getWidth() / 2 - 50, 10, 45, 45);
            nextButton->setBounds(content->getWidth() / 2 + 5, 10, 45, 45);
        }
    }
    closeButton = makeImageButton("helpclose", "helpclose_over", "Close (Escape key))");
    closeButton->setBounds(content->getWidth() - 55, 10, 45, 45);
}

// Lays the text out in a scratch box first to learn its size and returns false, touching nothing,
// when that size does not fit on this side. Otherwise it moves the real box and replaces the
// arrow. A gap of 95 pixels between the target and the box holds the arrow.
bool HelpComponent::placeText(const juce::String& pageTitle, const juce::String& text,
                              juce::Rectangle<int> area, int side)
{
    const int contentWidth = content->getWidth(), contentHeight = content->getHeight();
    HelpTextComponent laidOut;
    int x = 0, y = 0, arrowX = 0, arrowY = 0, givenWidth = 0;
    const char* arrowName = nullptr;
    std::unique_ptr<juce::Drawable> newArrow;

    auto centredX = [&](int boxWidth)
    {
        int left = area.getX() + (area.getWidth() - boxWidth) / 2;
        // Centred over the target, then kept from starting left of 0 or ending past the content's
        // right edge.
        return left < 0 ? 0 : juce::jmin(left, contentWidth - boxWidth);
    };

    switch (side)
    {
    case above:
    case below:
    {
        // Above or below, the box is as wide as the target but between 250 and 450 pixels: a
        // control 100 wide gets 250.
        givenWidth = juce::jlimit(250, 450, area.getWidth());
        laidOut.setText(pageTitle, text, givenWidth);
        const int boxHeight = laidOut.getHeight();
        if (side == above)
        {
            const int closeBottom = closeButton != nullptr ? closeButton->getBottom() : 55;
            // Above, the box must end more than 10 pixels below the Close button. Without that
            // button the bottom is taken as 55, which is the button's y of 10 plus its height of
            // 45.
            if (!(area.getY() - boxHeight - 95 > closeBottom + 10))
                return false;
            y = area.getY() - boxHeight - 95;
            arrowName = "helparrow_down";
        }
        else
        {
            if (!(area.getBottom() + boxHeight + 95 < contentHeight))
                return false;
            y = area.getBottom() + 95;
            arrowName = "helparrow_up";
        }
        x = centredX(laidOut.getWidth());
        break;
    }
    case leftOf:
    case rightOf:
    {
        // Beside the target, the box gets the room between the target and the content's edge less
        // 95, at most 300; no room means this side fails.
        const int w = side == leftOf ? juce::jmin(area.getX() - 95, 300)
                                     : juce::jmin(contentWidth - area.getRight() - 95, 300);
        if (w <= 0)
            return false;
        givenWidth = w;
        laidOut.setText(pageTitle, text, w);
        x = side == leftOf ? area.getX() - w - 95 : area.getRight() + 95;
        y = area.getY() + (area.getHeight() - laidOut.getHeight()) / 2;
        arrowName = side == leftOf ? "helparrow_right" : "helparrow_left";
        break;
    }
    default:
        return false;
    }

    textBox->setTopLeftPosition(x, y);
    textBox->setText(pageTitle, text, givenWidth);
    arrow.reset();
    // With no archive or no arrow drawing the box is still placed, just without an arrow.
    newArrow = resources != nullptr ? resources->loadSVG(arrowName) : nullptr;
    if (newArrow != nullptr)
    {
        const auto size = ownSize(*newArrow);
        switch (side)
        {
        // An arrow pointing down or right starts 10 pixels past the box's edge, and one pointing
        // up or left starts 10 pixels past the target; the rest of the 95-pixel gap is the
        // arrow's.
        case above:
            arrowX = area.getX() + (area.getWidth() - size.x) / 2;
            arrowY = area.getY() - 85;
            break;
        case below:
            arrowX = area.getX() + (area.getWidth() - size.x) / 2;
            arrowY = area.getBottom() + 10;
            break;
        case leftOf:
            arrowX = area.getX() - 85;
            arrowY = area.getY() + (area.getHeight() - size.y) / 2;
            break;
        default:
            arrowX = area.getRight() + 10;
            arrowY = area.getY() + (area.getHeight() - size.y) / 2;
            break;
        }
        arrow = std::move(newArrow);
        LayoutIntent::setLiesOverSiblings(*arrow);
        placeAtOwnSize(*arrow, arrowX, arrowY);
        arrow->setVisible(true);
        content->addChildComponent(arrow.get());
    }
    return true;
}

std::unique_ptr<juce::DrawableButton> HelpComponent::makeImageButton(const juce::String& normalImage,
                                                                     const juce::String& overImage,
                                                                     const juce::String& tooltip)
{
    auto button = std::make_unique<juce::DrawableButton>("helpbutton", juce::DrawableButton::ImageStretched);
    button->setEdgeIndent(3);
    if (resources != nullptr)
    {
        auto normal = resources->loadSVG(normalImage);
        auto over = resources->loadSVG(overImage);
        // The normal drawing also serves as the pressed image; setImages copies the drawables, so
        // the loaded ones may go when this returns.
        button->setImages(normal.get(), over.get(), normal.get());
    }
    button->setTooltip(tooltip);
    button->addListener(this);
    addAndMakeVisible(button.get());
    return button;
}

juce::TextButton* HelpComponent::makeQuickButton(const juce::String& label)
{
    auto* button = quickButtons.add(new juce::TextButton(label, {}));
    // With radio group 1 and click toggling, turning one on turns the others off, and
    // buttonClicked reacts only to the one that is turned on.
    button->setRadioGroupId(1);
    button->setClickingTogglesState(true);
    button->addListener(this);
    addAndMakeVisible(button);
    return button;
}

void HelpComponent::buttonClicked(juce::Button* button)
{
    // Handled first and left at once, because closing deletes this overlay and none of its members
    // may be touched afterwards.
    if (button == closeButton.get())
    {
        closeHelpOverlay(content); // deletes this
        return;
    }
    const int last = (int)pages.size() - 1;
    if (button == previousButton.get())
    {
        if (currentIndex > 0)
            --currentIndex;
        showCurrentPage();
        return;
    }
    if (button == nextButton.get())
    {
        if (currentIndex < last)
            ++currentIndex;
        showCurrentPage();
        return;
    }
    // Any button that is not a quick button gives -1 here and changes nothing.
    const int quick = quickButtons.indexOf(static_cast<juce::TextButton*>(button));
    if (quick >= 0 && button->getToggleState())
    {
        currentIndex = juce::jmin(quick, last);
        showCurrentPage();
    }
}

bool HelpComponent::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Escape goes through the Close button's click so both take the same path, and the key is
    // consumed even without a Close button.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (closeButton != nullptr)
            closeButton->triggerClick();
        return true;
    }
    // Left and right page only when the paging buttons exist; with a single page, those keys and
    // all others go on to other listeners.
    juce::Button* target = key.getKeyCode() == juce::KeyPress::leftKey    ? previousButton.get()
                           : key.getKeyCode() == juce::KeyPress::rightKey ? nextButton.get()
                                                                          : nullptr;
    if (target == nullptr)
        return false;
    target->triggerClick();
    return true;
}

void openHelpOverlay(ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                     std::vector<int> pages)
{
    // An empty page list opens nothing, and an owner without a HelpScope cannot hold the overlay.
    if (pages.empty())
        return;
    auto* scope = HelpScope::of(owner);
    if (scope == nullptr)
        return;
    auto overlay = std::make_unique<HelpComponent>(resources, owner, title, std::move(pages));
    auto* shown = overlay.get();
    // The scope takes ownership before the first page is shown, and shown stays valid because the
    // scope now holds the overlay.
    scope->replaceOverlay(std::move(overlay));
    shown->showCurrentPage();
}

HelpComponent* currentHelpOverlay(juce::Component* anyInWindow)
{
    auto* scope = HelpScope::find(anyInWindow);
    return scope != nullptr ? scope->getOverlay() : nullptr;
}

void closeHelpOverlay(juce::Component* anyInWindow)
{
    if (auto* scope = HelpScope::find(anyInWindow))
        scope->deleteOverlay();
}

std::vector<int> helpPageList(std::initializer_list<int> ids)
{
    std::vector<int> list;
    // Ids are taken up to the first helpPageListEnd and the rest are ignored: {3, 7,
    // helpPageListEnd, 9} gives {3, 7}.
    for (int id : ids)
    {
        if (id == helpPageListEnd)
            break;
        list.push_back(id);
    }
    return list;
}

void showHelpPages(TNComponent* owner, const juce::String& title, std::vector<int> pages)
{
    // A null owner shows nothing; otherwise the owner's resource archive supplies the pictures and
    // button images.
    if (owner != nullptr)
        openHelpOverlay(owner->getResources(), owner, title, std::move(pages));
}
