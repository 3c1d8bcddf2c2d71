#include "core/FaultAddress.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
std::atomic<const void*> noted{nullptr};
const long pageSize = sysconf(_SC_PAGESIZE); // read before any signal comes
} // namespace

void FaultAddress::note(const void* signalContext)
{
    const auto* context = static_cast<const ucontext_t*>(signalContext);
    const void* at = nullptr;
#if defined(__x86_64__)
    if (context != nullptr)
        at = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr)
        at = reinterpret_cast<const void*>(context->uc_mcontext.pc);
#else
    (void)context;
#endif
    noted = at;
}

const void* FaultAddress::instruction()
{
    return noted.load();
}

bool FaultAddress::isInLoadedCode()
{
    const auto at = reinterpret_cast<uintptr_t>(noted.load());
    if (at == 0)
        return true; // nothing known: walked as before
    // The kernel answers ENOMEM for a page that no mapping holds; mincore is a plain system call.
    unsigned char resident = 0;
    const auto page = reinterpret_cast<void*>(at & ~(uintptr_t)(pageSize - 1));
    const int saved = errno;
    const bool mapped = !(mincore(page, (size_t)pageSize, &resident) != 0 && errno == ENOMEM);
    errno = saved;
    return mapped;
}
