// Writes the picture benchmark's photo: the tests' photo-like picture as a
// PNG of the size asked for (its deflate blocks stored, so the file is about
// 4 bytes a pixel).
//
//   quillet-bench-picture OUT.png WIDTH HEIGHT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/photo_like.h"
#include "support/picture_files.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillet-bench-picture OUT.png WIDTH HEIGHT\n");
        return 2;
    }
    const uint32_t width = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const uint32_t height = uint32_t(std::strtoul(argv[3], nullptr, 10));
    if (width == 0 || height == 0) {
        std::fprintf(stderr, "quillet-bench-picture: the size must be positive\n");
        return 2;
    }
    const std::vector<uint8_t> rgba = photoLikeRgba(width, height);
    PngPicture png{width, height, PNG_RGBA, 8, std::vector<uint32_t>(rgba.begin(), rgba.end()), {}, {}, false};
    const std::string file = pngFile(png);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "quillet-bench-picture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
