#include "read_key.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

int readKey()
{
    std::fflush(stdout);
    int fd = STDIN_FILENO;
    termios saved;
    bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
    }
    unsigned char key = 0;
    ssize_t got = read(fd, &key, 1);
    if (terminal) tcsetattr(fd, TCSANOW, &saved);
    return got == 1 ? key : KEY_END_OF_INPUT;
}
