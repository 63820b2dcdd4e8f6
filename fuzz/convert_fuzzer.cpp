// libFuzzer entry: arbitrary bytes become settings and a bitmap file; any
// broken rule is reported and ends the run as a crash, with the input kept.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_one_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCheck check = checkOneInput(data, size);
    if (!check.fault.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", check.fault.c_str());
        std::abort();
    }
    return 0;
}
