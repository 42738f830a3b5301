#pragma once

// Threads with the framework's calls, on POSIX threads: CreateThread starts a thread with
// the stack size asked for, WaitForSingleObject waits for it to end (with a timeout),
// CloseHandle lets the handle go (the thread runs on, detached, if it has not ended).

#include "platform/base/WinTypes.h"

#ifndef _WIN32  // On Windows these are the system's own calls.

// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

/// Starts `start(parameter)` on a new thread. `stackSize` is the thread's stack size in
/// bytes (0: the system default; sizes below the system minimum are raised to it). Security
/// attributes must be null and creation flags 0 (threads start running at once). Returns
/// the thread's handle, or null when the thread could not be created. `threadId`, when
/// given, receives a number naming the thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);

/// Waits until the thread has ended or `milliseconds` have passed (INFINITE waits for
/// good). WAIT_OBJECT_0 when it has ended, WAIT_TIMEOUT, or WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

/// The thread's return value once it has ended. FALSE while it runs or for a bad handle.
BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode);

/// Releases the handle. The thread is not stopped; once both the thread has ended and the
/// handle is closed, its resources go. FALSE for a null handle.
BOOL CloseHandle(HANDLE handle);
// NOLINTEND(readability-identifier-naming)
#endif  // _WIN32
