/*
 * Writes a whole buffer with raw write calls alone, looping past partial writes and EINTR, so that
 * a signal handler can use it.
 */
#include "core/SignalSafeWrite.h"

#include <unistd.h>

#include <cerrno>

bool writeAllBytes(int descriptor, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        const auto written = ::write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= (size_t)written;
    }
    return true;
}
