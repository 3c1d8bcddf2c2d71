#pragma once

// The address a symbolizer (addr2line, say) takes for a place in a loaded ELF file: the address the file
// was linked to put it at. A place in the file (what the kernel's list of mappings gives) differs from it
// by its segment's p_vaddr - p_offset, which is 0 for what some linkers make and a page for others (lld).
// Read from the file's program headers with plain system calls, so that a signal handler may ask.
//
// Threading: any thread, a signal handler included.
namespace LinkTimeAddress
{
/** The link-time address of the place offset in the ELF file at path, which must still be the file of that
    device and inode (a file replaced since says nothing of the one mapped), into address; false when it
    cannot be told. device is the kernel's major << 20 | minor, as ExecutableMappings gives it. */
bool ofPlaceInFile(const char* path, unsigned long device, unsigned long inode, unsigned long offset,
                   unsigned long& address);
} // namespace LinkTimeAddress
