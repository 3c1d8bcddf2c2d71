// The update document comes from a web server: decode it, read it as JSON or
// legacy text and parse the version it names, as the update checker does with a
// download.
#include "../FuzzTarget.h"

#include "app/update/UpdateDocument.h"
#include "app/update/UpdateVersion.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = UpdateDocument::decode(data, size);
    const auto document = UpdateDocument::read(text, "Tonverra");
    if (document.kind == UpdateDocument::Kind::productEntry)
        (void)parseVersionNumber(document.version);
    (void)text.substring(0, 25);
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    const char* const seeds[] = {
        "1.0.1;https://example.invalid/w;https://example.invalid/m",
        "1.0.0;\"a;b\";c",
        R"({"products":[{"name":"other","version":"9.0.0"},{"name":"TONVERRA","version":"2.0.0",)"
        R"("download-win":"w","download-mac":"m"}]})",
        R"({"products":[{"name":"Tonverra","version":2,"download-win":true,"x":[1.5e3,-0,null,{}]}]})",
        R"([{"s":"\u00e9\ud83c\udfb8\n"}])",
    };
    std::vector<juce::MemoryBlock> blocks;
    for (const auto* seed : seeds)
        blocks.emplace_back(seed, strlen(seed));
    return blocks;
}
