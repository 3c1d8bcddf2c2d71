#pragma once

#include <juce_core/juce_core.h>

// Elements nested to a depth in the two ways that hide the nesting from a tag reader that imitates the
// framework's parser: a comment inside every start tag (which the parser skips between attributes), or
// start tags inside a quoted "attribute" of a close tag (which the parser ends at its first ">").
// Placed inside a root element.
struct CraftedNesting
{
    const char* trick;
    juce::String (*make)(int depth);
};

inline const CraftedNesting craftedNestings[] = {
    {"comment in start tag",
     [](int depth)
     {
         return juce::String::repeatedString("<A <!--/>-->>", depth) +
                juce::String::repeatedString("</A>", depth);
     }},
    {"quote in close tag",
     [](int depth)
     {
         return "<b></b q=\">" + juce::String::repeatedString("<A>", depth) + "\">" +
                juce::String::repeatedString("</A>", depth);
     }},
};

// The depths tried: a little beyond the bound, and far beyond any thread's stack.
inline const int craftedDepths[] = {100, 200000};

// Deep enough to overflow a thread's small stack (see ThreadWithStack.h).
constexpr int craftedSmallStackDepth = 2000;
