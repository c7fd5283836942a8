// The command line of zorvane-render, parsed with CLI11: one subcommand per command, each
// option's value checked as it is parsed (the choices listed in --help), options that need or
// exclude others refused before anything is read or rendered.
#pragma once

#include <string>
#include <vector>

#include "job.h"

namespace zorvane_render {

// What a command line asks for: the command and the options of that command.
struct CommandLine {
    Command command = Command::kUnknown;
    Job job;                // color and warp
    SampleOptions sample;   // sample
    GalleryOptions gallery; // gallery
};

// Parses the arguments (without the program name). Help or the version printed is a ToolError
// with exit code 0 and no message; a usage error is a ToolError with exit code 2 and CLI11's
// message. No arguments at all print the help and are a usage error.
CommandLine ParseCommandLine(std::vector<std::string> args);

// Parses the arguments of a color or warp command (`kind`), as ParseCommandLine does after the
// command's name.
Job ParseJob(Command kind, const std::vector<std::string>& args);

} // namespace zorvane_render
