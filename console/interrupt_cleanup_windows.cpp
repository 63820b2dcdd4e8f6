#include "interrupt_cleanup.h"

#include <io.h>
#include <windows.h>

namespace {

HANDLE pcbHandle = INVALID_HANDLE_VALUE;
HANDLE convertingThread = nullptr;
bool armed = false;

// The system runs this on a thread of its own. The converting thread is held
// still first, so that none of its writes can follow the cut; then the
// program ends with the status the system's own break handling gives.
BOOL WINAPI onConsoleBreak(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (convertingThread != nullptr && SuspendThread(convertingThread) != static_cast<DWORD>(-1)) {
        // SuspendThread only asks; reading the context waits until it holds.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(convertingThread, &context);
    }
    LARGE_INTEGER start{};
    if (SetFilePointerEx(pcbHandle, start, nullptr, FILE_BEGIN)) SetEndOfFile(pcbHandle);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void armInterruptCleanup(FILE* pcbFile)
{
    if (armed) return;
    pcbHandle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pcbFile)));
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
    armed = false;
}
