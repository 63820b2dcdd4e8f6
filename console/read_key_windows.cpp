#include "read_key.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Keys that only modify another: Ctrl must not count as the key of Ctrl-C.
bool isModifierKey(WORD virtualKey)
{
    switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// The byte a key press stands for: its character in the console's code page
// (its first byte there), or 0 for a key without a character (an arrow, F1),
// as getch gives 0 before such a key's scan code.
int keyByte(const KEY_EVENT_RECORD& key)
{
    wchar_t wide = key.uChar.UnicodeChar;
    if (wide == 0) return 0;
    if (wide < 0x80) return static_cast<int>(wide);
    char bytes[8];
    int count = WideCharToMultiByte(GetConsoleCP(), 0, &wide, 1, bytes, sizeof bytes, nullptr, nullptr);
    return count > 0 ? static_cast<unsigned char>(bytes[0]) : '?';
}

// One key press from the console, without echo and without Enter. The input
// mode keeps ENABLE_PROCESSED_INPUT, so Ctrl-C never reaches this loop: the
// system takes it and ends the program through its break handling, exactly
// as at any other moment of the run.
int readConsoleKey(HANDLE console, DWORD savedMode)
{
    DWORD keyMode = ENABLE_PROCESSED_INPUT | (savedMode & ENABLE_EXTENDED_FLAGS)
                    | (savedMode & ENABLE_QUICK_EDIT_MODE) | (savedMode & ENABLE_INSERT_MODE);
    SetConsoleMode(console, keyMode);
    int key = KEY_END_OF_INPUT;
    for (;;) {
        INPUT_RECORD event;
        DWORD got = 0;
        if (!ReadConsoleInputW(console, &event, 1, &got)) break;
        if (got != 1 || event.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& pressed = event.Event.KeyEvent;
        if (!pressed.bKeyDown || isModifierKey(pressed.wVirtualKeyCode)) continue;
        key = keyByte(pressed);
        break;
    }
    SetConsoleMode(console, savedMode);
    return key;
}

// The next byte of standard input, untranslated: in text mode a CR LF pair
// would lose its CR and a Ctrl-Z byte would read as the end of input.
int readInputByte()
{
    _setmode(_fileno(stdin), _O_BINARY);
    int byte = std::getc(stdin);
    return byte == EOF ? KEY_END_OF_INPUT : byte;
}

}  // namespace

int readKey()
{
    std::fflush(stdout);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds for a real console only; _isatty would also
    // take the NUL device for one.
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode))
        return readConsoleKey(input, mode);
    return readInputByte();
}
