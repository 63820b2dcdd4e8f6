// Running a Windows program under wine: as a command for runPiped or
// startOnTerminal, and reading and typing at wine's console on a terminal.
#pragma once

#include <string>
#include <vector>

#include "terminal_session.h"

// {wine, program, arguments...}; $QUILLET_WINE names another wine.
std::vector<std::string> underWine(const std::string& program, const std::vector<std::string>& arguments);

// The text a terminal shows of what wine's console wrote. It hides and shows
// the cursor around every character and draws a blank as "erase, cursor
// forward": a forward move becomes blanks, every other ESC sequence and
// each carriage return is dropped.
std::string wineConsoleText(const std::string& raw);

// Types `keys` a moment after the console has shown `text`, as a person
// would: wine's console echoes keys typed before the program asks for one.
bool typeOnWineConsole(TerminalSession& session, const std::string& text, const std::string& keys);
