#pragma once

// Which file holds a code address, told by the kernel's list of the process's mappings, read with plain
// system calls: a signal handler can ask it about a library no one noted, such as one a plug-in loaded on a
// thread of its own (the loader's look-up, dladdr, is not async-signal-safe).
//
// Threading: any thread, a signal handler included.
namespace ExecutableMappings
{
/** Calls visit(path, device, inode, index, context) for each address of addresses that an executable mapping
    of a file holds, with that file's path, device and inode (the two tell the file, whatever its path); false
    when the list could not be read. */
bool forEachFileHolding(void* const* addresses, int numAddresses,
                        void (*visit)(const char* path, unsigned long device, unsigned long inode, int index,
                                      void* context),
                        void* context);
/** The path of the file whose executable mapping holds address into path (cut to capacity), where in the
    file that address lies into offset, and the file's device and inode; false when none does or the list
    could not be read. */
bool findFileHolding(const void* address, char* path, unsigned long capacity, unsigned long& offset,
                     unsigned long& device, unsigned long& inode);
} // namespace ExecutableMappings
