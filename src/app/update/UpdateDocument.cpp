#include "app/update/UpdateDocument.h"

#include "app/update/StrictJsonParser.h"

namespace
{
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
        if (name.isString() && equalsIgnoringAsciiCase(name.toString(), productName))
            return object;
    }
    return nullptr;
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
        result.version = entry->getProperty("version").toString();
        result.windowsUrl = entry->getProperty("download-win").toString();
        result.macUrl = entry->getProperty("download-mac").toString();
        return result;
    }

    const auto fields = splitLegacyFields(text);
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
    fields.add(juce::String(fieldStart));
    return fields;
}

juce::String UpdateDocument::decode(const void* data, size_t size)
{
    return juce::String::createStringFromData(data,
                                              (int)juce::jmin(size, (size_t)std::numeric_limits<int>::max()));
}
