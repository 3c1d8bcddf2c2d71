// What the program's file offers the libraries it loads: none of the loader's functions, so that every
// library load in the process, a hosted plug-in's included, is the C library's own.
#include "support/TestPaths.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <link.h>
#include <set>
#include <string>

namespace
{
// The names in the dynamic symbol table of an ELF file of this machine's class: those it defines, which the
// loader binds other libraries' calls to, and those it takes from the libraries it needs.
struct DynamicSymbols
{
    std::set<std::string> defined, imported;
};

DynamicSymbols dynamicSymbolsOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    DynamicSymbols names;
    if (!file.loadFileAsData(bytes) || bytes.getSize() < sizeof(ElfW(Ehdr)))
        return names;
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(data);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_shoff + (size_t)header->e_shnum * sizeof(ElfW(Shdr)) > bytes.getSize())
        return names;
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(data + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum)
            continue;
        const auto& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(data + sections[i].sh_offset);
        for (size_t s = 0; s < sections[i].sh_size / sizeof(ElfW(Sym)); ++s)
            if (symbols[s].st_name > 0 && symbols[s].st_name < strings.sh_size)
                (symbols[s].st_shndx != SHN_UNDEF ? names.defined : names.imported)
                    .insert(data + strings.sh_offset + symbols[s].st_name);
    }
    return names;
}
} // namespace

// The program loads plug-ins through the C library's dlopen, and offers no function of the loader's own.
TEST(ProgramSymbols, TheProgramOffersNoneOfTheLoadersFunctions)
{
    const auto symbols = dynamicSymbolsOf(juce::File(TN_TONVERRA_EXECUTABLE));
    EXPECT_EQ(symbols.imported.count("dlopen"), 1u) << "the program's dynamic symbols could not be read";
    for (const char* loaders :
         {"dlopen", "dlmopen", "dlclose", "dlsym", "dlvsym", "dladdr", "dladdr1", "dlinfo", "dlerror",
          "dl_iterate_phdr", "_dl_find_object", "__libc_dlopen_mode"})
        EXPECT_EQ(symbols.defined.count(loaders), 0u) << loaders;
}
