#pragma once
// The two programs of the game find each other beside their own executable: `horserace` (the
// headless commands, no window libraries) runs `horserace-desktop` when the desktop game is asked
// for, and the desktop runs `horserace race --autopilot` when there is no display to open.
#include <string>
#include <vector>

namespace hr {

bool haveDisplay();
// The program `name` in the folder of the running executable; empty when it is not there.
std::string siblingProgram(const std::string& name);
// Replaces this process with `program` and `args` (argv[1..]); returns only on failure.
void execProgram(const std::string& program, const std::vector<std::string>& args);

} // namespace hr
