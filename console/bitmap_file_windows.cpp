#include "bitmap_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

FILE* openBitmapFile(const char* name)
{
    // A directory opens for reading here but holds no bitmap; a named pipe
    // would wait for a writer.
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(name, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        errno = std::filesystem::is_directory(status) ? EISDIR : EINVAL;
        return nullptr;
    }
    return std::fopen(name, "rb");
}
