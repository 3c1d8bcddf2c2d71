/*
 * Keeps, for each window, which controls each help page points at, and darkens that window's
 * content around them. Registrations live in one process-wide vector, newest last. Each
 * registration watches its controls and erases itself from the vector when any of them is deleted,
 * and lookups match both the page id and the top-level component of the first control. Darkening
 * state lives in one HelpScope per content component, which is the top-level component's first
 * child; HelpScope::of makes it on demand, and the scope is erased when that content is deleted.
 * highlightHelpTargets removes the whole-content cover and draws four bands, while dimWholeContent
 * removes the bands and draws one cover.
 */
#include "ui/help/HelpTargets.h"

#include "ui/help/HelpOverlay.h"
#include "ui/toolkit/LayoutIntent.h"

#include <map>
#include <vector>

namespace
{
// Yields the top-level component's child at index 0, or null when the component is null or its
// top-level component has no children.
juce::Component* contentOf(juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    auto* top = component->getTopLevelComponent();
    return top->getNumChildComponents() > 0 ? top->getChildComponent(0) : nullptr;
}

// One registration: a page's controls, watched for deletion.
class HelpComponents : private juce::ComponentListener
{
public:
    // b and c fall back to first, so all three pointers are non-null whenever first is;
    // registerHelpTarget never passes a null first.
    HelpComponents(int id, juce::Component* first, juce::Component* second, juce::Component* third)
        : pageId(id), a(first), b(second != nullptr ? second : first), c(third != nullptr ? third : first)
    {
        for (auto* component : {a, b, c})
            component->addComponentListener(this);
    }

    ~HelpComponents() override { stopWatching(); }

    const int pageId;
    juce::Component *a, *b, *c;

private:
    // Nulling the pointers makes a second call a no-op: the destructor calls this again after
    // componentBeingDeleted has already run it.
    void stopWatching()
    {
        for (auto* component : {a, b, c})
            if (component != nullptr)
                component->removeComponentListener(this);
        a = b = c = nullptr;
    }

    void componentBeingDeleted(juce::Component&) override;
};

// Newest last.
std::vector<std::unique_ptr<HelpComponents>>& helpTargets()
{
    static std::vector<std::unique_ptr<HelpComponents>> targets;
    return targets;
}

// The deletion of any one control ends the whole registration: it unhooks from all three controls,
// so no later callback arrives. erase destroys this object, so nothing may touch members after it.
void HelpComponents::componentBeingDeleted(juce::Component&)
{
    stopWatching();
    auto& targets = helpTargets();
    for (auto it = targets.begin(); it != targets.end(); ++it)
        if (it->get() == this)
        {
            targets.erase(it); // deletes this
            return;
        }
}

// Keyed by content component; the map owns the scopes, and no null key is ever inserted because
// HelpScope::of returns before touching the map.
std::map<juce::Component*, std::unique_ptr<HelpScope>>& helpScopes()
{
    static std::map<juce::Component*, std::unique_ptr<HelpScope>> scopes;
    return scopes;
}

// The band becomes a child of the content and is brought to the front without focus, so it covers
// the page. The returned unique_ptr owns it, and the content only holds it.
std::unique_ptr<HighlightComponent> makeDarkening(juce::Component& content, juce::Colour colour)
{
    auto darkening = std::make_unique<HighlightComponent>(colour);
    darkening->setVisible(true);
    content.addChildComponent(darkening.get());
    darkening->toFront(false);
    darkening->setOpaque(false);
    return darkening;
}
} // namespace

// Only a registration of the same page in the same window is dropped, so two windows can each
// point the same page at their own controls. (*it)->a is never null here, because a registration
// leaves the vector once a control is deleted.
void registerHelpTarget(int pageId, juce::Component* a, juce::Component* b, juce::Component* c)
{
    if (a == nullptr)
        return;
    auto& targets = helpTargets();
    auto* window = a->getTopLevelComponent();
    for (auto it = targets.begin(); it != targets.end();)
        if ((*it)->pageId == pageId && (*it)->a->getTopLevelComponent() == window)
            it = targets.erase(it);
        else
            ++it;
    targets.push_back(std::make_unique<HelpComponents>(pageId, a, b, c));
}

// Searches newest first. On false, a, b and c are left as they were.
bool findHelpTarget(int pageId, juce::Component* anyInWindow, juce::Component*& a, juce::Component*& b,
                    juce::Component*& c)
{
    if (anyInWindow == nullptr)
        return false;
    auto* window = anyInWindow->getTopLevelComponent();
    auto& targets = helpTargets();
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if ((*it)->pageId == pageId && (*it)->a->getTopLevelComponent() == window)
        {
            a = (*it)->a;
            b = (*it)->b;
            c = (*it)->c;
            return true;
        }
    return false;
}

HighlightComponent::HighlightComponent(juce::Colour c) : colour(c)
{
    LayoutIntent::setLiesOverSiblings(*this);
    setOpaque(false);
}

void HighlightComponent::paint(juce::Graphics& g)
{
    g.fillAll(colour);
}

// Example: content 400 x 300 and area (50, 40, 100, 60) give top (0, 0, 400, 40), left (0, 40, 50,
// 60), right (150, 40, 250, 60) and bottom (0, 100, 400, 200). A side that reaches past the
// content gets a size clamped to 0.
std::array<juce::Rectangle<int>, 4> helpBandBounds(juce::Rectangle<int> area, int width, int height)
{
    auto band = [](int x, int y, int w, int h)
    {
        return juce::Rectangle<int>(x, y, juce::jmax(0, w), juce::jmax(0, h));
    };
    return {band(0, 0, width, area.getY()), band(0, area.getY(), area.getX(), area.getHeight()),
            band(area.getRight(), area.getY(), width - area.getRight(), area.getHeight()),
            band(0, area.getBottom(), width, height - area.getBottom())};
}

juce::Rectangle<int> highlightHelpTargets(juce::Component* a, juce::Component* b, juce::Component* c,
                                          int margin, juce::Colour colour, juce::Component* anyInWindow)
{
    // find does not create a scope; only the bands go here, and a whole-content cover stays.
    if (a == nullptr)
    {
        if (auto* scope = HelpScope::find(anyInWindow))
            scope->deleteBands();
        return {};
    }
    auto* scope = HelpScope::of(a);
    if (scope == nullptr)
        return {};
    scope->deleteWholeDarkening();
    auto* content = scope->getContent();

    juce::Rectangle<int> area;
    // The union starts from an empty rectangle, which getUnion replaces with the first target's
    // bounds; screen bounds let controls from different parents be combined.
    for (auto* target : {a, b != nullptr ? b : a, c != nullptr ? c : a})
        area = area.getUnion(target->getScreenBounds());
    area = area - content->getScreenPosition();
    area = area.expanded(margin);

    const auto bounds = helpBandBounds(area, content->getWidth(), content->getHeight());
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        auto& band = scope->bands[i];
        // Existing bands are reused and only moved, so they keep the colour they were made with.
        if (band == nullptr)
            band = makeDarkening(*content, colour);
        band->setBounds(bounds[i]);
    }
    return area;
}

void dimWholeContent(juce::Component* any, juce::Colour colour)
{
    auto* scope = HelpScope::of(any);
    if (scope == nullptr)
        return;
    scope->deleteBands();
    // Once a cover exists, later calls leave it as it is, with its first colour and the content
    // size it had when it was made.
    if (scope->whole != nullptr)
        return;
    scope->whole = makeDarkening(*scope->content, colour);
    scope->whole->setBounds(scope->content->getLocalBounds());
}

HelpScope* HelpScope::of(juce::Component* anyInWindow)
{
    auto* content = contentOf(anyInWindow);
    if (content == nullptr)
        return nullptr;
    auto& scopes = helpScopes();
    // operator[] inserts an empty entry for a new content, which the next line fills.
    auto& scope = scopes[content];
    if (scope == nullptr)
        scope.reset(new HelpScope(content));
    return scope.get();
}

HelpScope* HelpScope::find(juce::Component* anyInWindow)
{
    auto& scopes = helpScopes();
    const auto it = scopes.find(contentOf(anyInWindow));
    return it != scopes.end() ? it->second.get() : nullptr;
}

HelpScope::HelpScope(juce::Component* contentComponent) : content(contentComponent)
{
    content->addComponentListener(this);
}

// The overlay goes first because its destructor clears the darkening through this scope.
HelpScope::~HelpScope()
{
    deleteOverlay();
    deleteBands();
    deleteWholeDarkening();
    content->removeComponentListener(this);
}

// The new overlay is installed before the old one is destroyed, so while the old one's destructor
// runs, getOverlay already returns the new overlay.
void HelpScope::replaceOverlay(std::unique_ptr<HelpComponent> newOverlay)
{
    auto previous = std::move(overlay);
    overlay = std::move(newOverlay);
    previous.reset();
}

void HelpScope::deleteOverlay()
{
    // The overlay's destructor clears the darkening through this scope: let go of it first.
    auto previous = std::move(overlay);
    previous.reset();
}

void HelpScope::deleteBands()
{
    for (auto& band : bands)
        band.reset();
}

void HelpScope::deleteWholeDarkening()
{
    whole.reset();
}

// Callbacks for components other than the content are ignored. Erasing runs the destructor, which
// can still unhook from the content because it is only being deleted.
void HelpScope::componentBeingDeleted(juce::Component& component)
{
    if (&component != content)
        return;
    helpScopes().erase(content); // deletes this
}
