// The tool's error type: a failure reported to the user with an exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace zorvane_render {

// A failure the user can act on; the message names the file or option and the reason.
struct ToolError : std::runtime_error {
    ToolError(const std::string& message, int code) : std::runtime_error(message), exitCode(code) {}
    int exitCode;
};

} // namespace zorvane_render
