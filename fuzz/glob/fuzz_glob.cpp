// libFuzzer target of lib/glob. The input is a pattern, optionally followed by a newline and a
// label to match against it. Beyond not crashing or hanging, it checks properties every pattern
// must keep.

#include "lib/glob/glob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    std::size_t const newline = input.find('\n');
    std::string_view const pattern_text = input.substr(0, newline);
    std::string_view const label =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    auto const pattern = glob::Pattern::compile(pattern_text);
    if (!pattern)
        return 0;
    bool const matched = pattern->matches(label);

    // A pattern without metacharacters matches exactly its own text.
    if (pattern_text.find_first_of("*?[\\") == std::string_view::npos &&
        matched != (label == pattern_text))
        std::abort();
    // A star on either side can only widen what matches.
    if (matched) {
        auto const widened = glob::Pattern::compile("*" + std::string(pattern_text) + "*");
        if (widened && !widened->matches(label))
            std::abort();
    }
    return 0;
}
