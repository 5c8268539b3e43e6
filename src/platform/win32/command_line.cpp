#include "src/platform/win32/command_line.h"

#include "src/platform/win32/text.h"

namespace tarnwick::platform::win32 {

void append_quoted_argument(std::wstring& command_line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        command_line += argument;
        return;
    }
    command_line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal except before a quote, where each pair stands for one
        // backslash and an odd one escapes the quote.
        command_line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        command_line += c;
    }
    // The closing quote must not be escaped by backslashes that end the argument.
    command_line.append(backslashes * 2, L'\\');
    command_line += L'"';
}

std::wstring command_line_of(const std::filesystem::path& program,
                             std::span<const std::string_view> arguments) {
    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    for (const auto argument : arguments) {
        command_line += L' ';
        append_quoted_argument(command_line, widen(argument));
    }
    return command_line;
}

} // namespace tarnwick::platform::win32
