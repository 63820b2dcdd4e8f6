// libFuzzer entry for the pictures: arbitrary bytes decoded as a picture
// file and made a 1-bit BMP; any broken rule ends the run as a crash.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture_one_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string fault = checkPictureInput(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
