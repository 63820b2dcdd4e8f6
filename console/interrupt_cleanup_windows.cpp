#include "interrupt_cleanup.h"

#include <io.h>
#include <string>
#include <windows.h>

#include "wide_name_windows.h"

namespace {

HANDLE pcbHandle = INVALID_HANDLE_VALUE;
HANDLE convertingThread = nullptr;
std::wstring temporaryName;  // Replace: the file to delete
bool inPlace = false;
bool armed = false;

void holdConvertingThread()
{
    if (convertingThread != nullptr && SuspendThread(convertingThread) != static_cast<DWORD>(-1)) {
        // SuspendThread only asks; reading the context waits until it holds.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(convertingThread, &context);
    }
}

// A file written in place holds its old content until the conversion has
// written something: then its position has moved.
void emptyWrittenFile()
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(pcbHandle, zero, &position, FILE_CURRENT) || position.QuadPart == 0) return;
    if (SetFilePointerEx(pcbHandle, zero, nullptr, FILE_BEGIN)) SetEndOfFile(pcbHandle);
}

// The system runs this on a thread of its own. The converting thread is held
// still first, so that none of its writes can follow the cleanup; then the
// program ends with the status the system's own break handling gives.
BOOL WINAPI onConsoleBreak(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    holdConvertingThread();
    if (!temporaryName.empty()) {
        CloseHandle(pcbHandle);
        DeleteFileW(temporaryName.c_str());
    } else if (inPlace) {
        emptyWrittenFile();
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void armInterruptCleanup(const PcbFile& pcb)
{
    if (armed) return;
    pcbHandle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pcb.stream)));
    temporaryName = pcb.mode == PcbWriteMode::Replace ? widened(pcb.temporary) : std::wstring();
    inPlace = pcb.mode == PcbWriteMode::InPlace;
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
    inPlace = false;
    armed = false;
}
