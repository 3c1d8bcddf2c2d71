/*
 * Tells which files' executable mappings hold given code addresses by reading /proc/self/maps with
 * plain open and read calls into a stack buffer and parsing each line by hand. readMappings calls
 * a visitor for each address that falls inside an executable mapping backed by a file (nonzero
 * inode, path starting with '/'), along with the address's offset into that file.
 * forEachFileHolding and findFileHolding each pass a captureless lambda plus a small struct
 * through the context pointer, and shape what comes back.
 */
#include "core/ExecutableMappings.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Reads a hexadecimal or decimal number at text, moving past it.
uintptr_t readNumber(const char*& text, int base)
{
    uintptr_t value = 0;
    // Stops at the first character that is no digit of the base and accepts only lowercase hex:
    // "7f3a-" gives 0x7f3a and leaves text at '-'.
    for (;; ++text)
    {
        const char c = *text;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return value;
        value = value * (uintptr_t)base + (uintptr_t)digit;
    }
}

// Moves past the current field and the spaces after it, without passing the terminating zero.
void skipField(const char*& text)
{
    while (*text != 0 && *text != ' ')
        ++text;
    while (*text == ' ')
        ++text;
}
} // namespace

namespace
{
// Calls visit for each address an executable mapping of a file holds, with the mapping's place in the file.
bool readMappings(void* const* addresses, int numAddresses,
                  void (*visit)(const char*, unsigned long, unsigned long, int, uintptr_t, void*),
                  void* context)
{
    const int descriptor = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // A line: "begin-end perms offset device inode   path". One longer than the buffer is passed over.
    char buffer[4096];
    int held = 0;
    bool overlong = false;
    for (;;)
    {
        // Appends after the partial line kept from the previous read and retries on EINTR; end of
        // file or any other error ends the loop.
        const auto got = ::read(descriptor, buffer + held, sizeof(buffer) - 1 - (size_t)held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        held += (int)got;
        int lineStart = 0;
        for (int i = 0; i < held; ++i)
        {
            if (buffer[i] != '\n')
                continue;
            buffer[i] = 0;
            const char* text = buffer + lineStart;
            lineStart = i + 1;
            // This newline ends the tail of a line that overflowed the buffer, so the tail is
            // dropped unparsed.
            if (overlong)
            {
                overlong = false;
                continue;
            }
            const auto begin = readNumber(text, 16);
            if (*text++ != '-')
                continue;
            const auto end = readNumber(text, 16);
            skipField(text);
            // Permissions look like "r-xp"; checking the first two characters keeps text[2] from
            // lying past the terminator.
            const bool executable = text[0] != 0 && text[1] != 0 && text[2] == 'x';
            skipField(text); // permissions
            const auto offset = readNumber(text, 16);
            skipField(text);
            const auto major = readNumber(text, 16);
            if (*text++ != ':')
                continue;
            // Packs major above minor by 20 bits: "08:01" gives 8 << 20 | 1 = 0x800001.
            const auto device = major << 20 | readNumber(text, 16);
            skipField(text);
            const auto inode = (unsigned long)readNumber(text, 10);
            while (*text == ' ')
                ++text;
            // Anonymous mappings and pseudo ones such as "[vdso]" have inode 0 or a path not
            // starting with '/'.
            if (!executable || inode == 0 || *text != '/')
                continue;
            for (int a = 0; a < numAddresses; ++a)
            {
                const auto at = (uintptr_t)addresses[a];
                if (at >= begin && at < end)
                    visit(text, (unsigned long)device, inode, a, at - begin + offset, context);
            }
        }
        // What is left of a line goes to the front; a line the whole buffer cannot hold is passed over.
        if (lineStart == 0 && held == (int)sizeof(buffer) - 1)
        {
            // A full buffer with no newline: everything held is discarded, and the rest of that
            // line is skipped up to its newline.
            overlong = true;
            held = 0;
            continue;
        }
        // Moves the unfinished line to the front so the next read completes it.
        for (int i = lineStart; i < held; ++i)
            buffer[i - lineStart] = buffer[i];
        held -= lineStart;
    }
    ::close(descriptor);
    return true;
}
} // namespace

bool ExecutableMappings::forEachFileHolding(void* const* addresses, int numAddresses,
                                            void (*visit)(const char*, unsigned long, unsigned long, int,
                                                          void*),
                                            void* context)
{
    // Carries the caller's visitor and context through readMappings's single context pointer, as
    // the lambda must be captureless to convert to a function pointer.
    struct Visit
    {
        void (*visit)(const char*, unsigned long, unsigned long, int, void*);
        void* context;
    } v{visit, context};
    return readMappings(
        addresses, numAddresses,
        [](const char* path, unsigned long device, unsigned long inode, int index, uintptr_t, void* c)
        {
            auto& v = *static_cast<Visit*>(c);
            v.visit(path, device, inode, index, v.context);
        },
        &v);
}

bool ExecutableMappings::findFileHolding(const void* address, char* path, unsigned long capacity,
                                         unsigned long& offset, unsigned long& device, unsigned long& inode)
{
    struct Found
    {
        char* path;
        unsigned long capacity;
        unsigned long offset, device, inode;
        bool found;
    } found{path, capacity, 0, 0, 0, false};
    void* at[1] = {const_cast<void*>(address)};
    // Each matching mapping overwrites the previous one, so the last wins. The result is ignored:
    // an unreadable list reads as not found.
    readMappings(
        at, 1,
        [](const char* file, unsigned long device, unsigned long inode, int, uintptr_t offset, void* c)
        {
            auto& f = *static_cast<Found*>(c);
            unsigned long i = 0;
            // Copies at most capacity - 1 characters and then terminates; a capacity of 0 writes
            // nothing.
            for (; file[i] != 0 && i + 1 < f.capacity; ++i)
                f.path[i] = file[i];
            if (f.capacity > 0)
                f.path[i] = 0;
            f.offset = (unsigned long)offset;
            f.device = device;
            f.inode = inode;
            f.found = true;
        },
        &found);
    offset = found.offset;
    device = found.device;
    inode = found.inode;
    return found.found;
}
