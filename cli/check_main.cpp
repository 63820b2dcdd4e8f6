// The native quillet-check executable.
#include "check_program.h"

int main(int argc, char** argv)
{
    return checkProgram(argc, argv);
}
