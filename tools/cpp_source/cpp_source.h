#pragma once

// Pieces of C++ source that the build-time generators write: qualified names checked before
// they go into a source, and bytes as string literals.

#include <expected>
#include <string>
#include <string_view>

namespace cpp_source {

struct QualifiedName {
    std::string scope; // "tarnwick::embedded", or empty for the global namespace
    std::string identifier;
};

// "a::b::name" split at its last "::"; refused, with "not a C++ qualified name: <text>", unless
// every part is an identifier of ASCII letters, digits and "_" that does not start with a digit.
std::expected<QualifiedName, std::string> parse_qualified_name(std::string_view text);

// The bytes as adjacent ordinary string literals, indented by four spaces, that the compiler
// joins into one array (which ends with one more zero byte). A literal ends after each line
// feed of the bytes, so a text keeps its lines, and otherwise once it is about 100 characters
// long. A compiler reads a string literal far faster than a list of integers.
std::string string_literals(std::string_view bytes);

} // namespace cpp_source
