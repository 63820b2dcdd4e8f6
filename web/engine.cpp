// The page's engine: every program of the page in one WebAssembly
// executable. Its first argument names the program, and the rest are that
// program's own, so the page runs e.g. callMain(["quillet", "logo.bmp",
// "logo.pcb", "500", "500"]). Each run is a fresh instance of the engine,
// since the programs keep process-wide settings.

#include <cstdio>
#include <cstring>

#include "check_program.h"
#include "footprint_program.h"
#include "picture_program.h"
#include "quillet_program.h"

namespace {

// The status of a run whose program the engine does not have.
constexpr int EXIT_UNKNOWN_PROGRAM = 1;

struct Program {
    const char* name;
    int (*body)(int argc, char** argv);
};

constexpr Program PROGRAMS[] = {
    {"quillet", quilletProgram},
    {"quillet-picture", pictureProgram},
    {"quillet-check", checkProgram},
    {"quillet-footprint", footprintProgram},
};

}  // namespace

int main(int argc, char** argv)
{
    const char* wanted = argc > 1 ? argv[1] : "";
    for (const Program& program : PROGRAMS) {
        // The program sees its own name as argv[0], as a native one does.
        if (std::strcmp(program.name, wanted) == 0) return program.body(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "The engine has no program named '%s'.\n", wanted);
    return EXIT_UNKNOWN_PROGRAM;
}
