#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::platform::win32 {

// Appends one argument to a command line under the rules by which the C runtime and
// CommandLineToArgvW split it again: an argument without blanks or quotes as it is, any other
// in double quotes, with each quote and the backslashes before a quote or the closing quote
// escaped by backslashes.
void append_quoted_argument(std::wstring& command_line, std::wstring_view argument);

// The program's path in double quotes (a path holds no quote), then each argument, quoted as
// above, separated by single spaces.
std::wstring command_line_of(const std::filesystem::path& program,
                             std::span<const std::string_view> arguments);

} // namespace tarnwick::platform::win32
