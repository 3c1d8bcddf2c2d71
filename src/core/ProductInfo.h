#pragma once

#include <juce_graphics/juce_graphics.h>

// Process-wide product information: which edition runs (the product kind), its name, version,
// build word ("Standalone" or the plug-in wrapper's type name) and, inside a host, the host's name.
//
// Threading: written at start-up by setProductInfo (every plug-in instance writes it again with the
// same kind); readable from any thread, each read returns a copy taken under a short lock.

/** Stores the kind and derives the product name from it, then the version, build word and host name. */
void setProductInfo(int kind, const juce::String& version, const juce::String& buildWord,
                    const juce::String& hostName = {});

int getProductKind();
juce::String getProductName();
juce::String getVersionText();
juce::String getBuildWord();
juce::String getHostName();

/** The instrument word of the product kind ("Guitar", "Bass", ...). */
juce::String getInstrumentName();
juce::String getUndefinedText();

/** The product name of a kind: 20 "Grumbell", 30 "Arcolet", 100 "Skelvane", else "Tonverra". */
juce::String productNameOfKind(int kind);
juce::String instrumentNameOfKind(int kind);

/** "64-bit" or "32-bit": the word size of this build. */
juce::String getWordSizeText();

struct ThemeColours
{
    juce::Colour primary, secondary;
};

/** The edition's theme colours, handed to the resource archive. */
ThemeColours themeColoursOfKind(int kind);
