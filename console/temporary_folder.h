// The folder where files wait that cannot wait beside their target, and
// where programs make their private folders. POSIX only.
#pragma once

#include <string>

// TMPDIR where it is set and not empty, else /tmp.
std::string temporaryFolder();
