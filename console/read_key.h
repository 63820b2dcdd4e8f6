// One key press, read without echo and without waiting for Enter.
#pragma once

constexpr int KEY_END_OF_INPUT = -1;

// Waits for one key on a terminal (no echo, no Enter; Ctrl-C still ends the
// program through the system's break handling), or takes the next byte of
// standard input when it is not a terminal. Returns the key's byte value
// 0..255, or KEY_END_OF_INPUT when standard input is at its end.
int readKey();
