#pragma once

// The access table of the shell's own tests: an app of no real program, with the window
// commands the shell offers and one command of a plugin "example", granted to the shell's own
// pages and to the pages under /app/ of one page server on the loopback address, in the window
// labelled "primary". The program's table is tested in the program's tests; the shell's tests
// judge against this one, so that neither copies the other.

#include "shell/access/access_table.h"

#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace shell::testing {

// The identifier of the app the shell's tests build.
inline constexpr std::string_view app_identifier = "org.example.shelltest";

// The one window the table grants commands in.
inline constexpr std::string_view granted_window = "primary";

// The pages of the page server the table grants commands to, and one of them.
inline constexpr std::string_view granted_pages = "http://127.0.0.1:4321/app/*";
inline constexpr std::string_view granted_page = "http://127.0.0.1:4321/app/";

// The commands the table grants, each to the shell's own pages and to the server's pages above.
inline constexpr std::array<std::string_view, 5> granted_commands = {
    "plugin:example|echo",          "plugin:window|close",           "plugin:window|minimize",
    "plugin:window|start_dragging", "plugin:window|toggle_maximize",
};

// The table's description: for each granted command, first the grant of the shell's own pages,
// then the grant of the server's pages.
const AccessTableDescription& test_access_table_description();

// The table compiled. Its patterns are constants of the tests, so one that does not compile
// breaks every test at once: the function aborts with the library's reason.
AccessTable test_access_table();

// Checks of a judgement, for any table: whether the table allows the command to the page in
// the window (whose web view bears the window's label) by exactly one grant, the command's
// grant at the index; or refuses it for the reason.
::testing::AssertionResult allowed_by_grant(const AccessTable& table, std::string_view command,
                                            std::string_view window, const PageOrigin& origin,
                                            std::size_t grant);
::testing::AssertionResult refused_for(const AccessTable& table, std::string_view command,
                                       std::string_view window, const PageOrigin& origin,
                                       RefusalReason reason);

// The page for a test's trace: the URL of a remote page, or the words "the own origin".
std::string describe(const PageOrigin& origin);

} // namespace shell::testing
