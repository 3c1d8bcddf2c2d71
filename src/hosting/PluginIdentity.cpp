#include "hosting/PluginIdentity.h"

namespace
{
// A field keeps the record one line of fields: its tabs and line ends become spaces, on every side alike.
juce::String field(const juce::String& text)
{
    return text.replaceCharacters("\t\r\n", "   ");
}
} // namespace

juce::String PluginIdentity::toRecord() const
{
    if (file.isEmpty())
        return field(identifier);
    // The shown name last: a record cut short by a fixed-size buffer loses that before what tells apart.
    return field(identifier) + "\t" + field(uid) + "\t" + field(file) + "\t" + field(shownName);
}

PluginIdentity PluginIdentity::fromRecord(const juce::String& record)
{
    const auto fields = juce::StringArray::fromTokens(record, "\t", {});
    if (fields.size() < 3)
        return {record, {}, {}, {}};
    return {fields[0], fields[2], fields[1], fields[3]};
}

bool PluginIdentity::isSame(const juce::String& record, const juce::String& otherRecord)
{
    const auto one = fromRecord(record), other = fromRecord(otherRecord);
    if (one.identifier != other.identifier)
        return false;
    return one.file.isEmpty() || other.file.isEmpty() || (one.file == other.file && one.uid == other.uid);
}

juce::String PluginIdentity::shownNameOf(const juce::String& record)
{
    const auto identity = fromRecord(record);
    return identity.shownName.isNotEmpty() ? identity.shownName : identity.identifier;
}
