// Threads as waitable objects of the handle space.
//
// A thread handle is signalled when the thread's start routine has returned
// (or the thread was abandoned, below). The handle may be closed at any time,
// by the thread itself too; the thread runs on regardless.
//
// TerminateThread never kills a thread (a killed thread would leave locks held
// and objects half changed). It abandons it instead: the call returns at once,
// the handle becomes signalled with the given exit code, and the thread keeps
// running until its routine returns, unseen; what it reports afterwards is the
// caller's to drop. Callers therefore must keep alive whatever the thread
// still touches (the workers are process-wide objects that never die) and
// stop it by its stop event or a cancelled transfer first.
#pragma once

#include "platform/os/handles.h"
#include "platform/os/win_types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE_THREAD 259u

// Creation flags and stack size are not used.
HANDLE CreateThread(void* security, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, LPDWORD thread_id);
// The kernel's thread id; equal to the process id on the main thread.
DWORD GetCurrentThreadId();
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
BOOL TerminateThread(HANDLE thread, DWORD exit_code);

namespace os {
// True on a thread that TerminateThread abandoned, so that a worker that
// notices can stop early.
bool CurrentThreadAbandoned();
}  // namespace os
