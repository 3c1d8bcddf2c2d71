#include "app/resources/ResourceArchive.h"

// The build names the archive file in TN_RESOURCE_ZIP (and its checksum in TN_RESOURCE_MD5); the
// assembler copies it into read-only data.
asm("# resources " TN_RESOURCE_MD5 "\n"
    ".section .rodata\n"
    ".balign 16\n"
    "tn_resources_begin:\n"
    ".incbin \"" TN_RESOURCE_ZIP "\"\n"
    "tn_resources_end:\n"
    ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const char tn_resources_begin[];
extern "C" __attribute__((visibility("hidden"))) const char tn_resources_end[];

const void* ResourceArchive::getEmbeddedData()
{
    return tn_resources_begin;
}

size_t ResourceArchive::getEmbeddedSize()
{
    return (size_t)(tn_resources_end - tn_resources_begin);
}
