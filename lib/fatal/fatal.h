#pragma once

#include <string_view>

namespace fatal {

// The exit status of every start-up failure.
inline constexpr int exit_status = 101;

// Writes the message as one line to the standard error stream, where the process has one,
// and ends the process at once with status 101. Nothing after it runs: no destructors, no
// handlers registered with atexit.
[[noreturn]] void stop(std::string_view message);

} // namespace fatal
