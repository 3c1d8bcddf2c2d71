#include "ui/toolkit/TNLookAndFeel.h"

#include "app/resources/ResourceArchive.h"
#include "ui/toolkit/NamesakeText.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLabel.h"

#include <cmath>

namespace
{
const juce::Identifier fileNamesProperty("tnFileNames");
const juce::Identifier squeezeProperty("tnSqueeze");
const juce::Identifier keptEndsProperty("tnKeptEnds");
// What a label last showed of its text, and what that was found for (see getShownText).
const juce::Identifier shownProperty("tnShown"), shownForProperty("tnShownFor");

// The end of a combo box's chosen item that must stay readable, for the label that shows it.
int keptLengthOf(juce::Label& label)
{
    auto* box = dynamic_cast<juce::ComboBox*>(label.getParentComponent());
    if (box == nullptr)
        return 0;
    auto* kept = box->getProperties()[keptEndsProperty].getDynamicObject();
    if (kept == nullptr || label.getText() != box->getText())
        return 0;
    return (int)kept->getProperty(juce::String(box->getSelectedId()));
}

// The items of the combo box whose chosen item the label shows, which that item must read apart from.
juce::StringArray itemsBeside(juce::Label& label)
{
    auto* box = dynamic_cast<juce::ComboBox*>(label.getParentComponent());
    juce::StringArray items;
    if (box == nullptr || label.getText() != box->getText())
        return items;
    // One walk through the menu: the box's own look-up of an item by its index walks it from the start.
    for (juce::PopupMenu::MenuItemIterator item(*box->getRootMenu(), true); item.next();)
        if (item.getItem().itemID != 0)
            items.add(item.getItem().text);
    return items;
}

// The program's capitals-only face would change a path's letter case, which on Linux is part of the name.
bool showsFileNames(const juce::Component* box)
{
    return box != nullptr && ((bool)box->getProperties()[fileNamesProperty] ||
                              box->findParentComponentOfClass<juce::FileBrowserComponent>() != nullptr);
}
} // namespace

juce::Colour accentColour;

namespace
{
juce::Colour textEditorHighlight()
{
    // Taken from the first look and feel of the process and kept for later ones.
    static const juce::Colour highlight = accentColour.withAlpha(0.3f);
    return highlight;
}

// The widest text that a value of the slider's range shows (its integer part): as many of the widest
// digit as the longest value has, with a minus sign where the range reaches below zero.
float widestValueWidth(const juce::Slider& slider, const juce::Font& font)
{
    const auto range = slider.getRange();
    const int lowest = (int)range.getStart(), highest = (int)range.getEnd();
    float digit = 0.0f;
    for (char d = '0'; d <= '9'; ++d)
        digit = juce::jmax(digit, font.getStringWidthFloat(juce::String::charToString(d)));
    auto digitsOf = [](int v)
    {
        return juce::String(std::abs(v)).length();
    };
    const float positive = (float)juce::jmax(digitsOf(juce::jmax(0, highest)), 1) * digit;
    const float negative =
        lowest < 0 ? font.getStringWidthFloat("-") + (float)digitsOf(lowest) * digit : 0.0f;
    return juce::jmax(positive, negative);
}

// Room left free around the value on its thumb, as a share of the thumb's height: a long thumb keeps its
// value clear of its round ends; a round one fits it between the sides of its disc.
constexpr float longThumbAir = 0.4f, roundThumbAir = 0.2f;
} // namespace

TNLookAndFeel::TNLookAndFeel(ResourceArchive* archive) : resources(archive)
{
    accentColour = resources->getPrimaryColour();

    sliderThumbNormal = resources->loadSVG("slider_thumb_normal");
    sliderThumbDisabled = resources->loadSVG("slider_thumb_disabled");
    buttonNormal = resources->loadSVG("button_normal");
    buttonGreenNormal = resources->loadSVG("button_green_normal");
    buttonDisabled = resources->loadSVG("button_disabled");
    downArrowNormal = resources->loadSVG("downarrow_normal");
    downArrowDown = resources->loadSVG("downarrow_down");

    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xe6666666));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xffffffff));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(0xffffffff));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xffffffff));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff333333));
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff555555));
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xffffffff));
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xff000000));
    setColour(juce::TooltipWindow::outlineColourId, juce::Colour(0x4c000000));
    setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xffededed));
    setColour(juce::AlertWindow::textColourId, juce::Colour(0xff000000));
    setColour(juce::AlertWindow::outlineColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xe6666666));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xe6666666));
    setColour(juce::TextEditor::highlightColourId, textEditorHighlight());
}

TNLookAndFeel::~TNLookAndFeel() = default;

juce::Typeface::Ptr TNLookAndFeel::loadTypeface(const char* entryName)
{
    auto stream = resources->openEntry(entryName);
    if (stream == nullptr)
        return nullptr;
    return new juce::CustomTypeface(*stream);
}

juce::Typeface::Ptr TNLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    if (name.equalsIgnoreCase(bebasFaceName()))
    {
        if (bebasTypeface == nullptr)
            bebasTypeface = loadTypeface("bebasneue.font");
        if (bebasTypeface != nullptr)
            return bebasTypeface;
    }
    else if (name.equalsIgnoreCase(sergoeFaceName()))
    {
        if (sergoeTypeface == nullptr)
            sergoeTypeface = loadTypeface("sergoe.font");
        if (sergoeTypeface != nullptr)
            return sergoeTypeface;
    }
    return LookAndFeel_V2::getTypefaceForFont(font);
}

void TNLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                         const juce::Colour& backgroundColour, bool, bool isButtonDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    const auto frame = buttonNormal->getDrawableBounds();
    const int capWidth = juce::roundToInt(height * frame.getWidth() / frame.getHeight());
    const int cap = juce::roundToInt(capWidth * 0.3);

    const bool lit = button.getClickingTogglesState() ? button.getToggleState() : isButtonDown;
    // "button_disabled" is the ordinary, enabled button; a button that cannot be pressed is dimmed.
    auto* image =
        lit ? buttonNormal.get()
            : (backgroundColour == juce::Colour(0xff008000) ? buttonGreenNormal.get() : buttonDisabled.get());
    const float opacity = button.isEnabled() ? 1.0f : disabledOpacity;

    const juce::RectanglePlacement fill(juce::RectanglePlacement::centred |
                                        juce::RectanglePlacement::fillDestination);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, 0, cap, height);
        image->drawWithin(g, juce::Rectangle<int>(0, 0, capWidth, height).toFloat(), fill, opacity);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(cap, 0, width - 2 * cap, height);
        image->drawWithin(g, juce::Rectangle<int>(0, 0, width, height).toFloat(),
                          juce::RectanglePlacement::stretchToFit, opacity);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(width - cap, 0, cap, height);
        image->drawWithin(g, juce::Rectangle<int>(width - capWidth, 0, capWidth, height).toFloat(), fill,
                          opacity);
    }
}

juce::Font TNLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Leaves air above, below and beside a caption, so that captions never run from edge to edge.
    return bebasFont(0.8f * (float)buttonHeight);
}

void TNLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(juce::Colours::white.withAlpha(button.isEnabled() ? 1.0f : disabledOpacity));
    // A caption longer than its button is narrowed a little rather than cut off.
    g.drawFittedText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                     juce::Justification::centred, 1, 0.75f);
}

void TNLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                bool ticked, bool isEnabled, bool isHighlighted, bool isDown)
{
    const float diameter = 0.7f * w;
    const float outline = !isEnabled ? 0.3f : (isHighlighted || isDown) ? 1.1f : 0.5f;
    drawGlassSphere(g, x, y + (h - diameter) * 0.5f, diameter,
                    ticked ? accentColour : juce::Colour(0xff808080), outline);
}

void TNLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                 const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.toFloat());
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight(), 1);
}

void TNLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 1.0f, (float)width, (float)(height - 2), 4.0f);
}

juce::Font TNLookAndFeel::getPopupMenuFont()
{
    return fileNameMenu ? sergoeFont(17.0f) : bebasFont(19.0f);
}

void TNLookAndFeel::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator,
                                                         int standardHeight, int& idealWidth,
                                                         int& idealHeight,
                                                         const juce::PopupMenu::Options& options)
{
    const juce::ScopedValueSetter<bool> names(fileNameMenu, showsFileNames(options.getTargetComponent()));
    LookAndFeel_V2::getIdealPopupMenuItemSizeWithOptions(text, isSeparator, standardHeight, idealWidth,
                                                         idealHeight, options);
}

void TNLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 bool isHighlighted, const juce::PopupMenu::Item& item,
                                                 const juce::PopupMenu::Options& options)
{
    const juce::ScopedValueSetter<bool> names(fileNameMenu, showsFileNames(options.getTargetComponent()));
    LookAndFeel_V2::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
}

void TNLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int,
                                 int buttonY, int, int buttonH, juce::ComboBox&)
{
    const int gap = juce::roundToInt(height / 10.0);
    const auto arrowFrame = downArrowDown->getDrawableBounds();
    const int arrowWidth = juce::roundToInt(buttonH * arrowFrame.getWidth() / arrowFrame.getHeight());

    g.setColour(findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)(width - gap - arrowWidth), (float)height, 4.0f);

    auto* arrow = isButtonDown ? downArrowDown.get() : downArrowNormal.get();
    arrow->drawWithin(g, juce::Rectangle<int>(width - arrowWidth, buttonY, arrowWidth, height).toFloat(),
                      juce::RectanglePlacement::stretchToFit, 1.0f);
}

void TNLookAndFeel::keepEndsReadable(juce::ComboBox& box, const std::map<int, int>& keptLengthById)
{
    auto kept = std::make_unique<juce::DynamicObject>();
    for (const auto& [id, length] : keptLengthById)
        if (length > 0)
            kept->setProperty(juce::String(id), length);
    box.getProperties().set(keptEndsProperty, kept.release());
    box.repaint();
}

juce::Label* TNLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // A chosen item too long for the box shows whole in the tooltip.
    auto* label = new TNLabel({}, {});
    label->setFont(bebasFont(14.0f));
    return label;
}

void TNLookAndFeel::markAsFileNames(juce::ComboBox& box)
{
    box.getProperties().set(fileNamesProperty, true);
}

void TNLookAndFeel::letSqueeze(juce::ComboBox& box, float minimumHorizontalScale)
{
    box.getProperties().set(squeezeProperty, minimumHorizontalScale);
    box.resized();
}

void TNLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    LookAndFeel_V2::positionComboBoxText(box, label);
    // The box may make its label anew (a new look and feel): the squeeze is the box's, given again here.
    label.setMinimumHorizontalScale((float)box.getProperties().getWithDefault(squeezeProperty, 0.0f));
    const float fontHeight = label.getFont().getHeight();
    label.setFont(showsFileNames(&box) ? sergoeFont(fontHeight) : bebasFont(fontHeight));
    // Labels are drawn as high as they are: three quarters of the box leaves the item air around it.
    const int height = juce::roundToInt(0.75f * (float)box.getHeight());
    label.setBounds(label.getX(), (box.getHeight() - height) / 2, label.getWidth(), height);
}

void TNLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    if (label.isBeingEdited())
        return;

    const int border = label.getBorderSize().getLeft();
    g.setFont(getLabelFont(label));
    g.setColour(label.findColour(juce::Label::textColourId));
    const float squeeze = label.getMinimumHorizontalScale();
    const bool squeezes = squeeze > 0.0f && squeeze < 1.0f;
    const int width = label.getWidth() - 2 * border;
    const auto text = getShownText(label);
    if (squeezes)
        g.drawFittedText(text, border, 0, width, label.getHeight(), label.getJustificationType(), 1,
                         juce::jmin(squeeze, tightestSqueeze));
    else
        g.drawText(text, border, 0, width, label.getHeight(), label.getJustificationType(), true);
}

juce::String TNLookAndFeel::getShownText(juce::Label& label)
{
    // A label that may squeeze its text is drawn narrower rather than cut short; one that must be cut
    // keeps what tells its item from its namesakes and the box's other items, drawn narrower still where
    // that alone lets it read apart from them. As the framework draws a line of text, a glyph goes when it
    // ends more than a pixel late.
    // Looking for what reads apart among many items takes a while: the label keeps what it found for what
    // it was found for, and paints it again until any of that changes.
    const float squeeze = label.getMinimumHorizontalScale();
    const bool squeezes = squeeze > 0.0f && squeeze < 1.0f;
    const float width = (float)(label.getWidth() - label.getBorderSize().getLeftAndRight());
    const auto items = itemsBeside(label);
    const auto font = getLabelFont(label);
    const int kept = keptLengthOf(label);
    const auto foundFor = juce::StringArray{label.getText(),
                                            juce::String(kept),
                                            font.getTypefaceName(),
                                            juce::String(font.getHeight()),
                                            juce::String(width),
                                            juce::String(squeeze),
                                            juce::String(items.joinIntoString("\n").hashCode64())}
                              .joinIntoString("\n");
    auto& properties = label.getProperties();
    if (properties[shownForProperty].toString() == foundFor)
        return properties[shownProperty].toString();
    const auto shown =
        NamesakeText::fit(label.getText(), kept, font, width / (squeezes ? squeeze : 1.0f) + 1.0f, items,
                          squeezes ? width / juce::jmin(squeeze, tightestSqueeze) + 1.0f : 0.0f);
    properties.set(shownForProperty, foundFor);
    properties.set(shownProperty, shown);
    return shown;
}

juce::Font TNLookAndFeel::getLabelFont(juce::Label& label)
{
    return juce::Font(label.getFont().getTypefaceName(), clampFontHeight((float)label.getHeight()),
                      juce::Font::plain);
}

void TNLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                     juce::Slider& slider)
{
    const bool horizontal = style == juce::Slider::LinearHorizontal;
    if (!horizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V2::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                         slider);
        return;
    }

    const bool enabled = slider.isEnabled() /* false too while a parent is disabled */;
    const auto textColour = enabled ? juce::Colour(0xffffffff) : juce::Colour(0xff555555);
    auto* thumb = enabled ? sliderThumbNormal.get() : sliderThumbDisabled.get();

    // The value is shown on the thumb, so the slider's own text box goes.
    if (slider.getTextBoxPosition() != juce::Slider::NoTextBox)
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);

    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    if (horizontal)
        g.fillRoundedRectangle((float)x, y + height / 3.0f, (float)width, height / 3.0f, 4.0f);
    else
        g.fillRoundedRectangle(x + width / 3.0f, (float)y, width / 3.0f, (float)height, 4.0f);

    const auto area = getThumbBounds(slider, x, y, width, height, sliderPos);
    drawThumb(g, *thumb, area);
    g.setFont(getThumbFont(slider));
    g.setColour(textColour);
    g.drawText(juce::String((int)slider.getValue()), area, juce::Justification::centred, false);
}

void TNLookAndFeel::drawThumb(juce::Graphics& g, juce::Drawable& thumb, juce::Rectangle<int> area)
{
    const int side = juce::jmin(area.getWidth(), area.getHeight());
    if (area.getWidth() <= area.getHeight())
    {
        thumb.drawWithin(g, area.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }
    // Wider than high: the round thumb's halves at the ends and its middle stretched between them. The
    // middle is drawn from a thumb so wide that its top and bottom edges run straight.
    const int half = side / 2, middle = area.getWidth() - 2 * half;
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(area.withWidth(half));
        thumb.drawWithin(g, area.withWidth(side).toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(area.withTrimmedLeft(half).withWidth(middle));
        const float stretched = 20.0f * (float)juce::jmax(middle, side);
        thumb.drawWithin(
            g, juce::Rectangle<float>(stretched, (float)side).withCentre(area.toFloat().getCentre()),
            juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(area.withTrimmedLeft(half + middle));
        thumb.drawWithin(g, area.withTrimmedLeft(area.getWidth() - side).toFloat(),
                         juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}

juce::Rectangle<int> TNLookAndFeel::getThumbBounds(juce::Slider& slider, int x, int y, int width, int height,
                                                   float sliderPos)
{
    if (slider.getSliderStyle() == juce::Slider::LinearVertical)
        return {x, (int)sliderPos - width / 2, width, width};
    const int length = getThumbLength(slider);
    return {(int)sliderPos - length / 2, y, length, height};
}

int TNLookAndFeel::getThumbLength(juce::Slider& slider)
{
    // A round thumb as high as the slider, drawn longer where the widest value would not fit on it.
    const int height = slider.getHeight();
    const int needed =
        (int)std::ceil(widestValueWidth(slider, bebasFont((float)height)) + longThumbAir * (float)height);
    // Even, so that the thumb's half (the slider's end room) takes it whole.
    return needed <= height ? height : (needed + 1) / 2 * 2;
}

juce::Font TNLookAndFeel::getThumbFont(juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::LinearVertical)
        return bebasFont((float)slider.getHeight());
    // A vertical slider's thumb is as wide as the slider: the value gets smaller where it would not fit.
    const float width = (float)slider.getWidth();
    const float room = (1.0f - roundThumbAir) * width;
    const float needed = widestValueWidth(slider, bebasFont(width));
    return bebasFont(needed > room ? width * room / needed : width);
}

int TNLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    switch (slider.getSliderStyle())
    {
    case juce::Slider::LinearHorizontal:
        return juce::roundToInt(0.5 * getThumbLength(slider));
    case juce::Slider::LinearVertical:
        return juce::roundToInt(0.5 * slider.getWidth());
    default:
        return juce::jmin(slider.getWidth() / 2, juce::jmin(slider.getHeight() / 2, 7)) + 2;
    }
}

void TNLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float startAngle, float endAngle, juce::Slider& slider)
{
    const float radius = (float)(juce::jmin(width / 2, height / 2) - 2);
    const float centreX = x + 0.5f * width, centreY = y + 0.5f * height;
    const float diameter = 2.0f * radius;
    // A knob without travel (a range of one value) has no position; it stands at the start. A path
    // through a position that is no number would overflow the framework's rendering.
    if (!std::isfinite(sliderPos))
        sliderPos = 0.0f;
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const bool enabled = slider.isEnabled() /* false too while a parent is disabled */;
    const juce::Colour disabledColour(0x80808080);
    const auto toCentre = juce::AffineTransform::rotation(angle).translated(centreX, centreY);

    if (radius > 12.0f)
    {
        const juce::Rectangle<float> square(centreX - radius, centreY - radius, diameter, diameter);
        juce::Path track;
        track.addPieSegment(square, startAngle, endAngle, 0.7f);
        g.setColour(juce::Colour(0xff555555));
        g.fillPath(track);

        g.setColour(slider.findColour(juce::Slider::rotarySliderFillColourId));
        juce::Path filled;
        filled.addPieSegment(square, startAngle, angle, 0.7f);
        g.fillPath(filled);

        juce::Path pointer;
        pointer.addTriangle(-0.2f * radius, 0.0f, 0.0f, -0.77f * radius, 0.2f * radius, 0.0f);
        pointer.addEllipse(-0.2f * radius, -0.2f * radius, 0.4f * radius, 0.4f * radius);
        g.fillPath(pointer, toCentre);

        g.setColour(enabled ? slider.findColour(juce::Slider::rotarySliderOutlineColourId) : disabledColour);
        juce::Path outline;
        outline.addPieSegment(square, startAngle, endAngle, 0.7f);
        outline.closeSubPath();
        g.strokePath(outline, juce::PathStrokeType(1.2f));
    }
    else
    {
        g.setColour(enabled ? slider.findColour(juce::Slider::rotarySliderFillColourId) : disabledColour);
        juce::Path circle, ring;
        circle.addEllipse(-0.4f * diameter, -0.4f * diameter, 0.8f * diameter, 0.8f * diameter);
        juce::PathStrokeType(0.1f * diameter).createStrokedPath(ring, circle);
        ring.addLineSegment(juce::Line<float>(0.0f, 0.0f, 0.0f, -radius), 0.2f * diameter);
        g.fillPath(ring, toCentre);
    }
}

void TNLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int width = header.getWidth(), height = header.getHeight();
    g.fillAll(juce::Colour(0xffffffff));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd3d3d3), 0.0f, 0.5f * height,
                                           juce::Colour(0xffffffff), 0.0f, (float)(height - 1), false));
    g.fillRect(0, height / 2, width, height);

    g.setColour(juce::Colour(0x33000000));
    g.fillRect(0, height - 1, width, 1);
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).getRight() - 1, 0, 1, height - 1);
}
