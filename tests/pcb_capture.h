// For the tests of the track writer: the layer and skew it reads, set for
// one scope, and a PCB output whose bytes can be read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert_settings.h"
#include "track_writer.h"

// Sets layerNumber and skewRatio until the end of the scope, then puts back
// layer 1 and no skew for the tests that follow.
struct TrackSettings {
    TrackSettings(int16_t layer, double ratio)
    {
        layerNumber = layer;
        skewRatio = ratio;
    }
    ~TrackSettings()
    {
        layerNumber = 1;
        skewRatio = 0.0;
    }
    TrackSettings(const TrackSettings&) = delete;
    TrackSettings& operator=(const TrackSettings&) = delete;
};

// What the PCB output hands to its file. Behind its buffer lies a guard
// that no write may touch.
struct PcbCapture {
    static constexpr size_t GUARD_BYTES = 256;
    FILE* file = std::tmpfile();
    std::vector<char> buffer;
    PcbOutput out;

    explicit PcbCapture(size_t capacity = 4096)
        : buffer(capacity + GUARD_BYTES, '#'), out{file, buffer.data(), capacity, 0, false}
    {
    }
    ~PcbCapture() { std::fclose(file); }
    PcbCapture(const PcbCapture&) = delete;
    PcbCapture& operator=(const PcbCapture&) = delete;

    // Everything written so far, flushed.
    std::string text()
    {
        if (std::string(buffer.end() - GUARD_BYTES, buffer.end()) != std::string(GUARD_BYTES, '#'))
            return "<written beyond the buffer>";
        pcbFlush(out);
        std::string bytes;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
        return bytes;
    }
};
