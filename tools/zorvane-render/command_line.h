// The command line of zorvane-render's commands, parsed with CLI11.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "job.h"

namespace zorvane_render {

// Parses `args` (without the program and command names); false when help was printed. A parse
// error or a left-over argument is a usage error.
bool ParseArguments(CLI::App& app, const std::vector<std::string>& args);

// Parses the arguments of a color or warp command (`kind`), with its preset, into a job; help
// printed is a ToolError with exit code 0 and no message.
Job ParseJob(Command kind, std::vector<std::string> args);

// Parses the arguments of the sample command: the colour options and the texel.
SampleOptions ParseSample(std::vector<std::string> args);

} // namespace zorvane_render
