/*
 * Opens the file and checks that it is still the mapped one, by inode and device. It then checks
 * that its ELF header is of the process's own class and reads the program headers in batches of 16
 * into a fixed array. The PT_LOAD segment whose file bytes hold the offset turns the offset into
 * its link-time address. Only open, fstat, pread and close are used, with nothing allocated.
 */
#include "core/LinkTimeAddress.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
// Retried when a signal interrupts it; a short read counts as failure, so a partly read header is
// never used.
bool readAt(int file, void* into, size_t size, off_t at)
{
    ssize_t got;
    do
        got = ::pread(file, into, size, at);
    while (got < 0 && errno == EINTR);
    return got == (ssize_t)size;
}

#if __SIZEOF_POINTER__ == 8
// Only files of the process's own class are read, because the ElfW types have that layout.
constexpr unsigned char ownClass = ELFCLASS64;
#else
constexpr unsigned char ownClass = ELFCLASS32;
#endif
} // namespace

bool LinkTimeAddress::ofPlaceInFile(const char* path, unsigned long device, unsigned long inode,
                                    unsigned long offset, unsigned long& address)
{
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status = {};
    ElfW(Ehdr) header = {};
    // The device is put into the major << 20 | minor form the caller passes.
    const bool sameFile = ::fstat(file, &status) == 0 && status.st_ino == inode &&
                          ((unsigned long)major(status.st_dev) << 20 | minor(status.st_dev)) == device;
    // PN_XNUM is refused, since with that count the real one is stored elsewhere.
    const bool readable = sameFile && readAt(file, &header, sizeof(header), 0) &&
                          std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                          header.e_ident[EI_CLASS] == ownClass && header.e_phentsize == sizeof(ElfW(Phdr)) &&
                          header.e_phnum < PN_XNUM;
    bool found = false;
    // The loadable segment that holds the place: its file bytes are mapped from p_vaddr on.
    ElfW(Phdr) segments[16];
    for (int first = 0; readable && !found && first < header.e_phnum; first += 16)
    {
        // With e_phnum 20, the first batch reads 16 headers and the second 4.
        const int count = header.e_phnum - first < 16 ? header.e_phnum - first : 16;
        // A failed read ends the search, and the call answers false.
        if (!readAt(file, segments, sizeof(segments[0]) * (size_t)count,
                    (off_t)(header.e_phoff + sizeof(segments[0]) * (size_t)first)))
            break;
        for (int i = 0; i < count && !found; ++i)
            if (segments[i].p_type == PT_LOAD && offset >= segments[i].p_offset &&
                offset - segments[i].p_offset < segments[i].p_filesz)
            {
                // For example, offset 0x1234 in a segment with p_offset 0x1000 and p_vaddr 0x2000
                // gives 0x2234.
                address = (unsigned long)(offset - segments[i].p_offset + segments[i].p_vaddr);
                found = true;
            }
    }
    ::close(file);
    return found;
}
