/*
 * Walks a drop's text line by line and overwrites in place the lines that name something other
 * than a file; the same scheme test also serves single addresses.
 */
#include "shell/core/dropped_addresses.h"

#include "lib/unicode/ascii.h"

#include <algorithm>
#include <cstddef>

namespace shell {

namespace {

constexpr std::string_view white_space = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

} // namespace

bool is_file_address(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    return unicode::ascii_case_insensitive_equal(trimmed(text).substr(0, scheme.size()), scheme);
}

void blank_all_but_files(std::span<char> addresses) {
    std::size_t start = 0;
    while (start < addresses.size()) {
        const auto rest = addresses.subspan(start);
        const auto end = std::ranges::find(rest, '\n');
        const auto line = rest.first(static_cast<std::size_t>(end - rest.begin()));
        const auto text = trimmed(std::string_view(line.data(), line.size()));
        if (!text.empty() && text.front() != '#' && !is_file_address(text)) {
            // Keeping "\r" leaves a CRLF ending whole, since the line here stops before its "\n".
            std::ranges::replace_if(
                line, [](char c) { return c != '\r'; }, ' ');
        }
        // The 1 steps over the "\n"; after a last line without one, start passes the end and the
        // loop stops.
        start += line.size() + 1;
    }
}

} // namespace shell
