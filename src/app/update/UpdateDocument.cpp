/*
 * Turns a downloaded update document into an UpdateDocument. decode makes text of the bytes; read
 * tries the strict JSON parser first and looks the product up in its "products" array, and only
 * when parsing fails splits the text into legacy fields. decode keeps malformed UTF-8 out of the
 * framework's strings by reading such bytes one character each.
 */
#include "app/update/UpdateDocument.h"

#include "app/update/StrictJsonParser.h"

#include <cstdint>
#include <limits>

namespace
{
// Folds only A-Z, so "Foo" equals "fOO" while letters outside ASCII must match exactly; "Fo"
// against "Foo" fails at the terminator against 'o'.
bool equalsIgnoringAsciiCase(const juce::String& a, const juce::String& b)
{
    auto lower = [](juce::juce_wchar c)
    {
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    };
    auto p = a.getCharPointer(), q = b.getCharPointer();
    for (;; ++p, ++q)
    {
        if (lower(*p) != lower(*q))
            return false;
        if (p.isEmpty())
            return true;
    }
}

const juce::DynamicObject* findProductEntry(const juce::var& document, const juce::String& productName)
{
    const auto* products = document["products"].getArray();
    if (!document.isObject() || products == nullptr)
        return nullptr;

    for (const auto& entry : *products)
    {
        const auto* object = entry.getDynamicObject();
        if (object == nullptr)
            continue;
        const auto& name = object->getProperty("name");
        // The first entry whose name matches wins; entries without a string name are skipped.
        if (name.isString() && equalsIgnoringAsciiCase(name.toString(), productName))
            return object;
    }
    return nullptr;
}
// Well-formed UTF-8 only: no overlong forms, surrogates or code points past U+10FFFF.
bool isStrictUtf8(const uint8_t* p, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const uint8_t c = p[i];
        int extra;
        uint32_t cp;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms and 0xF5 up only code points
        // past U+10FFFF, so they fail here.
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1, cp = c & 0x1fu;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2, cp = c & 0x0fu;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3, cp = c & 0x07u;
        else
            return false;
        // The lead needs extra bytes after it: with size 3 and a three-byte lead at index 1 only
        // two bytes remain, so it fails.
        if (size - i <= (size_t)extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((p[i + (size_t)k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + (size_t)k] & 0x3fu);
        }
        // E0 80 80 decodes to 0 (overlong), ED A0 80 to 0xD800 (surrogate), F4 90 80 80 to
        // 0x110000 (too large); all fail.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (size_t)extra + 1;
    }
    return true;
}
} // namespace

UpdateDocument UpdateDocument::read(const juce::String& text, const juce::String& productName)
{
    UpdateDocument result;

    juce::var json;
    if (StrictJsonParser::parse(text, json))
    {
        const auto* entry = findProductEntry(json, productName);
        if (entry == nullptr)
        {
            result.kind = Kind::noProductEntry;
            return result;
        }
        result.kind = Kind::productEntry;
        // A missing property reads as an empty text; the kind is productEntry all the same.
        result.version = entry->getProperty("version").toString();
        result.windowsUrl = entry->getProperty("download-win").toString();
        result.macUrl = entry->getProperty("download-mac").toString();
        return result;
    }

    const auto fields = splitLegacyFields(text);
    // "1.2.3;a;b" gives three fields; any other count leaves the kind unreadable.
    if (fields.size() == 3)
    {
        result.kind = Kind::productEntry;
        result.version = fields[0].trim();
        result.windowsUrl = fields[1].trim();
        result.macUrl = fields[2].trim();
    }
    return result;
}

juce::StringArray UpdateDocument::splitLegacyFields(const juce::String& text)
{
    juce::StringArray fields;
    bool quoted = false;
    auto fieldStart = text.getCharPointer();
    for (auto p = fieldStart; !p.isEmpty(); ++p)
    {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ';' && !quoted)
        {
            fields.add(juce::String(fieldStart, p));
            fieldStart = p + 1;
        }
    }
    // The last field is always added, so text without ";" gives one field and is never read as
    // legacy.
    fields.add(juce::String(fieldStart));
    return fields;
}

juce::String UpdateDocument::decode(const void* data, size_t size)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    // UTF-16 is recognised only by its byte-order mark, in either byte order.
    const bool utf16 =
        size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (utf16 || isStrictUtf8(bytes, size))
    {
        // The framework's reader looks one character past the end (a lone byte-order mark): give it
        // zeros to find there.
        const auto length = (int)juce::jmin(size, (size_t)std::numeric_limits<int>::max() - 8);
        juce::MemoryBlock padded((size_t)length + 8, true);
        padded.copyFrom(data, 0, (size_t)length);
        return juce::String::createStringFromData(padded.getData(), length);
    }
    // Not UTF-8: each byte is its own character, so no malformed sequence reaches the framework's strings.
    juce::String text;
    text.preallocateBytes(size * 2);
    // Stops at the first zero byte; byte 0xE9 becomes U+00E9, which takes two UTF-8 bytes, as the
    // preallocation allows.
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        text += juce::String::charToString((juce::juce_wchar)bytes[i]);
    return text;
}
