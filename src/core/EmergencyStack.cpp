#include "core/EmergencyStack.h"

#include <atomic>
#include <cstdint>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "The switch to the emergency stack is written for x86-64."
#endif

// Calls function(argument) with the stack pointer at top, and comes back. A frame-pointer frame, described
// to the unwinder, so that a backtrace taken on the new stack goes on through the handler and the signal
// frame to the frames of the crashing thread.
asm(R"(
    .text
    .p2align 4
    .type tnCallOnStack, @function
tnCallOnStack:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdx, %rsp
    movq %rdi, %rax
    movq %rsi, %rdi
    callq *%rax
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size tnCallOnStack, .-tnCallOnStack
)");
extern "C" void tnCallOnStack(void (*function)(void*), void* argument, void* top) asm("tnCallOnStack");

namespace
{
// System calls made directly: the C library's functions are reached through the program's linkage table,
// whose first use of a function may save every register on the stack, more room than a cramped signal
// stack has.
long systemCall(long number, long first = 0, long second = 0)
{
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(first), "S"(second) : "rcx", "r11", "memory");
    return result;
}

constexpr size_t stackSize = 64 * 1024;

// The mapping: a guard page, then the stack. Mapped, not static storage: a leak checker that scans the
// program's data would fault on a guard page there.
std::atomic<char*> mapping{nullptr};
size_t guardSize = 0; // written before mapping is, read after

// The kernel's id of the thread on the stack, 0 while nobody is.
std::atomic<long> holder{0};
} // namespace

void EmergencyStack::prepare()
{
    if (mapping.load() != nullptr)
        return;
    guardSize = (size_t)::sysconf(_SC_PAGESIZE);
    void* memory = ::mmap(nullptr, guardSize + stackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    // The stack grows down: an overflow of the report faults on the guard page rather than write over
    // what lies below.
    ::mprotect(memory, guardSize, PROT_NONE);
    mapping.store(static_cast<char*>(memory));
}

void EmergencyStack::release()
{
    // A report running on it meanwhile keeps it: that process is ending.
    if (holder.load() != 0)
        return;
    if (char* memory = mapping.exchange(nullptr))
        ::munmap(memory, guardSize + stackSize);
}

void EmergencyStack::runWithRoom(void (*function)(void*), void* argument)
{
    stack_t current = {};
    const char here = 0;
    const bool cramped = systemCall(SYS_sigaltstack, 0, (long)&current) == 0 &&
                         (current.ss_flags & SS_ONSTACK) != 0 &&
                         (size_t)(&here - static_cast<const char*>(current.ss_sp)) < neededRoom;
    const long self = systemCall(SYS_gettid);
    char* const memory = mapping.load();
    // A crash inside a report on this stack runs where it is.
    if (!cramped || memory == nullptr || holder.load() == self)
    {
        function(argument);
        return;
    }
    long expected = 0;
    while (!holder.compare_exchange_weak(expected, self))
    {
        expected = 0;
        systemCall(SYS_sched_yield);
    }
    tnCallOnStack(function, argument, memory + guardSize + stackSize);
    holder.store(0);
}
