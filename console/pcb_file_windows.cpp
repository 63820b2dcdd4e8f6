#include "pcb_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>

#include "interrupt_cleanup.h"
#include "path_exists.h"
#include "wide_name_windows.h"

namespace {

HANDLE handleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool informationOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& information)
{
    information = BY_HANDLE_FILE_INFORMATION{};
    return GetFileInformationByHandle(file, &information) != 0;
}

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return informationOf(a, first) && informationOf(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// A short name of fixed length in `directory`, whatever the target's name;
// the dot in front marks it as ours, and it never ends in .pcb.
HANDLE createNamedIn(const std::wstring& directory, DWORD flags, std::wstring& name)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t base[32];
        swprintf(base, 32, L".quillet-%06lX",
                 static_cast<unsigned long>((GetCurrentProcessId() * 7919u + GetTickCount() + attempt) & 0xFFFFFF));
        name = directory + base;
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

FILE* streamOf(HANDLE handle, int access)
{
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | access);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) _close(fd);
    return stream;
}

int errnoFor(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
    }
}

// The old file, for the staged one to be copied over its content.
HANDLE openForCopy(const std::wstring& name)
{
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Beside the target, or, where its folder takes no new files, in the
// temporary folder, deleted by the system when the program lets go of it.
PcbOpening openStaged(const char* pcbName, PcbFile& pcb)
{
    wchar_t full[MAX_PATH * 4];
    wchar_t* base = nullptr;
    DWORD length = GetFullPathNameW(widened(pcbName).c_str(), MAX_PATH * 4, full, &base);
    if (length == 0 || length >= MAX_PATH * 4 || base == nullptr) {
        errno = ENAMETOOLONG;
        return PcbOpening::CannotCreate;
    }
    pcb.mode = PcbWriteMode::Staged;
    pcb.targetName = narrowed(full);
    std::wstring temporary;
    HANDLE staged = createNamedIn(std::wstring(full, static_cast<size_t>(base - full)), 0, temporary);
    DWORD error = GetLastError();
    if (staged == INVALID_HANDLE_VALUE && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)) {
        // The old file is then opened now, to be written over at the end.
        HANDLE target = openForCopy(full);
        pcb.target = target != INVALID_HANDLE_VALUE
                         ? _open_osfhandle(reinterpret_cast<intptr_t>(target), _O_BINARY | _O_WRONLY)
                         : -1;
        wchar_t folder[MAX_PATH + 1];
        DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
        staged = pcb.target >= 0 && folderLength > 0
                     ? createNamedIn(folder, FILE_FLAG_DELETE_ON_CLOSE, temporary)
                     : INVALID_HANDLE_VALUE;
        error = GetLastError();
        // What then fails is the temporary folder, not the PCB file.
        if (staged == INVALID_HANDLE_VALUE && pcb.target >= 0 && folderLength > 0) pcb.failedFolder = narrowed(folder);
        temporary.clear();
    }
    pcb.stream = staged != INVALID_HANDLE_VALUE ? streamOf(staged, _O_RDWR) : nullptr;
    if (pcb.stream == nullptr) {
        if (!temporary.empty()) DeleteFileW(temporary.c_str());
        if (pcb.target >= 0) _close(pcb.target);
        pcb.target = -1;
        errno = errnoFor(error);
        return PcbOpening::CannotCreate;
    }
    pcb.temporary = narrowed(temporary);
    pcb.temporaryPath = pcb.temporary;
    return PcbOpening::Opened;
}

bool rewind(HANDLE file)
{
    LARGE_INTEGER zero{};
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) != 0;
}

bool copyBytes(HANDLE from, HANDLE to)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        DWORD put = 0;
        if (!WriteFile(to, buffer.data(), got, &put, nullptr) || put != got) return false;
    }
}

// Copies the complete staged file over the old one's content and cuts it
// to its length.
bool copyOverTarget(HANDLE target, HANDLE staged)
{
    bool copied = rewind(staged) && rewind(target) && copyBytes(staged, target) && SetEndOfFile(target);
    if (!copied && rewind(target)) SetEndOfFile(target);  // half new and half old is no board
    return copied;
}

// ReplaceFileW keeps the old file's attributes, security, streams and
// creation time. Where it cannot be used (another hard link, a refusal),
// the staged file is copied over the old one instead. Lets go of `staged`.
bool commit(PcbFile& pcb, HANDLE staged)
{
    if (pcb.target >= 0) {
        bool copied = copyOverTarget(handleOf(pcb.target), staged);
        CloseHandle(staged);
        return copied;
    }
    const std::wstring targetName = widened(pcb.targetName);
    HANDLE target = openForCopy(targetName);
    if (target == INVALID_HANDLE_VALUE) {
        CloseHandle(staged);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool linked = informationOf(target, information) && information.nNumberOfLinks > 1;
    if (!linked) {
        CloseHandle(target);
        CloseHandle(staged);  // ReplaceFileW must open it alone
        const std::wstring temporary = widened(pcb.temporary);
        if (ReplaceFileW(targetName.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) {
            pcb.temporary.clear();
            return true;
        }
        // The old file is already gone: the new one simply takes its name.
        if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
            MoveFileExW(temporary.c_str(), targetName.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            pcb.temporary.clear();
            return true;
        }
        staged = CreateFileW(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        target = openForCopy(targetName);
        if (staged == INVALID_HANDLE_VALUE || target == INVALID_HANDLE_VALUE) {
            if (staged != INVALID_HANDLE_VALUE) CloseHandle(staged);
            if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
            return false;
        }
    }
    bool copied = copyOverTarget(target, staged);
    CloseHandle(target);
    CloseHandle(staged);
    return copied;
}

bool targetIsTheBitmap(const PcbFile& pcb, FILE* bitmapFile)
{
    HANDLE target = CreateFileW(widened(pcb.targetName).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) return false;
    bool same = sameFile(target, handleOf(bitmapFile));
    CloseHandle(target);
    return same;
}

}  // namespace

// Windows: only whether the name exists, for the question; the file is
// opened by name as before.
PcbNameSeen lookAtPcbName(const char* pcbName)
{
    PcbNameSeen seen;
    seen.looked = true;
    seen.existed = pathExists(pcbName);
    return seen;
}

PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb, const PcbNameSeen&)
{
    pcb = PcbFile{};
    // Appending creates a new name empty and fails where creating it would,
    // but leaves an existing file's content alone.
    FILE* probe = std::fopen(pcbName, "ab");
    if (probe == nullptr) return PcbOpening::CannotCreate;
    if (sameFile(handleOf(probe), handleOf(bitmapFile))) {
        std::fclose(probe);
        return PcbOpening::IsTheBitmap;
    }
    if (GetFileType(handleOf(probe)) != FILE_TYPE_DISK) {
        pcb.stream = probe;  // NUL, CON: written as it comes
        return PcbOpening::Opened;
    }
    std::fclose(probe);
    return openStaged(pcbName, pcb);
}

PcbFinish finishPcbFile(PcbFile& pcb, FILE* bitmapFile, bool complete, bool)
{
    const bool staged = pcb.mode == PcbWriteMode::Staged;
    // The staged file stays open past the stream, to be copied (and, in
    // the temporary folder, not to be deleted yet).
    HANDLE content = INVALID_HANDLE_VALUE;
    if (staged)
        DuplicateHandle(GetCurrentProcess(), handleOf(pcb.stream), GetCurrentProcess(), &content, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    bool closed = std::fflush(pcb.stream) == 0 && !std::ferror(pcb.stream);
    closed = std::fclose(pcb.stream) == 0 && closed && (!staged || content != INVALID_HANDLE_VALUE);
    pcb.stream = nullptr;
    const bool bitmap = staged && complete && closed && pcb.target < 0 && targetIsTheBitmap(pcb, bitmapFile);
    PcbFinish finish{closed, bitmap};
    const bool committing = decidePcbLastStep(pcb.mode, complete, closed, bitmap) == PcbLastStep::Commit;
    if (committing) {
        holdOffInterrupts();
        finish.written = commit(pcb, content);
        content = INVALID_HANDLE_VALUE;  // commit let go of it
    }
    if (content != INVALID_HANDLE_VALUE) CloseHandle(content);
    if (!pcb.temporary.empty()) DeleteFileW(widened(pcb.temporary).c_str());
    pcb.temporary.clear();
    if (pcb.target >= 0) _close(pcb.target);
    pcb.target = -1;
    if (committing) allowInterrupts();
    return finish;
}
