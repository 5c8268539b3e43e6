#pragma once

// Lists of dragged addresses, and what is left of each once all but the files are blanked. The
// dropped addresses tests check each; its fuzz target starts from them.

#include <array>
#include <string_view>

namespace shell::testing {

struct DroppedAddressesCase {
    std::string_view dragged;
    std::string_view left;
};

inline constexpr std::array<DroppedAddressesCase, 14> dropped_addresses_cases = {{
    {"", ""},
    {"file:///home/user/report.csv\r\n", "file:///home/user/report.csv\r\n"},
    {"file:///a%20b.txt", "file:///a%20b.txt"},
    {"FILE:///upper.txt\n", "FILE:///upper.txt\n"},
    {"  file:///padded.txt  \r\n", "  file:///padded.txt  \r\n"},
    {"javascript:fetch('/x')", "                      "},
    {"javascript:alert(1)\r\n", "                   \r\n"},
    {"data:text/html,<p>x</p>\r\nfile:///kept.txt\r\n",
     "                       \r\nfile:///kept.txt\r\n"},
    {"https://example.com/\nfile:///a\nhttp://b/\n",
     "                    \nfile:///a\n         \n"},
    {"# a comment\r\nfile:///f\r\n", "# a comment\r\nfile:///f\r\n"},
    // Netscape's form: the address, then its title, which goes with it.
    {"http://127.0.0.1:7777/next\nNext page", "                          \n         "},
    {"files:///not-a-file\n", "                   \n"},
    {"file", "    "},
    {"\r\n\r\n", "\r\n\r\n"},
}};

} // namespace shell::testing
