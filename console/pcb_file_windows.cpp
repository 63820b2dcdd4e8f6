#include "pcb_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "wide_name_windows.h"

namespace {

HANDLE handleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// The dot in front marks it as ours; the name never ends in .pcb, so nothing
// takes a stray one for a board.
bool createTemporaryBeside(const char* pcbName, PcbFile& pcb)
{
    std::wstring name = widened(pcbName);
    wchar_t full[MAX_PATH * 4];
    wchar_t* base = nullptr;
    DWORD length = GetFullPathNameW(name.c_str(), MAX_PATH * 4, full, &base);
    if (length == 0 || length >= MAX_PATH * 4 || base == nullptr) return false;
    std::wstring target(full);
    std::wstring directory(full, static_cast<size_t>(base - full));
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32];
        swprintf(suffix, 32, L".quillet-%06lX",
                 static_cast<unsigned long>((GetCurrentProcessId() * 7919u + GetTickCount() + attempt) & 0xFFFFFF));
        std::wstring temporary = directory + L"." + base + suffix;
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return false;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        FILE* stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (stream == nullptr) {
            if (fd >= 0) _close(fd);
            else CloseHandle(handle);
            DeleteFileW(temporary.c_str());
            return false;
        }
        pcb.stream = stream;
        pcb.mode = PcbWriteMode::Replace;
        pcb.target = narrowed(target);
        pcb.temporary = narrowed(temporary);
        return true;
    }
    return false;
}

}  // namespace

PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb)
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
    if (createTemporaryBeside(pcbName, pcb)) return PcbOpening::Opened;
    pcb.mode = PcbWriteMode::InPlace;
    pcb.stream = std::fopen(pcbName, "r+b");
    return pcb.stream != nullptr ? PcbOpening::Opened : PcbOpening::CannotCreate;
}

bool closePcbStream(PcbFile& pcb)
{
    if (pcb.mode == PcbWriteMode::InPlace) pcb.spareDescriptor = _dup(_fileno(pcb.stream));
    bool flushed = std::fflush(pcb.stream) == 0 && !std::ferror(pcb.stream);
    bool closed = std::fclose(pcb.stream) == 0;
    pcb.stream = nullptr;
    return flushed && closed;
}

bool targetIsTheBitmap(const PcbFile& pcb, FILE* bitmapFile)
{
    HANDLE target = CreateFileW(widened(pcb.target).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) return false;
    bool same = sameFile(target, handleOf(bitmapFile));
    CloseHandle(target);
    return same;
}

bool renameOverTarget(PcbFile& pcb)
{
    if (!MoveFileExW(widened(pcb.temporary).c_str(), widened(pcb.target).c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    pcb.temporary.clear();
    return true;
}

void removeTemporary(PcbFile& pcb)
{
    if (!pcb.temporary.empty()) DeleteFileW(widened(pcb.temporary).c_str());
    pcb.temporary.clear();
}

void emptyInPlace(PcbFile& pcb)
{
    if (pcb.spareDescriptor >= 0) _chsize_s(pcb.spareDescriptor, 0);
}

void releasePcbFile(PcbFile& pcb)
{
    if (pcb.spareDescriptor >= 0) _close(pcb.spareDescriptor);
    pcb.spareDescriptor = -1;
}
