// The native quillet-picture executable.
#include "picture_program.h"

int main(int argc, char** argv)
{
    return pictureProgram(argc, argv);
}
