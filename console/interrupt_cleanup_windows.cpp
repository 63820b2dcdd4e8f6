#include "interrupt_cleanup.h"

#include <io.h>
#include <string>
#include <windows.h>

#include "wide_name_windows.h"

namespace {

HANDLE pcbHandle = INVALID_HANDLE_VALUE;
HANDLE convertingThread = nullptr;
std::wstring temporaryName;  // the staged file beside the target, to delete
bool armed = false;
volatile LONG held = 0;          // the PCB file's place is being taken
volatile LONG breakArrived = 0;  // meanwhile, to take effect afterwards

void holdConvertingThread()
{
    if (convertingThread != nullptr && SuspendThread(convertingThread) != static_cast<DWORD>(-1)) {
        // SuspendThread only asks; reading the context waits until it holds.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(convertingThread, &context);
    }
}

[[noreturn]] void endAsTheBreakKey()
{
    if (!temporaryName.empty()) {
        CloseHandle(pcbHandle);
        DeleteFileW(temporaryName.c_str());
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;) Sleep(INFINITE);
}

// The system runs this on a thread of its own. The converting thread is held
// still first, so that none of its writes can follow the cleanup; then the
// program ends with the status the system's own break handling gives. While
// the PCB file's place is being taken, the end waits for allowInterrupts.
BOOL WINAPI onConsoleBreak(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    InterlockedExchange(&breakArrived, 1);
    if (InterlockedCompareExchange(&held, 0, 0) != 0) return TRUE;
    holdConvertingThread();
    // Held off just before the converting thread stopped: it goes on, and
    // allowInterrupts ends the program.
    if (InterlockedCompareExchange(&held, 0, 0) != 0) {
        if (convertingThread != nullptr) ResumeThread(convertingThread);
        return TRUE;
    }
    endAsTheBreakKey();
}

}  // namespace

void armInterruptCleanup(const PcbFile& pcb)
{
    if (armed) return;
    pcbHandle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pcb.stream)));
    temporaryName = widened(pcb.temporaryPath);
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetCurrentThread(), process, &convertingThread,
                         THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
        convertingThread = nullptr;
    SetConsoleCtrlHandler(onConsoleBreak, TRUE);
    armed = true;
}

void disarmInterruptCleanup()
{
    if (!armed) return;
    SetConsoleCtrlHandler(onConsoleBreak, FALSE);
    if (convertingThread != nullptr) CloseHandle(convertingThread);
    convertingThread = nullptr;
    pcbHandle = INVALID_HANDLE_VALUE;
    temporaryName.clear();
    armed = false;
}

void holdOffInterrupts() { InterlockedExchange(&held, 1); }

void allowInterrupts()
{
    InterlockedExchange(&held, 0);
    // The staged file is gone or in place by now.
    if (InterlockedCompareExchange(&breakArrived, 0, 0) != 0)
        TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
}
