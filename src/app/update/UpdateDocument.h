#pragma once

#include <juce_core/juce_core.h>

// What an update document says about one product. A document is JSON when, after leading white
// space, it starts with "{" or "[" and parses completely; otherwise it is the legacy text
// "version;windows address;mac address".
struct UpdateDocument
{
    enum class Kind
    {
        productEntry,   // a JSON entry for the product, or three legacy fields
        noProductEntry, // JSON without an entry for the product
        unreadable      // neither JSON nor three legacy fields
    };

    Kind kind = Kind::unreadable;
    juce::String version, windowsUrl, macUrl;

    static UpdateDocument read(const juce::String& text, const juce::String& productName);

    /** Fields split at ";" outside double quotes; the quotes stay in the field. */
    static juce::StringArray splitLegacyFields(const juce::String& text);

    /** The downloaded bytes as text: UTF-8, or UTF-16 with a byte-order mark. */
    static juce::String decode(const void* data, size_t size);
};
