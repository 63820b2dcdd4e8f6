#include "fuzz_one_input.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert_bitmap.h"
#include "fuzz_input.h"
#include "support/autotrax_file.h"
#include "support/little_endian.h"

namespace {

// What the conversion promises of every track, beyond the record's form.
std::string trackViolation(const FtRecord& track, int16_t layer, double ratio)
{
    if (track.x1 < 0 || track.x2 <= track.x1 || track.x2 > 65535) return "X out of order or beyond 0..65535";
    if (track.width < 1) return "width below 1";
    if (track.layer != layer) return "wrong layer";
    if (ratio == 0.0 && track.y1 != track.y2) return "slanted track without a skew ratio";
    return "";
}

// A file in memory, with a real descriptor so that its length can be read
// and it can be cut, as a disk file can.
int memoryFile(const char* name, const uint8_t* bytes, size_t count)
{
    int fd = memfd_create(name, 0);
    if (fd >= 0 && count > 0 && pwrite(fd, bytes, count, 0) != static_cast<ssize_t>(count)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string contents(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0) return "";
    std::string text(static_cast<size_t>(info.st_size), '\0');
    if (!text.empty() && pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return "";
    return text;
}

struct Redirection {
    int savedIn;
    int savedOut;
};

Redirection redirect(int input)
{
    std::fflush(stdout);
    Redirection saved{dup(STDIN_FILENO), dup(STDOUT_FILENO)};
    int nowhere = open("/dev/null", O_WRONLY);
    dup2(input, STDIN_FILENO);
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
    return saved;
}

void restore(const Redirection& saved)
{
    std::fflush(stdout);
    dup2(saved.savedIn, STDIN_FILENO);
    dup2(saved.savedOut, STDOUT_FILENO);
    close(saved.savedIn);
    close(saved.savedOut);
}

// A file-size limit makes writes past it fail (EFBIG), as a full disk
// would; SIGXFSZ is ignored meanwhile so that the write reports it.
struct WriteLimit {
    bool set = false;
    rlimit saved{};
    struct sigaction savedFileSize {};
};

WriteLimit limitWrites(uint32_t bytes)
{
    WriteLimit limit;
    if (bytes == 0 || getrlimit(RLIMIT_FSIZE, &limit.saved) != 0) return limit;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &limit.savedFileSize);
    rlimit lower = limit.saved;
    if (lower.rlim_max == RLIM_INFINITY || bytes < lower.rlim_max) lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
    limit.set = true;
    return limit;
}

void liftWriteLimit(const WriteLimit& limit)
{
    if (!limit.set) return;
    setrlimit(RLIMIT_FSIZE, &limit.saved);
    sigaction(SIGXFSZ, &limit.savedFileSize, nullptr);
}

// What a bitmap that converted must have: every check of the header passed.
std::string acceptedHeaderViolation(const uint8_t* bmp, size_t size)
{
    if (size < 62) return "a file shorter than 62 bytes converted";
    uint32_t infoSize = readU32(bmp + 14);
    int32_t width = static_cast<int32_t>(readU32(bmp + 18));
    if (readU16(bmp) != 0x4D42 || readU16(bmp + 6) != 0 || readU16(bmp + 8) != 0) return "not a BMP, converted";
    if (infoSize != 40 && infoSize != 108 && infoSize != 124) return "odd info size converted";
    if (readU16(bmp + 28) != 1 || readU32(bmp + 30) != 0) return "not 1 bit uncompressed, converted";
    if (width < 1 || width > 65535) return "width beyond 1..65535 converted";
    return "";
}

std::string resultViolation(const FuzzCase& c, ConvertResult result)
{
    const ConvertSettings& s = c.settings;
    bool refusedStyle = (s.style & STYLE_UNSUPPORTED_MASK) != 0;
    bool asks = s.xDpiScaled <= 0 || s.yDpiScaled <= 0;
    if (refusedStyle != (result == CONV_BAD_STYLE)) return "style refusal wrong";
    if (!refusedStyle && asks && c.key != 'Y' && result != CONV_DECLINED) return "decline not honoured";
    if (result == CONV_DECLINED && !(asks && c.key != 'Y')) return "declined without being asked";
    switch (result) {
    case CONV_OK: case CONV_DECLINED: case CONV_BAD_BMP: case CONV_NOT_MONO:
    case CONV_COMPRESSED: case CONV_TOO_WIDE: case CONV_BAD_STYLE: case CONV_TOO_TALL:
        return "";
    case CONV_WRITE_ERROR:
        // Memory files take every write below the file-size limit.
        return c.writeLimit != 0 ? "" : "write error without a limit";
    default:
        // The buffers are a few megabytes.
        return "unexpected result " + std::to_string(result);
    }
}

// The drawing's height is rows x mils per row plus the extra passes, which
// add up the fraction of a mil per row and at most one mil per divisor of
// the schedule (32 at most); a positive skew adds up to 65535 x ratio above.
// A drawing clearly beyond 32 bits must be refused as too tall, one clearly
// within them must not be.
std::string heightViolation(const FuzzCase& c, const uint8_t* bmp, size_t size, ConvertResult result)
{
    if (size < 26 || (result != CONV_OK && result != CONV_TOO_TALL)) return "";
    const ConvertSettings& s = c.settings;
    const bool defaulted = s.xDpiScaled <= 0 || s.yDpiScaled <= 0;
    const long double mils = defaulted ? 1000.0L : s.yMilsScaled;
    const long double dpi = defaulted ? 1000.0L : s.yDpiScaled;
    const int32_t biHeight = static_cast<int32_t>(readU32(bmp + 22));
    const long double rows = biHeight < 0 ? -static_cast<long double>(biHeight) : biHeight;
    const long double least = rows * mils / dpi;
    const long double most = least + 33.0L + (c.ratio > 0.0 ? 65536.0L * c.ratio : 0.0L);
    if (result == CONV_OK && least > 2147483647.0L) return "a drawing taller than 32 bits converted";
    if (result == CONV_TOO_TALL && most <= 2147483647.0L) return "a drawing within 32 bits refused as too tall";
    if (result == CONV_TOO_TALL) return acceptedHeaderViolation(bmp, size);
    return "";
}

}  // namespace

std::string pcbViolation(const std::string& pcb, int16_t layer, double ratio)
{
    AutotraxFile file = readAutotrax(pcb);
    if (!file.error.empty()) return file.error;
    for (size_t k = 0; k < file.records.size(); ++k) {
        std::string fault = trackViolation(file.records[k], layer, ratio);
        if (!fault.empty()) return fault + " (record " + std::to_string(k) + ")";
    }
    return "";
}

InputCheck checkOneInput(const uint8_t* data, size_t size)
{
    InputCheck check;
    if (size < FUZZ_PREFIX_BYTES) return check;
    const FuzzCase c = readFuzzPrefix(data);
    const uint8_t* bmp = data + FUZZ_PREFIX_BYTES;
    const size_t bmpSize = size - FUZZ_PREFIX_BYTES;

    int bitmapFd = memoryFile("bitmap", bmp, bmpSize);
    int pcbFd = memoryFile("pcb", nullptr, 0);
    int keyFd = memoryFile("key", &c.key, 1);
    FILE* bitmap = bitmapFd >= 0 ? fdopen(bitmapFd, "rb") : nullptr;
    FILE* pcb = pcbFd >= 0 ? fdopen(pcbFd, "wb") : nullptr;
    if (!bitmap || !pcb || keyFd < 0) {
        check.fault = "cannot make the memory files";
        return check;
    }

    ConvertSettings settings = c.settings;
    layerNumber = c.layer;
    skewRatio = c.ratio;
    Redirection saved = redirect(keyFd);
    WriteLimit limit = limitWrites(c.writeLimit);
    ConvertResult result = convertBitmap(bitmap, pcb, settings);
    liftWriteLimit(limit);
    restore(saved);
    layerNumber = 1;
    skewRatio = 0.0;
    std::fflush(pcb);
    std::string written = contents(pcbFd);
    std::fclose(bitmap);
    std::fclose(pcb);
    close(keyFd);

    std::string fault = resultViolation(c, result);
    if (fault.empty() && result != CONV_OK && !written.empty()) fault = "failure left bytes in the PCB file";
    if (fault.empty()) fault = heightViolation(c, bmp, bmpSize, result);
    if (fault.empty() && result == CONV_OK) fault = acceptedHeaderViolation(bmp, bmpSize);
    if (fault.empty() && result == CONV_OK) fault = pcbViolation(written, c.layer, c.ratio);
    check.converted = true;
    check.result = result;
    if (!fault.empty()) check.fault = fault + " (result " + std::to_string(result) + ")";
    return check;
}
