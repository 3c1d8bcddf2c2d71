#pragma once

// The threads that have run audio blocks, so that a crash report can call the crashing thread the audio
// thread: the audio system notes its thread at each block, and the crash handler asks.
//
// Threading: noteCurrent on audio threads (lock-free and without allocation or waiting: one system call
// for the thread's id); isCurrent on any thread, a signal handler included.
namespace AudioThreads
{
void noteCurrent() noexcept;
bool isCurrent() noexcept;
} // namespace AudioThreads
