// The native quillet-to-kicad executable.
#include "to_kicad_program.h"

int main(int argc, char** argv)
{
    return toKicadProgram(argc, argv);
}
