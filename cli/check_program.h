// The quillet-check program as a function, so that the native executable
// and the page's engine run the same body.
#pragma once

// Runs quillet-check with its command line (argv[0] is the name it was
// invoked by) and returns its exit status: 0 when the board maker makes the
// art, 3 when it breaks one of the maker's rules, 1 after the usage text and
// 2 when an argument or the bitmap is refused.
int checkProgram(int argc, char** argv);
