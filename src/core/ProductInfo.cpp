/*
 * Holds one process-wide product record behind a spin lock: setProductInfo derives the name from
 * the kind and fills every field in one locked step, and each getter copies one field out under
 * that same lock through read. The mappings from a kind to its name, instrument word and theme
 * colours depend on the kind alone, so they take no lock.
 */
#include "core/ProductInfo.h"

namespace
{
// Until setProductInfo runs, reads see kind 10 with its default name and an empty version, build
// word and host name.
struct ProductInfo
{
    int kind = 10;
    juce::String name = "Tonverra", version, buildWord, hostName;
};

juce::SpinLock infoLock;

ProductInfo& info()
{
    static ProductInfo product;
    return product;
}

// Made as the library loads, so it outlives the plug-in's exit handler, which the first instance makes
// later: a host thread inside a state call may still read it while the process ends.
[[maybe_unused]] const bool madeAtLoad = (info(), true);

// Copies the field that the member pointer names while the lock is held, so a reader never sees a
// string that a concurrent write has half replaced.
template <typename Field> Field read(Field ProductInfo::*field)
{
    const juce::SpinLock::ScopedLockType sl(infoLock);
    return info().*field;
}
} // namespace

juce::String productNameOfKind(int kind)
{
    // The editions share names: kind 100 passes through all three renames in turn.
    juce::String name = "Tonverra";
    if (kind == 20 || kind == 100)
        name = "Grumbell";
    if (kind == 30 || kind == 100)
        name = "Arcolet";
    // Checked last, so it wins over both earlier assignments for kind 100; every kind other than
    // 20, 30 and 100 keeps the first name.
    if (kind == 100)
        name = "Skelvane";
    return name;
}

juce::String instrumentNameOfKind(int kind)
{
    switch (kind)
    {
    case 10:
        return "Guitar";
    case 20:
        return "Bass";
    case 30:
        return "Violin";
    case 100:
        return "Skelvane";
    default:
        return "UNDEFINED INSTRUMENT";
    }
}

void setProductInfo(int kind, const juce::String& version, const juce::String& buildWord,
                    const juce::String& hostName)
{
    // The name is derived before the lock is taken, so the lock covers only the stores.
    const auto name = productNameOfKind(kind);
    const juce::SpinLock::ScopedLockType sl(infoLock);
    info().kind = kind;
    info().name = name;
    info().version = version;
    info().buildWord = buildWord;
    info().hostName = hostName;
}

int getProductKind()
{
    return read(&ProductInfo::kind);
}
juce::String getProductName()
{
    return read(&ProductInfo::name);
}
juce::String getVersionText()
{
    return read(&ProductInfo::version);
}
juce::String getBuildWord()
{
    return read(&ProductInfo::buildWord);
}
juce::String getHostName()
{
    return read(&ProductInfo::hostName);
}
juce::String getInstrumentName()
{
    return instrumentNameOfKind(getProductKind());
}
juce::String getUndefinedText()
{
    return "Undefined";
}

juce::String getWordSizeText()
{
    // The pointer size in bits: 8 bytes give "64-bit", 4 give "32-bit".
    return juce::String((int)sizeof(void*) * 8) + "-bit";
}

ThemeColours themeColoursOfKind(int kind)
{
    switch (kind)
    {
    case 10:
        return {juce::Colour(0xff682941), juce::Colour(0xffa64165)};
    case 20:
        return {juce::Colour(0xff00467a), juce::Colour(0xff0095c4)};
    case 30:
        return {juce::Colour(0xff208a40), juce::Colour(0xff20a5c4)};
    // Every kind not listed above, kind 100 included, gets this pair.
    default:
        return {juce::Colour(0xff806600), juce::Colour(0xffddaa00)};
    }
}
