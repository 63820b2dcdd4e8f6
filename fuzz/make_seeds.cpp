// Writes a fuzzer's seed corpus into the folder given as the argument: the
// conversion's, or with "picture" after it the picture fuzzer's.

#include <cstdio>
#include <string>

#include "fuzz_seeds.h"
#include "picture_seeds.h"

int main(int argc, char** argv)
{
    const bool pictures = argc == 3 && std::string(argv[2]) == "picture";
    if (argc != 2 && !pictures) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder> [picture]\n");
        return 2;
    }
    int number = 0;
    for (const std::vector<uint8_t>& seed : pictures ? pictureSeeds() : fuzzSeeds()) {
        std::string path = std::string(argv[1]) + "/seed-" + std::to_string(++number);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(seed.data(), 1, seed.size(), file) != seed.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%d seeds in %s\n", number, argv[1]);
    return 0;
}
