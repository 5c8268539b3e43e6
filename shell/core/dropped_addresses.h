#pragma once

// The addresses a drag from another program carries (a text/uri-list, or a link in Netscape's
// form: an address and a title), cut down to the files among them. The engine loads an address
// of a drop the page does not take; a file's address is the only one no harm comes of (a file
// field takes the file, and the page policy never loads a file: address), where a javascript:
// address would run in the page.

#include <span>
#include <string_view>

namespace shell {

// Whether the text, without the white space around it, is an address of the file: scheme (in
// any case, as schemes are compared).
bool is_file_address(std::string_view text);

// Blanks, in place, every line that is not a file: address with spaces (its line ending stays);
// comments ("#") and empty lines stay as they are. A blank line is no address, and the text
// keeps its length, so a buffer another program wrote can be changed where it lies.
void blank_all_but_files(std::span<char> addresses);

} // namespace shell
