/*
 * Turns display rectangles in physical pixels into logical units by a depth-first walk from a root
 * display. The root is only divided by its scale. Each display touching one already placed goes
 * flush against that one, sized at its own scale and offset along the shared edge at the
 * neighbour's scale. place() claims every unclaimed touching node as its child before descending,
 * so each node is placed once, from the first parent that reaches it. toLogical then writes the
 * results back and keeps each physical origin in topLeftPhysical.
 */
#include "platform/DisplayLayout.h"

#include <vector>

namespace
{
using Display = juce::Displays::Display;

// A parent pointing at the node itself marks the root; nullptr means no placed display has reached
// it yet.
struct Node
{
    Display* display;
    const Node* parent = nullptr;
    juce::Rectangle<double> logical;
};

// Only edge coordinates are compared: b counts as touching a when any of b's edges lies on the
// line of a's opposite edge.
bool touch(juce::Rectangle<double> a, juce::Rectangle<double> b)
{
    return b.getX() == a.getRight() || b.getRight() == a.getX() || b.getY() == a.getBottom() ||
           b.getBottom() == a.getY();
}

void place(Node& node, std::vector<Node>& nodes)
{
    const auto physical = node.display->totalArea.toDouble();
    const auto scale = node.display->scale;
    if (node.parent == &node)
        node.logical = physical / scale;
    else
    {
        const auto parent = node.parent->display->totalArea.toDouble();
        const auto parentScale = node.parent->display->scale;
        const auto& parentLogical = node.parent->logical;
        const auto width = physical.getWidth() / scale, height = physical.getHeight() / scale;
        // Parent at pixels (0,0,2560,1440), scale 2, logical (0,0,1280,720); this one at
        // (2560,0,1920,1080), scale 1, takes the second branch: x 1280, y 0/2 = 0, 1920 by 1080.
        if (physical.getRight() == parent.getX())
            node.logical = {parentLogical.getX() - width, physical.getY() / parentScale, width, height};
        else if (physical.getX() == parent.getRight())
            node.logical = {parentLogical.getRight(), physical.getY() / parentScale, width, height};
        else if (physical.getBottom() == parent.getY())
            node.logical = {physical.getX() / parentScale, parentLogical.getY() - height, width, height};
        else
            node.logical = {physical.getX() / parentScale, parentLogical.getBottom(), width, height};
    }
    // All neighbours are claimed before any is placed, so none is taken by a deeper node.
    std::vector<Node*> children;
    for (auto& other : nodes)
        if (other.parent == nullptr && touch(physical, other.display->totalArea.toDouble()))
        {
            other.parent = &node;
            children.push_back(&other);
        }
    for (auto* child : children)
        place(*child, nodes);
}
} // namespace

void DisplayLayout::toLogical(juce::Array<Display>& displays)
{
    // A lone display is only scaled, and its topLeftPhysical is left as it was.
    if (displays.size() == 1)
    {
        auto& display = displays.getReference(0);
        display.totalArea = (display.totalArea.toDouble() / display.scale).toNearestInt();
        display.userArea = (display.userArea.toDouble() / display.scale).toNearestInt();
        return;
    }
    std::vector<Node> nodes;
    for (auto& display : displays)
        nodes.push_back({&display, nullptr, {}});
    if (nodes.empty())
        return;
    // The root is the display whose top-left lies nearest the physical origin; on a tie the
    // earlier one stays.
    auto* root = &nodes.front();
    for (auto& node : nodes)
        if (node.display->totalArea.getTopLeft().getDistanceFromOrigin() <
            root->display->totalArea.getTopLeft().getDistanceFromOrigin())
            root = &node;
    root->parent = root;
    place(*root, nodes);
    for (auto& node : nodes)
    {
        auto& display = *node.display;
        // One that touches no other stands alone at its own scale.
        if (node.parent == nullptr)
            node.logical = display.totalArea.toDouble() / display.scale;
        // The user area keeps its offset within the total area, scaled by the display's own scale.
        const auto user =
            (display.userArea.toDouble() - display.totalArea.toDouble().getTopLeft()) / display.scale;
        display.topLeftPhysical = display.totalArea.getTopLeft();
        display.totalArea = node.logical.toNearestInt();
        display.userArea = (user + node.logical.getTopLeft()).toNearestInt();
    }
}
