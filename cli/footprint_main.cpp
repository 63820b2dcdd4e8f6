// The native quillet-footprint executable.
#include "footprint_program.h"

int main(int argc, char** argv)
{
    return footprintProgram(argc, argv);
}
