#include "instruments/TestPianoBankData.h"

// The build names the archive file in TN_PIANO_BANK_ZIP (and its checksum in TN_PIANO_BANK_MD5); the
// assembler copies it into read-only data.
asm("# piano bank " TN_PIANO_BANK_MD5 "\n"
    ".section .rodata\n"
    ".balign 16\n"
    "tn_piano_bank_begin:\n"
    ".incbin \"" TN_PIANO_BANK_ZIP "\"\n"
    "tn_piano_bank_end:\n"
    ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const char tn_piano_bank_begin[];
extern "C" __attribute__((visibility("hidden"))) const char tn_piano_bank_end[];

namespace TestPianoBankData
{
const void* getData()
{
    return tn_piano_bank_begin;
}
size_t getSize()
{
    return (size_t)(tn_piano_bank_end - tn_piano_bank_begin);
}
} // namespace TestPianoBankData
