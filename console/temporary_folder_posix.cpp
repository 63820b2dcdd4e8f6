/*
 * Picks the temporary folder from the environment anew at each call.
 */
#include "temporary_folder.h"

#include <cstdlib>

std::string temporaryFolder()
{
    const char* variable = std::getenv("TMPDIR");
    return variable != nullptr && *variable != '\0' ? variable : "/tmp";
}
