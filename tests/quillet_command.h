// The built quillet program as a command for the runners of tests/support/.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> quillet(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {QUILLET_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}
