// The native quillet executable.
#include "quillet_program.h"

int main(int argc, char** argv)
{
    return quilletProgram(argc, argv);
}
