/*
 * Builds wine command lines and turns the console's byte stream into plain text, which
 * waitForOutput searches when a session has `wineConsole` set.
 */
#include "wine_program.h"

#include <chrono>
#include <cstdlib>
#include <thread>

std::vector<std::string> underWine(const std::string& program, const std::vector<std::string>& arguments)
{
    const char* wine = std::getenv("QUILLET_WINE");
    std::vector<std::string> command = {wine && *wine ? wine : "wine", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string wineConsoleText(const std::string& raw)
{
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r') continue;
        if (c != '\x1b') {
            text += c;
            continue;
        }
        // An escape without a bracket is dropped together with the byte after it.
        if (i + 1 >= raw.size() || raw[i + 1] != '[') {
            ++i;
            continue;
        }
        size_t start = i + 2;
        // Parameters run up to the first byte in 0x40..0x7e. If that is C, the number before it
        // gives the blanks: 3 adds three, none adds one. A sequence cut off at the end adds
        // nothing.
        i = start;
        while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
        if (i < raw.size() && raw[i] == 'C') {
            int count = std::atoi(raw.substr(start, i - start).c_str());
            text.append(count > 0 ? static_cast<size_t>(count) : 1, ' ');
        }
    }
    return text;
}

bool typeOnWineConsole(TerminalSession& session, const std::string& text, const std::string& keys)
{
    if (!waitForOutput(session, text)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    typeOnTerminal(session, keys);
    return true;
}
