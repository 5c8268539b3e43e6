#pragma once

#include "shell/core/result.h"
#include "src/window_state/saved_window_state.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// How deeply the window-state file may nest arrays and objects (the top-level object is
// level 1, a record level 2). Only members the program does not know can nest deeper; the
// limit keeps the reader's work bounded on hostile input (RFC 8259, section 9, allows it).
inline constexpr std::size_t max_window_state_nesting = 256;

// Reads the window-state file: a JSON object (RFC 8259, UTF-8) whose members are window labels
// and whose values are records. A record is an object that holds each of "width", "height",
// "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated" and "fullscreen" exactly
// once, with other members skipped, or an array of exactly those ten values in that order.
// Sizes are integers 0..4294967295, positions -2147483648..2147483647, the rest booleans; a
// number written with a fraction or an exponent is not an integer, and -0 reads as 0. When a
// label appears twice the later record wins. Only JSON whitespace may follow the object; a
// leading UTF-8 byte order mark is skipped (RFC 8259, section 8.1, allows a reader to). Any
// other departure rejects the whole file, with the reason.
shell::Result<WindowStateMap> parse_window_state_file(std::string_view text);

// Writes the store in the file's form: one member per line, two spaces of indent per level,
// ": " after each name, a comma at the end of every member line but the last of its object,
// line feeds only, no line break after the final brace; record members in the order of
// SavedWindowState; an empty store is "{}". Labels are written as JSON strings; bytes of a
// label that are not UTF-8 are written as U+FFFD, so the file always reads back.
std::string serialise_window_states(const WindowStateMap& states);

} // namespace tarnwick
