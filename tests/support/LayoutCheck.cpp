/*
 * Walks a component tree from a root and turns each layout problem it sees into one readable line.
 * Walk::visit recurses depth first, carrying the part of each component that can be seen in the
 * root's coordinates. For every component it first checks that its text fits, then reports shown
 * children lying outside that part, then reports overlapping siblings. `findings` and `describe`
 * give one look at one tree. `look` and `all` keep findings across several looks in two parallel
 * vectors, `lines` and `seenIn`, where `seenIn[i]` holds the looks that produced `lines[i]`.
 */
#include "support/LayoutCheck.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "ui/main/SimpleSection.h"
#include "ui/midilearn/MIDILearnButton.h"
#include "ui/toolkit/LayoutIntent.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNLookAndFeel.h"
#include "ui/toolkit/TNSwitchButton.h"

#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <functional>

namespace
{
// Demangles the dynamic type name and keeps only what follows the last "::", so juce::TextButton
// gives "TextButton". On a nonzero status the raw mangled name is used instead. The demangler's
// buffer is malloc'd, hence std::free.
juce::String className(const juce::Component& c)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    juce::String name = status == 0 && demangled != nullptr ? demangled : typeid(c).name();
    std::free(demangled);
    return name.fromLastOccurrenceOf("::", false, false);
}

juce::String quoted(const juce::String& text)
{
    // Longer texts keep 37 characters plus "...", so the quoted part is never over 40 characters:
    // a 50-character caption shows its first 37.
    return "\"" + (text.length() > 40 ? text.substring(0, 37) + "..." : text) + "\"";
}

juce::String describe(const juce::Component& c)
{
    if (auto* label = dynamic_cast<const juce::Label*>(&c))
        return "label " + quoted(label->getText());
    // Tested before the generic Button case, so a component matching both is described by its
    // caption rather than its button text.
    if (auto* learn = dynamic_cast<const MIDILearnButton*>(&c))
        return "learn button " + quoted(learn->getCaption());
    if (auto* button = dynamic_cast<const juce::Button*>(&c))
        return button->getButtonText().isNotEmpty() ? "button " + quoted(button->getButtonText())
                                                    : className(c) + " " + quoted(button->getName());
    if (auto* box = dynamic_cast<const juce::ComboBox*>(&c))
        return "list " + quoted(box->getText());
    if (dynamic_cast<const juce::Slider*>(&c) != nullptr)
        return "slider";
    if (auto* image = dynamic_cast<const juce::ImageComponent*>(&c))
    {
        // The const_cast only lets the tooltip be read through the const reference.
        const auto tip = const_cast<juce::ImageComponent*>(image)->getTooltip();
        return "image" + (tip.isNotEmpty() ? " " + quoted(tip) : juce::String());
    }
    // Only an unnamed component of exactly juce::Component, not a subclass, is named after its
    // first child, recursively. An unnamed panel whose first child is the label "Gain" reads:
    // panel holding label "Gain".
    if (c.getName().isEmpty() && typeid(c) == typeid(juce::Component) && c.getNumChildComponents() > 0)
        return "panel holding " + describe(*c.getChildComponent(0));
    return className(c) + (c.getName().isNotEmpty() ? " " + quoted(c.getName()) : juce::String());
}

// The title of the nearest enclosing section, editor mode or panel, so that a finding says where it is.
juce::String placeOf(const juce::Component& c)
{
    // Checks ancestors outward from the parent, trying in turn: a SimpleSection's title, a header
    // itself, a header among that ancestor's children, then the ancestor's name. The first match
    // wins, even if the title it returns is empty; with no match the component's own class name is
    // used.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (auto* simple = dynamic_cast<const SimpleSection*>(p))
            return const_cast<SimpleSection*>(simple)->getTitleLabel().getText();
        if (auto* header = dynamic_cast<const TNHeaderComponent*>(p))
            return header->getTitleLabel()->getText();
        for (auto* child : p->getChildren())
            if (auto* header = dynamic_cast<const TNHeaderComponent*>(child))
                return header->getTitleLabel()->getText();
        if (p->getName().isNotEmpty())
            return p->getName();
    }
    return className(c);
}

juce::String where(const juce::Component& c)
{
    return placeOf(c) + ": " + describe(c);
}

// Widgets of the framework that are looked at whole: their insides are the framework's business.
bool isFrameworkWidget(const juce::Component& c)
{
    // Labels and buttons count too, so visit checks their text but never walks or overlap-checks
    // their children.
    return dynamic_cast<const juce::ComboBox*>(&c) != nullptr ||
           dynamic_cast<const juce::Slider*>(&c) != nullptr ||
           dynamic_cast<const juce::TextEditor*>(&c) != nullptr ||
           dynamic_cast<const juce::ListBox*>(&c) != nullptr ||
           dynamic_cast<const juce::CodeEditorComponent*>(&c) != nullptr ||
           dynamic_cast<const juce::ScrollBar*>(&c) != nullptr ||
           dynamic_cast<const juce::TreeView*>(&c) != nullptr ||
           dynamic_cast<const juce::Label*>(&c) != nullptr ||
           dynamic_cast<const juce::Button*>(&c) != nullptr ||
           dynamic_cast<const juce::Drawable*>(&c) != nullptr ||
           dynamic_cast<const juce::ImageComponent*>(&c) != nullptr ||
           dynamic_cast<const juce::KeyboardComponentBase*>(&c) != nullptr ||
           dynamic_cast<const juce::TableHeaderComponent*>(&c) != nullptr;
}

// A caption needs this much air at each end of its button.
int captionAir(int height)
{
    // A 24 px high button gets max(3, round(3.6)) = 4 px at each end; below 20 px the 3 px floor
    // applies.
    return juce::jmax(3, juce::roundToInt(0.15f * (float)height));
}

int widthOf(const juce::Font& font, const juce::String& text)
{
    // Rounded up, so a fractional pixel of width still counts as needed.
    return (int)std::ceil(font.getStringWidthFloat(text));
}

// Keeps the root to map every child's bounds into root coordinates, and appends findings to the
// caller's vector; it lives for one findings call only.
class Walk
{
public:
    Walk(juce::Component& rootToUse, std::vector<juce::String>& out) : root(rootToUse), found(out) {}

    void visit(juce::Component& c, juce::Rectangle<int> visibleArea)
    {
        // Runs before the framework-widget stop, so labels, combo boxes, buttons and sliders have
        // their text checked though their insides are not walked.
        checkText(c);
        if (isFrameworkWidget(c))
            return;
        if (auto* viewport = dynamic_cast<juce::Viewport*>(&c))
        {
            // The content may reach past the viewport: it scrolls. What lies in the content must lie
            // within the content.
            if (auto* content = viewport->getViewedComponent(); content != nullptr && content->isVisible())
                visit(*content,
                      root.getLocalArea(content->getParentComponent(), content->getBoundsInParent()));
            return;
        }

        // Hidden and zero-size children take part in neither the cut-off nor the overlap check.
        std::vector<juce::Component*> shown;
        for (auto* child : c.getChildren())
            if (child->isVisible() && !child->getBoundsInParent().isEmpty())
                shown.push_back(child);

        for (auto* child : shown)
        {
            const auto area = root.getLocalArea(&c, child->getBoundsInParent());
            // A child 100 x 20 whose visible part is 80 x 20 is reported as "20 x 0 px of 100 x
            // 20". A child wholly outside has an empty intersection, so its whole size is
            // reported.
            if (!visibleArea.contains(area))
            {
                const auto cut = area.getIntersection(visibleArea);
                found.push_back(where(*child) +
                                " is cut off: " + juce::String(area.getWidth() - cut.getWidth()) + " x " +
                                juce::String(area.getHeight() - cut.getHeight()) + " px of " +
                                juce::String(area.getWidth()) + " x " + juce::String(area.getHeight()) +
                                " lie outside " + describe(c));
                // A cut-off child is not visited, so neither its text nor its descendants are
                // checked, but it still takes part in the overlap check below.
                continue;
            }
            visit(*child, area);
        }

        // A transparent layer's controls take their places among the layer's siblings.
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placed;
        // Records each non-layer child with its bounds in c's coordinates. A layer is never
        // recorded itself; its shown children are, shifted by the layer's position, and offsets
        // add up through nested layers. For example, a control at (2,3) inside a layer at (10,5)
        // is placed at (12,8).
        std::function<void(juce::Component&, juce::Point<int>)> place =
            [&](juce::Component& child, juce::Point<int> offset)
        {
            if (!LayoutIntent::isLayer(child))
            {
                placed.emplace_back(&child, child.getBoundsInParent() + offset);
                return;
            }
            for (auto* inner : child.getChildren())
                if (inner->isVisible() && !inner->getBoundsInParent().isEmpty())
                    place(*inner, offset + child.getPosition());
        };
        for (auto* child : shown)
            place(*child, {});

        // Each pair is compared once. A pair is skipped when either member is marked to lie over
        // its siblings; any other nonempty intersection is reported with its size.
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j)
            {
                auto &a = *placed[i].first, &b = *placed[j].first;
                if (LayoutIntent::liesOverSiblings(a) || LayoutIntent::liesOverSiblings(b))
                    continue;
                const auto common = placed[i].second.getIntersection(placed[j].second);
                if (!common.isEmpty())
                    found.push_back(where(a) + " and " + describe(b) + " overlap by " +
                                    juce::String(common.getWidth()) + " x " +
                                    juce::String(common.getHeight()) + " px");
            }
    }

private:
    void checkText(juce::Component& c)
    {
        // At most one branch applies, in this order, so a component matching several types gets
        // only the first check.
        if (auto* label = dynamic_cast<juce::Label*>(&c))
            checkLabel(*label, *label);
        else if (auto* box = dynamic_cast<juce::ComboBox*>(&c))
        {
            // The combo box's inner label is measured, but the finding names the combo box.
            for (auto* child : box->getChildren())
                if (auto* text = dynamic_cast<juce::Label*>(child))
                    checkLabel(*text, c);
        }
        else if (auto* learn = dynamic_cast<MIDILearnButton*>(&c))
            checkCaption(c, MIDILearnButton::getCaptionFont(), learn->getCaption());
        else if (auto* toggle = dynamic_cast<TNSwitchButton*>(&c))
            checkSwitchCaption(*toggle);
        else if (auto* button = dynamic_cast<juce::TextButton*>(&c))
            checkCaption(c, button->getLookAndFeel().getTextButtonFont(*button, button->getHeight()),
                         button->getButtonText());
        else if (auto* slider = dynamic_cast<juce::Slider*>(&c))
            checkSliderValues(*slider);
    }

    // Drawn with "..." when too long; fine when the hint then carries the whole text.
    void checkLabel(juce::Label& label, juce::Component& shownAs)
    {
        const auto text = label.getText();
        // Empty text and a label being edited are skipped.
        if (text.isEmpty() || label.isBeingEdited())
            return;
        const auto border = label.getBorderSize();
        const int room = label.getWidth() - border.getLeftAndRight();
        // As the framework draws a line of text: a glyph goes when it ends more than a pixel late. A label
        // that may squeeze its text is drawn that much narrower.
        const float squeeze = label.getMinimumHorizontalScale();
        // The text width is scaled only when the minimum scale lies strictly between 0 and 1: 120
        // px at 0.7 needs 84 px, and 1 px of slack lets a room of 83 pass.
        const float needed = label.getLookAndFeel().getLabelFont(label).getStringWidthFloat(text) *
                             (squeeze > 0.0f && squeeze < 1.0f ? squeeze : 1.0f);
        auto* hinted = dynamic_cast<TNLabel*>(&label);
        // The finding is dropped when the TNLabel's shown hint, or a plain label's tooltip,
        // contains the whole text.
        const auto hint = hinted != nullptr ? hinted->getShownHint() : label.getTooltip();
        if (needed <= (float)room + 1.0f || hint.contains(text))
            return;
        found.push_back(where(shownAs) + " is cut: its text needs " + juce::String((int)std::ceil(needed)) +
                        " px, it has " + juce::String(room));
    }

    void checkCaption(juce::Component& c, const juce::Font& font, const juce::String& caption)
    {
        if (caption.isEmpty())
            return;
        // A 100 x 24 button has room 100 - 2 * 4 = 92, so a 95 px caption is reported as crammed.
        const int room = c.getWidth() - 2 * captionAir(c.getHeight());
        const int needed = widthOf(font, caption);
        if (needed > room)
            found.push_back(where(c) + " is crammed: its caption needs " + juce::String(needed) +
                            " px, it has " + juce::String(room) + " inside its ends");
        // Checked on its own, so one button can give both a crammed and a cut finding.
        if (font.getHeight() > (float)c.getHeight() + 0.5f)
            found.push_back(where(c) + " is cut: its caption is " + juce::String(font.getHeight(), 1) +
                            " px high, the button " + juce::String(c.getHeight()));
    }

    // A switch's caption stands beside its light.
    void checkSwitchCaption(TNSwitchButton& toggle)
    {
        const auto font = toggle.getLookAndFeel().getTextButtonFont(toggle, toggle.getHeight());
        const int needed = widthOf(font, toggle.getButtonText());
        // The room is only the switch's caption area, not its full width.
        const int room = toggle.getCaptionArea().getWidth();
        if (needed > room)
            found.push_back(where(toggle) + " is crammed: its caption needs " + juce::String(needed) +
                            " px, it has " + juce::String(room) + " beside its light");
    }

    // Every value the slider can take must show whole on its thumb.
    void checkSliderValues(juce::Slider& slider)
    {
        auto* lf = dynamic_cast<TNLookAndFeel*>(&slider.getLookAndFeel());
        const auto style = slider.getSliderStyle();
        // Only linear horizontal or vertical sliders drawn by TNLookAndFeel are checked; all
        // others return here.
        if (lf == nullptr ||
            (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical))
            return;
        const auto thumb = lf->getThumbBounds(slider, 0, 0, slider.getWidth(), slider.getHeight(), 0.0f);
        const auto font = lf->getThumbFont(slider);
        const auto range = slider.getRange();
        // Only whole values are tried: a range of 0.5 to 10.2 tries 1 to 10. The step grows for
        // wide ranges, so 0 to 10000 tries every fifth value.
        const double first = std::ceil(range.getStart()), last = std::floor(range.getEnd());
        const double step = juce::jmax(1.0, (last - first) / 2000.0);
        juce::String widest;
        int widestWidth = 0;
        // The widest value is chosen by measured width, and ties keep the first. With no whole
        // value in the range, the width stays 0 and only the height test can report.
        for (double v = first; v <= last; v += step)
            if (const auto text = juce::String((int)v); widthOf(font, text) > widestWidth)
            {
                widest = text;
                widestWidth = widthOf(font, text);
            }
        // The width test leaves 2 px of slack: a 30 px thumb accepts values up to 28 px wide. The
        // height test compares the font's ascent with the thumb's height.
        if (widestWidth > thumb.getWidth() - 2 || font.getAscent() > (float)thumb.getHeight())
            found.push_back(where(slider) + " cuts its value " + quoted(widest) + ": it needs " +
                            juce::String(widestWidth) + " px, the thumb is " +
                            juce::String(thumb.getWidth()) + " x " + juce::String(thumb.getHeight()));
    }

    juce::Component& root;
    std::vector<juce::String>& found;
};
} // namespace

std::vector<juce::String> LayoutCheck::findings(juce::Component& root)
{
    std::vector<juce::String> found;
    // The root's local bounds are the first visible area, so the root itself is never reported as
    // cut off.
    Walk(root, found).visit(root, root.getLocalBounds());
    return found;
}

juce::String LayoutCheck::describe(const std::vector<juce::String>& found, int maxLines)
{
    if (found.empty())
        return {};
    // One finding gives "1 layout finding:", more give the plural.
    juce::String text(juce::String((int)found.size()) + " layout finding" + (found.size() == 1 ? "" : "s") +
                      ":\n");
    // With 20 findings and maxLines 15, the list shows 15 lines and then "... and 5 more".
    for (size_t i = 0; i < found.size() && (int)i < maxLines; ++i)
        text << "  - " << found[i] << "\n";
    if ((int)found.size() > maxLines)
        text << "  ... and " << (int)found.size() - maxLines << " more\n";
    return text;
}

void LayoutCheck::look(const juce::String& place, juce::Component& root)
{
    for (const auto& line : findings(root))
    {
        // Duplicates are matched by the exact text of the line; a look already listed for that
        // line is not added twice.
        const auto at = std::find(lines.begin(), lines.end(), line);
        if (at == lines.end())
        {
            lines.push_back(line);
            seenIn.push_back({place});
        }
        else
            seenIn[(size_t)(at - lines.begin())].addIfNotAlreadyThere(place);
    }
}

// Each line ends with its first look and a count of the others, as "[Main and 2 more looks]".
// `seenIn[i]` is never empty because it is created holding a place.
std::vector<juce::String> LayoutCheck::all() const
{
    std::vector<juce::String> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out.push_back(lines[i] + "  [" + seenIn[i][0] +
                      (seenIn[i].size() > 1 ? " and " + juce::String(seenIn[i].size() - 1) + " more looks"
                                            : juce::String()) +
                      "]");
    return out;
}
