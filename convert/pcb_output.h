// The PCB file as the conversion writes it: bytes gathered in one large
// buffer and handed to the file in big checked writes.
#pragma once

#include <cstddef>
#include <cstdio>

// Room that a caller may always fill after pcbReserve (one FT record is at
// most 80 characters).
constexpr size_t PCB_RECORD_ROOM = 128;

struct PcbOutput {
    FILE* file = nullptr;
    char* buffer = nullptr;
    size_t capacity = 0;  // bytes in buffer, more than PCB_RECORD_ROOM
    size_t used = 0;
    bool failed = false;  // a write to the file failed; later output is dropped
};

// Writes the gathered bytes to the file. Returns false (and sets `failed`)
// when the file took fewer bytes than it was given.
bool pcbFlush(PcbOutput& out);

// Makes sure PCB_RECORD_ROOM bytes are free behind buffer + used, flushing
// when needed. Returns the place to write at.
inline char* pcbReserve(PcbOutput& out)
{
    if (out.capacity - out.used < PCB_RECORD_ROOM) pcbFlush(out);
    return out.buffer + out.used;
}

// Appends `count` bytes (at most PCB_RECORD_ROOM).
void pcbPut(PcbOutput& out, const char* bytes, size_t count);
